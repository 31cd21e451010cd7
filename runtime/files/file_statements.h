// The file statements of the application: OPEN, CREATE, CLOSE, SET, NEXT,
// PREVIOUS, SKIP, GET, ADD, PUT, DELETE, and the functions EOF_, BOF_,
// POINTER, RECORDS and DUPLICATE (EOF and BOF carry a trailing underscore
// because EOF is a macro of the C library).
//
// Each statement takes operand numbers: a file declaration (type 37), a key
// or index declaration (39, 40), or a value. It first sets the error code to
// 0, and either returns with an error code for the application to test, or
// ends the program through the fatal path (the file's full path as the
// message when a disk file is concerned, else "ERROR IN OPEN" and the like).
//
// SET, ADD, GET, RECORDS and DUPLICATE open a closed file as OPEN does, any
// error of that opening being fatal. NEXT, PREVIOUS, PUT and DELETE on a
// closed file give 33; SKIP on a closed file does nothing; EOF_ and BOF_ of a
// closed file are true; POINTER of a closed file is 0; CLOSE of a closed file
// gives 37.
//
// Position state: every file has one current sequence (none after OPEN, file
// order, or the order of one key), a position in it and at most one record
// in the buffer, held with the position flags of file_control.h.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/files/file_engine.h"
#include "runtime/values/operand.h"

namespace kestrel::files {

using values::kNoOperand;
using values::OperandNumber;

void OPEN(FileEngine& e, OperandNumber file);
void CREATE(FileEngine& e, OperandNumber file);
void CLOSE(FileEngine& e, OperandNumber file);
// SET(file), SET(file, n), SET(file, key [, r]), SET(key), SET(key, key [, r]),
// SET(key, n).
void SET(FileEngine& e, OperandNumber target, OperandNumber second = kNoOperand, OperandNumber third = kNoOperand);
void NEXT(FileEngine& e, OperandNumber file);
void PREVIOUS(FileEngine& e, OperandNumber file);
// Moves by `count` live records (signed; kNoOperand = 0) without reading.
void SKIP(FileEngine& e, OperandNumber file, OperandNumber count = kNoOperand);
// GET(file, key), GET(file, record number), GET(key, ordinal).
void GET(FileEngine& e, OperandNumber first, OperandNumber second);
void ADD(FileEngine& e, OperandNumber file);
void PUT(FileEngine& e, OperandNumber file);
void DELETE(FileEngine& e, OperandNumber file);
// The ADD, PUT and DELETE statements `body` makes on the file and on the
// companion joined to it (file_engine.h, join()) as one statement: one
// journal record, committed once body has returned; a fatal error in body
// leaves none of them on the disk. Statements in body that return an error
// code have written nothing, and the others still commit.
void ONE_STATEMENT(FileEngine& e, OperandNumber file, const std::function<void()>& body);

bool EOF_(FileEngine& e, OperandNumber file);
bool BOF_(FileEngine& e, OperandNumber file);
// The record number of the record in the buffer (file), or its ordinal in
// the key's order (key); 0 when closed or none.
int32_t POINTER(FileEngine& e, OperandNumber file_or_key);
int32_t RECORDS(FileEngine& e, OperandNumber file);
bool DUPLICATE(FileEngine& e, OperandNumber file_or_key);

// CACHE(key, amount): keeps upper levels of the key's tree in memory (see
// KeyFile::cache for the amount), sized from the free conventional memory
// figure, at most 64 KiB. The file and the key file are opened when closed (errors fatal
// with "ERROR IN CACHE"). A file operand asks for a record cache, which this
// engine does not keep: it only opens the file.
void CACHE(FileEngine& e, OperandNumber key_or_file, OperandNumber amount);

}  // namespace kestrel::files
