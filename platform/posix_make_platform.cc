/*
 * Chooses the platform set from the environment: a script named in KESTREL_SCRIPT gives a headless
 * run, and without one the program needs a real terminal. make_platform() reads the script file
 * and passes its text to make_headless_platform(). Each failure goes through refuse(), which hands
 * over or prints the reason and returns null.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/headless_platform.h"
#include "platform/make_platform.h"
#include "platform/terminal_platform.h"

namespace kestrel::platform {

namespace {

// An unset variable and an empty one look the same to callers, so an empty KESTREL_SCRIPT means no
// script.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

std::unique_ptr<PlatformSet> refuse(const std::string& reason, std::string* error) {
  if (error != nullptr) {
    *error = reason;
  } else {
    std::fprintf(stderr, "%s\n", reason.c_str());
  }
  return nullptr;
}

// KESTREL_PRINTER_RAW=1: the print queue gets the report's bytes unchanged.
PrintBytes print_bytes() { return env("KESTREL_PRINTER_RAW") == "1" ? PrintBytes::Raw : PrintBytes::Text; }

}  // namespace

std::unique_ptr<PlatformSet> make_headless_platform(const std::string& script, const std::string& clock,
                                                    const std::string& screen_file, std::string* error) {
  ScriptParse parse = parse_key_script(script);
  if (!parse.error.empty()) return refuse("key script, " + parse.error, error);
  std::optional<DateTime> start;
  if (!clock.empty()) {
    start = parse_clock_setting(clock);
    if (!start) return refuse("KESTREL_CLOCK must be \"YYYY-MM-DD HH:MM:SS\", not \"" + clock + "\"", error);
  }
  return std::make_unique<HeadlessPlatform>(std::move(parse.steps), start, screen_file, env("KESTREL_PRINTER"),
                                            print_bytes());
}

std::unique_ptr<PlatformSet> make_platform(std::string* error) {
  std::string script_path = env("KESTREL_SCRIPT");
  if (!script_path.empty()) {
    std::ifstream in(script_path, std::ios::binary);
    if (!in) return refuse("cannot read the key script " + script_path, error);
    std::ostringstream text;
    text << in.rdbuf();
    std::string reason;
    // The reason is caught in a local string even when `error` is null, so the inner refusal
    // prints nothing and the message appears once, with the script's path in front.
    auto set = make_headless_platform(text.str(), env("KESTREL_CLOCK"), env("KESTREL_SCREEN"), &reason);
    if (!set) return refuse(script_path + ": " + reason, error);
    return set;
  }
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0)
    return refuse("standard input and output must be a terminal (or set KESTREL_SCRIPT for a scripted run)", error);
  auto terminal = std::make_unique<TerminalPlatform>(env("KESTREL_PRINTER"), print_bytes());
  // The message is handed on before the terminal object is destroyed on return.
  if (!terminal->ready()) return refuse(terminal->error(), error);
  return terminal;
}

}  // namespace kestrel::platform
