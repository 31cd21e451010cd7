// The screen engine: the stack of open screens, the current area, the
// colour state (override, border override, colour map, monochrome), the
// paint operation, saved rectangles, the keyboard state and the key reader
// of the field loop, and the current help topic. One engine per machine,
// owned by it (Machine::engines) and reachable through screen_engine(m);
// it holds all of its state, so several machines may run side by side.
// That state is private: the statements and the editors read it through
// const accessors and change it through the engine's own calls (the colour
// overrides, the exit-key table, the insert mode, the results of the field
// just left).
//
// install_screen_engine() creates it and fills the value machine's screen
// hooks: live screen fields are placed in the current cell of their repeat
// group on the top screen, a returning procedure closes the screens its
// module opened, and a restart closes them all.
//
// Colours: every attribute written to the console passes the console's
// attribute translation (the colour map, and the monochrome mapping on a
// monochrome console), so the run-time's own windows take them as well.
// Working attributes are computed at open (working_attribute()).
//
// A damaged screen declaration (an item count past the table, a text
// outside the data area, a repeat group that does not hold its members, a
// picture operand that is no picture) is fatal with internal error 1013.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "runtime/screen/keyboard_state.h"
#include "runtime/screen/screen_state.h"
#include "runtime/values/machine.h"

namespace kestrel::screen {

// The current area: row 1..25, column 1..80, height and width cut to the console.
struct Area {
  int row = 1, col = 1, height = 25, width = 80;
};

// A field's or item's place on the console (in one cell of its group).
struct FieldPlace {
  int row = 0, col = 0, height = 1, width = 0;
};

// Paint modes (bits).
constexpr int kPaintAttr = 0x0001;           // the given attribute; else the cell keeps its own
constexpr int kPaintIntense = 0x0004;        // set the intensity bit of what is written
constexpr int kPaintBlink = 0x0008;          // set the blink bit
constexpr int kPaintTransparent = 0x0010;    // a 0 character leaves the cell alone
constexpr int kPaintPairs = 0x0080;          // source is character/attribute pairs (at most 100)
constexpr int kPaintZeroBlank = 0x0100;      // a 0 character is written as a blank
constexpr int kPaintZeroRepeat = 0x0200;     // a 0 character repeats the previous character
constexpr int kPaintKeepBackground = 0x0400; // keep the cell's background
constexpr int kPaintText = kPaintAttr;                            // 1
constexpr int kPaintTextTransparent = kPaintAttr | kPaintTransparent;  // 17
constexpr int kPaintKeepAttr = kPaintTransparent;                 // 16

// Colour state (process-wide, kept across screens).
struct ColourState {
  bool override_on = false;
  uint8_t override_attr = 0x07;
  bool border_override = false;
  uint8_t border = 0;
  std::array<uint8_t, 32> map{};  // identity after reset_map()
};

// The help viewer: shows `topic` near the reference rectangle and returns
// the key that closed the window, or 0 when the key is consumed.
using HelpHook = std::function<uint16_t(int row, int col, int width, const std::string& topic)>;

class ScreenEngine {
 public:
  explicit ScreenEngine(values::Machine& m);
  ~ScreenEngine();
  ScreenEngine(const ScreenEngine&) = delete;
  ScreenEngine& operator=(const ScreenEngine&) = delete;

  values::Machine& machine() { return m_; }
  platform::Console& console() { return m_.platform.console; }

  // --- Screen stack ---------------------------------------------------------
  ScreenState* top() { return stack_.empty() ? nullptr : stack_.back().get(); }
  size_t depth() const { return stack_.size(); }
  ScreenState& at(size_t i) { return *stack_[i]; }
  // Pushes a fresh state (OPENSCREEN step 4).
  ScreenState& push_screen();
  // Frees the top screen, restores its saved area, makes the next one current.
  void close_top();
  void close_all();
  // Closes the top screens opened by `module` (procedure return).
  void close_module_screens(values::Module* module);
  // The screen colour of the top screen, or of the last closed one.
  uint8_t current_colour() const { return current_colour_; }
  void set_current_colour(uint8_t attr) { current_colour_ = attr; }

