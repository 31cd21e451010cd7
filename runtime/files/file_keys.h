// The engine's side of the key files: opening, creating and closing the key
// file of a key declaration, building key forms from the record buffer, and
// the entry maintenance and cursor moves the file statements need, over the
// key-file engine (key_file.h, key_form.h).
//
// The file's cursor (leaf node buffer, index, node number) is held in the
// OpenFile; every change of the tree that touches the cursor's leaf marks the
// file for re-positioning.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/files/file_control.h"

namespace kestrel::files {

class FileEngine;

// 0, 46 (a key's file missing), or the key file's own error.
int open_key_file(FileEngine& e, OpenFile& f, KeyState& k);
void close_key_file(FileEngine& e, KeyState& k);
// A new key file with an empty tree (fatal on failure).
void create_key_file(FileEngine& e, OpenFile& f, KeyState& k);

// The key form of a record buffer image, and whether it is blank.
std::string key_form(FileEngine& e, const KeyState& k, const uint8_t* record);
// The same written over `out` (its room is used again).
void key_form_into(FileEngine& e, const KeyState& k, const uint8_t* record, std::string& out);
bool key_blank(const KeyState& k, const uint8_t* record);

// Remembers the record now in the buffer as the one every key (not index)
// had as read. Its forms are made when first asked for (as_read_form): a
// read that is not followed by a change needs none of them.
void remember_as_read(FileEngine& e, OpenFile& f);
// The as-read form of one key from a record image.
void set_as_read(FileEngine& e, KeyState& k, const uint8_t* record);
// The same, with the record's form already made (`form` is left unspecified).
void take_as_read(FileEngine& e, KeyState& k, const uint8_t* record, std::string& form);
// The as-read form of a key that has one (has_as_read), and whether it is
// blank, made now from the remembered record if not yet made.
const std::string& as_read_form(FileEngine& e, OpenFile& f, KeyState& k);
bool as_read_blank(FileEngine& e, OpenFile& f, KeyState& k);
// Whether the record buffer gives k its as-read form (false when k has
// none). When it may not, the buffer's form is made into `form`; when the
// key's fields still hold the bytes they were read with, nothing is made.
bool key_as_read(FileEngine& e, OpenFile& f, KeyState& k, std::string& form);
// A key that refuses duplicates already holds `form`.
bool key_has(FileEngine& e, KeyState& k, const std::string& form);

// Entry maintenance, keeping the file's cursor and flags right. Adding
// takes the form of the record buffer (blank forms of keys without
// kKeyBlanks get no entry); deleting removes the as-read entry.
void add_key_entry(FileEngine& e, OpenFile& f, KeyState& k, const std::string& form, uint32_t record);
void delete_key_entry(FileEngine& e, OpenFile& f, KeyState& k, const std::string& form, uint32_t record);

// Key order: the statements' moves over the current key's cursor.
// Searches the first entry not less than (form[, record]); status 1 exact, 2
// greater, 4 past the end (cursor at the last entry then), 0 empty key.
int key_search(FileEngine& e, OpenFile& f, KeyState& k, const std::string& form, const uint32_t* record);
// The record of the first entry with this form (0 none); the file's cursor
// stays where it is.
uint32_t key_find_record(FileEngine& e, KeyState& k, const std::string& form);
bool key_first(FileEngine& e, OpenFile& f, KeyState& k);
bool key_last(FileEngine& e, OpenFile& f, KeyState& k);
bool key_next(FileEngine& e, OpenFile& f, KeyState& k);
bool key_previous(FileEngine& e, OpenFile& f, KeyState& k);
bool key_by_ordinal(FileEngine& e, OpenFile& f, KeyState& k, uint32_t n);
uint32_t key_ordinal_of(FileEngine& e, KeyState& k, uint32_t record);
uint32_t key_entries(KeyState& k);
// The record number of the entry at the file's cursor (0 none).
uint32_t cursor_record(OpenFile& f, KeyState& k);
// The record of the entry beside the cursor in its leaf, in the direction
// (0 when the leaf holds none there).
uint32_t record_beside_cursor(OpenFile& f, KeyState& k, bool forward);
// Whether the remembered position of k is its first (last) entry.
bool cursor_at_first(FileEngine& e, OpenFile& f, KeyState& k);
bool cursor_at_last(FileEngine& e, OpenFile& f, KeyState& k);
KeyCursor save_cursor(OpenFile& f);
void restore_cursor(OpenFile& f, const KeyCursor& c);
// Flushes an open key file to the disk.
void flush_key_file(FileEngine& e, KeyState& k);
// Finds the remembered position again after the tree changed; false when
// the remembered entry is gone (the cursor is then at the next greater one,
// or past the end).
bool key_reposition(FileEngine& e, OpenFile& f, KeyState& k, bool& past_end);
void remember_position(OpenFile& f, KeyState& k);

}  // namespace kestrel::files
