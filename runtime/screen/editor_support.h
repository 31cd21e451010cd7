// What the field editors share around their key logic: the field's place
// and attributes looked up once, the field's insert/overwrite and Num Lock
// modes with their restore, the blinking of a required field left empty,
// and the key loop of the text buffers. The key a field reads comes from
// ScreenEngine::field_key().
#pragma once

#include <cstdint>

#include "runtime/screen/editor_line.h"
#include "runtime/screen/screen_engine.h"

namespace kestrel::screen {

// A field as its editor sees it on entry.
struct FieldView {
  uint8_t* record = nullptr;
  uint16_t flags = 0;
  FieldPlace place;    // current cell of its group
  int cell = 1;        // that cell's number
  uint8_t select = 0;  // working select attribute
  uint8_t normal = 0;  // the attribute its cells had on entry
};
FieldView view_field(ScreenEngine& e, ScreenState& s, const FieldSlot& slot);

// The insert/overwrite flags (0x4000, 0x2000) set the process-wide insert
// mode while the field is edited and 0x0800 switches Num Lock on; leave()
// puts back what they changed. Without either mode flag the mode the
// field ends in stays in force.
class FieldModes {
 public:
  FieldModes(ScreenEngine& e, uint16_t flags);
  ~FieldModes() { leave(); }
  FieldModes(const FieldModes&) = delete;
  FieldModes& operator=(const FieldModes&) = delete;

  bool insert() const { return e_.insert_mode(); }
  void set_insert(bool on) { e_.set_insert_mode(on); }
  void leave();

 private:
  ScreenEngine& e_;
  uint16_t flags_;
  bool previous_insert_;
  bool left_ = false;
};

// A required field left empty: pass-through ends, the field's rectangle
// shows blinking full blocks (0xDB) in the select attribute until the next
// key, which is returned; the caller repaints the field and goes on
// editing with that key.
uint16_t blink_required(ScreenEngine& e, const FieldPlace& place, uint8_t select);

// A key read while the rectangle shows in the select attribute; the cells
// get their own colours back afterwards. The cursor stays where the program
// put it (a list shows it in its locator). Under pass-through: Enter, with
// nothing highlighted.
uint16_t highlighted_key(ScreenEngine& e, const FieldPlace& place, uint8_t select);

// Reads and applies keys to an edit buffer (LineEditor, TextEditor) until
// it says to leave: `show` draws the buffer and places the cursor before
// each key, and the first key is `first` unless that is 0. An exit key
// leaves forwards at once. The process-wide insert mode and changed flag
// follow the buffer; refused keys beep.
template <typename Buffer, typename Show>
EditOutcome run_edit_keys(ScreenEngine& e, Buffer& ed, FieldModes& modes, uint16_t first, Show show) {
  uint16_t pending = first;
  for (;;) {
    show();
    uint16_t key = pending ? pending : e.field_key();
    pending = 0;
    // The reader hands an exit key over as Enter, which a text box takes
    // as a new line: the exit key ends the field wherever the cursor is.
    if (e.read_exit_key()) return EditOutcome::Forward;
    EditOutcome out = ed.key(key);
    modes.set_insert(ed.insert());
    if (ed.changed()) e.set_changed(true);
    if (out == EditOutcome::Beep) e.beep();
    if (out == EditOutcome::Forward || out == EditOutcome::Backward) return out;
  }
}

// Places the cursor at (row, col), kept on the console.
void place_cursor(ScreenEngine& e, int row, int col, platform::CursorShape shape);

}  // namespace kestrel::screen