  // --- Current area -----------------------------------------------------------
  void set_current_area(int row, int col, int height, int width);
  const Area& current_area() const { return area_; }

  // --- Colours ----------------------------------------------------------------
  const ColourState& colours() const { return colours_; }
  // The colour override (COLORS): texts written later and the screens opened
  // later take `attr` instead of their own colour.
  void set_colour_override(uint8_t attr);
  // The border override (COLORS): the border is `colour` (0..15) now and
  // stays so whatever the screens opened later declare.
  void override_border(uint8_t colour);
  // Both overrides off: the screens' own colours and borders again.
  void clear_colour_overrides();
  // Identity map; then sets the console's translation.
  void reset_colour_map();
  // Copies entries 0.. from `bytes` (at most 32) after a reset.
  void set_colour_map(std::string_view bytes);
  bool monochrome() const;
  // The monochrome mapping when the console is monochrome; else `attr`.
  uint8_t mono(uint8_t attr) const;
  // The colour override applied to a declared or inherited colour.
  uint8_t overridden(uint8_t attr) const { return colours_.override_on ? colours_.override_attr : attr; }
  // The colour map at write time (pure).
  uint8_t mapped(uint8_t attr) const;
  // Working attribute of an item (`under`: the attribute-map cell under its
  // first position) and its working select attribute.
  uint8_t working_attribute(const uint8_t* item, uint8_t under) const;
  uint8_t working_select(const uint8_t* item, uint8_t working) const;
  // Sets the console border through the colour map (255 leaves it).
  void set_border(uint8_t colour);

  // --- Painting ---------------------------------------------------------------
  // Writes `count` cells from (row, col) by `mode` (kPaint... bits). The
  // source holds `count` characters (or pairs with kPaintPairs); a shorter
  // source ends in 0 characters. Cells past column 80 are dropped; a row
  // outside 1..25 writes nothing.
  void paint(const uint8_t* source, size_t source_length, int row, int col, int count, uint8_t attr, int mode);
  void paint(std::string_view text, int row, int col, int count, uint8_t attr, int mode);
  // Recolours `count` cells, keeping their characters.
  void recolour(int row, int col, int count, uint8_t attr);
  SavedRect save_rect(int row, int col, int height, int width) const;
  void restore_rect(const SavedRect& saved);
  // True when every character of the run is a blank.
  bool cell_is_blank(int row, int col, int width) const;
  void set_cursor(int row, int col) { console().set_cursor(row, col); }
  void set_cursor_shape(platform::CursorShape shape) { console().set_cursor_shape(shape); }

  // --- Items and fields of an open screen ------------------------------------
  // The Repeat record an item belongs to, or nullptr.
  const uint8_t* repeat_of(const ScreenState& s, const uint8_t* item);
  // Cells of the item's repeat group (1 outside one).
  int cells_of(const ScreenState& s, const uint8_t* item);
  // The current cell (1..cells) from the group's index variable.
  int current_cell(const ScreenState& s, const uint8_t* item);
  // Console row and column of cell k (1..) of an item.
  FieldPlace place_of(const ScreenState& s, const uint8_t* item, int cell);
  // The field's place in its current cell, with its display width
  // (picture width, the smaller of it and the variable's length for a
  // plain text picture, a Point's bar, a TextBox's rows and columns).
  FieldPlace field_place(ScreenState& s, const FieldSlot& f);
  // The picture record (from its width byte) an item names, nullptr for -1;
  // an operand that is no picture is fatal 1013.
  const uint8_t* picture_of(const ScreenState& s, const uint8_t* item, int at);
  // The field's variable resolved in the screen's module (the current
  // cell's element when the variable is an array); false when it has none.
  bool field_variable(ScreenState& s, const FieldSlot& f, values::OperandDesc& out);
  // The same for cell k of the field's repeat group: an array of one
  // dimension shown in a repeat group gives its element k (an element past
  // the array's end, and any other variable, give the variable itself).
  bool field_variable(ScreenState& s, const FieldSlot& f, values::OperandDesc& out, int cell);
  // One cell of the slot's saved value, as a descriptor of the variable's
  // kind over the slot's private buffer (TextRef for ScreenText, PicturedRef
  // for ScreenPictured).
  values::OperandDesc saved_value(ScreenState& s, FieldSlot& f, int cell);
  // The decoded text of an Item or Constant (transparent 0 characters kept).
  std::string item_text(const ScreenState& s, const uint8_t* item);
  // The value of an operand of the screen's module as text (prompts, topics).
  std::string operand_text(ScreenState& s, OperandNumber op);
  // Fatal 1013 with `what` as the report's detail.
  [[noreturn]] void damaged(const char* what);

