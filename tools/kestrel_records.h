// Record access for the commands: opening the session's file through the
// engine (OPEN, with the system's error texts), the values of the record in
// the buffer as UTF-8 text, the memo, and walking the records in file or
// key order with the engine's SET and NEXT.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/kestrel_session.h"

namespace kestrel::tool {

enum class Access { Read, Write };

// OPEN of the session's file. "" when open; else the reason. Read access
// takes a file that another program holds (opened read-only, 67); write
// access refuses it.
std::string open_target(Session& s, Access access);

// The value of a field of the record in the buffer, converted from code page
// 437; texts without their trailing blanks.
std::string field_value(Session& s, const FieldLayout& f);

// The key of the file named by `name`: its full name ("ADD:NAME_KEY"), the
// name without prefix, or its number. kNoOperand when none.
values::OperandNumber find_key(Session& s, const std::string& name);

// Calls visit(record number) for every live record with the record in the
// buffer, in file order (key kNoOperand) or in the key's order.
void for_each_record(Session& s, values::OperandNumber key, const std::function<void(uint32_t)>& visit);
// Calls visit(record number) for every deleted slot with its old record
// bytes in the buffer (the memo blank); the buffer is restored afterwards.
void for_each_deleted(Session& s, const std::function<void(uint32_t)>& visit);

// Exit codes of the tool.
constexpr int kExitOk = 0;
constexpr int kExitProblems = 1;    // check found problems; rebuild or import reported some
constexpr int kExitUnreadable = 2;  // a file cannot be read (missing, damaged header, fatal error) or written
constexpr int kExitUsage = 64;      // the command line is wrong
constexpr int kExitInterrupted = 130;  // stopped by Ctrl-C (SIGINT)

}  // namespace kestrel::tool
