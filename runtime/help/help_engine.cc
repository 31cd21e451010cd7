/*
 * Ties the help window to the screen engine: the constructor gathers the machine's console, files
 * and other services for show_help(), and a hook set on the screen engine leads to show().
 * HELPFILE changes the same state that show() passes on.
 */
#include "runtime/help/help_engine.h"

#include <memory>

#include "runtime/values/assign.h"
#include "runtime/values/functions.h"
#include "runtime/values/machine.h"

namespace kestrel::help {

HelpEngine::HelpEngine(screen::ScreenEngine& screens) : screens_(screens) {
  values::Machine& m = screens.machine();
  services_.console = &m.platform.console;
  services_.files = &m.platform.files;
  services_.env = &m.platform.env;
  services_.locale = &m.locale;
  services_.monochrome = screens.monochrome();
  services_.read_key = [this] { return screens_.read_raw_key(); };
  services_.beep = [this] { screens_.beep(); };
  services_.num_lock_off = [this] { screens_.set_num_lock(false); };
  services_.restore_num_lock = [this] { screens_.restore_num_lock(); };
  services_.free_memory = [&m] { return values::free_conventional_memory(m); };
  services_.held_bytes = &m.held_bytes;
}

uint16_t HelpEngine::show(int row, int col, int width, const std::string& topic) {
  // Read anew at each call, as the value taken in the constructor may be out of date.
  services_.monochrome = screens_.monochrome();
  return show_help(state, services_, row, col, width, topic);
}

HelpEngine& install_help_engine(screen::ScreenEngine& screens) {
  auto engine = std::make_shared<HelpEngine>(screens);
  // The machine's list keeps the engine alive after this function returns; the hook holds a bare
  // pointer and so depends on that entry staying.
  screens.machine().engines.push_back(engine);
  HelpEngine* help = engine.get();
  screens.set_help_hook([help](int row, int col, int width, const std::string& topic) {
    return help->show(row, col, width, topic);
  });
  return *help;
}

void HELPFILE(HelpEngine& help, values::OperandNumber file, values::OperandNumber topic) {
  values::Machine& m = help.screens().machine();
  if (file != values::kNoOperand) help.state.set_file_name(values::text_value(m, file));
  if (topic == values::kNoOperand) return;
  std::string key = values::text_value(m, topic).substr(0, kHelpTopicNameSize);
  // Blanks fill up a short name, so "ab" becomes AB and six blanks.
  key.resize(kHelpTopicNameSize, ' ');
  for (char& c : key) c = static_cast<char>(m.locale.upper(static_cast<uint8_t>(c)));
  help.screens().set_default_topic(key);
}

}  // namespace kestrel::help