  // --- Keys -------------------------------------------------------------------
  // The keyboard state of the field loop; it changes only through the calls
  // below.
  const KeyboardState& keys() const { return keys_; }
  // A raw key read and translated (blank timer, break polling, wake key).
  uint16_t read_raw_key();
  // The key reader of every editor: raw key, help key, exit keys. An exit
  // key is handed over as Enter, and read_exit_key() then answers true.
  uint16_t read_field_key();
  // The key a field reads: Enter under pass-through (no key is read, so no
  // exit key ended it), else read_field_key().
  uint16_t field_key();
  // True when the key read last for a field was an exit key.
  bool read_exit_key() const { return keys_.exit_flag; }
  // The last key read; forget_last_key() makes it 0 (a screen opened, a
  // pass-through started).
  uint16_t last_key() const { return keys_.last_key; }
  void forget_last_key() { keys_.last_key = 0; }
  // The exit-key table (EXITKEY).
  void add_exit_keys(uint16_t low, uint16_t high) { keys_.add_exit_keys(low, high); }
  void clear_exit_keys() { keys_.clear_exit_keys(); }
  // The insert mode all editors share.
  bool insert_mode() const { return keys_.insert_mode; }
  void set_insert_mode(bool on) { keys_.insert_mode = on; }
  // The results of the field just left: whether the user changed or chose
  // something in it, and the item or cell a Menu or Point chose (0: none).
  void set_changed(bool changed) { keys_.changed = changed; }
  void set_picked(uint16_t picked) { keys_.picked = picked; }
  // Pass-through of the top screen.
  bool pass_through() { return top() && top()->pass_through; }
  // The refusal beep (silenced by switch B).
  void beep();
  // Switch L: saves the Num Lock state and sets it (up to ten saved);
  // restore_num_lock() puts the last saved one back.
  void set_num_lock(bool on);
  void restore_num_lock();

  // --- Help -------------------------------------------------------------------
  // The viewer F1 and Shift-F1 call with the current topic (none: they are
  // ordinary keys).
  void set_help_hook(HelpHook hook) { help_ = std::move(hook); }
  // The topic of last resort (HELPFILE); setting it recomputes the topic.
  const std::string& default_topic() const { return default_topic_; }
  void set_default_topic(std::string topic);
  // The topic F1 shows: the field's help operand, else the screen's, else
  // the default; blank = none.
  const std::string& current_topic() const { return topic_; }
  // Sets the top screen's field help operand and recomputes the topic.
  void set_field_help(OperandNumber op);
  void recompute_topic();

 private:
  // Sets the console's attribute translation from the colour map and the
  // monochrome flag.
  void update_translation();

  values::Machine& m_;
  std::vector<std::unique_ptr<ScreenState>> stack_;
  Area area_;
  uint8_t current_colour_ = 0x07;
  ColourState colours_;
  KeyboardState keys_;
  HelpHook help_;
  std::string default_topic_;
  std::string topic_;
  bool mono_ = false;
  int num_lock_dropped_ = 0;  // saves refused when ten were kept
};

// Foreground and background swapped, blink and intensity kept.
constexpr uint8_t swapped(uint8_t a) {
  return static_cast<uint8_t>((a & 0x07) << 4 | (a >> 4 & 0x07) | (a & 0x88));
}
// The monochrome mapping of one attribute (pure).
uint8_t monochrome_attribute(uint8_t a);

// Creates the machine's screen engine and installs its hooks.
ScreenEngine& install_screen_engine(values::Machine& m);
// The installed engine, or nullptr.
ScreenEngine* screen_engine(values::Machine& m);

}  // namespace kestrel::screen
