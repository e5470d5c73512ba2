// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

#include "records/outcome.h"

// Units and records: sequential text files made of records separated by line
// feeds. Unit 2 is the input file, unit 3 the output file, unit 6 standard
// output. A record never includes its line feed; on input one carriage return
// at its end is dropped. Every output record is one line with one line feed,
// in the file when write_record returns.
//
// Units live from their connection to the end of the process; their record
// buffers come from base::allocate and are never shrunk.

namespace records {

inline constexpr int input_unit = 2;
inline constexpr int output_unit = 3;
inline constexpr int standard_output_unit = 6;

// Longest name or joined path that open_unit accepts.
inline constexpr std::size_t max_path_length = 4096;

enum class open_status {
  old_file,  // the file must exist
  unknown,   // opened if present, else created (mode 0666 before the umask)
};

// Occupies each of descriptors 0, 1 and 2 that is closed at start with
// /dev/null, so that no file of the run can take it, and remembers which were
// closed: a later connection of unit 6 then fails as a closed standard output
// does (message 108). Call once, before anything else opens a file.
void reserve_standard_descriptors();

// Connects unit 2 or 3 to `name`: blanks around it are removed, "~/" takes
// HOME, a relative name is joined to the working directory. The input (unit
// 2) is opened for reading only; a FIFO without waiting for a writer, its
// first read_record waiting for one instead, and a directory is refused (30,
// EISDIR). The output (unit 3) is opened read-write, and read-only when that
// is refused for permission; a FIFO write-only, without waiting for a
// reader. Error messages: 29 no such file, 9 permission, 43 bad or too long a
// path, 42 no device or a FIFO without a reader, 30 any other refusal, 108
// the status query fails, 41 no memory for the buffer.
outcome open_unit(int unit, std::string_view name, open_status status);

// The longest record a unit holds: far above any real line, it bounds the
// memory an input without line feeds takes.
inline constexpr std::size_t max_record_length = std::size_t{64} << 20;

// Hands out the next record of a connected unit. On done `record` views the
// record's bytes, valid until the next operation on the unit. End of file
// (24) when no byte is left; errors: 39 the read fails, 98 the buffer cannot
// grow or the record is longer than max_record_length. `record` is left
// unchanged unless the outcome is done.
outcome read_record(int unit, std::string_view& record);

// write_line for a record without room for its line feed after it: `bytes`
// are staged with it in the unit's buffer, then written by write_line.
// Stores `bytes` plus a line feed with one system write (more only after a
// partial write). Unit 6 is connected by its first write. The first record
// after a connection or a step back cuts a seekable file right after itself,
// in one step with its write: signals (but processor faults) are held until
// the cut is made. A standard output opened for appending is never cut: what
// follows a record there is another writer's. Errors: 47 read-only connection (nothing written), 38
// the write or the cut fails (after a failed cut the record is followed by the old content past its
// end), 108 unit 6 cannot be connected.
outcome write_record(int unit, std::string_view bytes);

// write_record for a record whose line feed the caller has already put after
// it: `line` is the record's bytes and the '\n', written from where they
// stand without a copy. Same outcomes as write_record.
outcome write_line(int unit, std::string_view line);

// Takes room for `size` bytes in the file connected to `unit` before its
// first record is written, so that a full file system is met before that
// record's cut changes the file; its size stays. Done when the room is
// taken, and where nothing can be reserved (a FIFO, a device, a file system
// without reservations); error 38 with ENOSPC or EDQUOT when the file
// system lacks the room.
outcome reserve_room(int unit, std::size_t size);

// Makes the next read_record deliver the last record handed out again; after
// an end-of-file outcome it only clears that condition. Steps back over a
// record of any length. Error 23 when the file cannot seek, or when
// positioning or reading the file fails (or it has become shorter than what
// was read).
outcome step_back(int unit);

// Closes every connected unit's descriptor except standard input, output and
// error; stops at the first close the system refuses (28) and stores that
// unit's number in `failed_unit`. Files are neither cut nor deleted, except
// that a cut the ending interrupted (a fault signal between a first record's
// write and its cut) is made, when that record is all in the file. Safe in a
// signal handler.
outcome close_all_units(int& failed_unit);

// The record read_record handed out last on a connected unit, valid until the
// next operation on it; empty before the first.
std::string_view last_record(int unit);

// True when two status queries name one file: the same device and inode
// (a hard or symbolic link to it counts), or two regular files with the same
// inode number, size, modification and change times under other device
// numbers, as an overlay file system shows a file of a lower layer that a
// link also reaches directly.
bool same_file_status(const struct stat& a, const struct stat& b);

// True when both units are connected to one file (same_file_status), as far
// as the system's status query could tell.
bool same_file(int unit, int other_unit);

// Sets `same` when standard output is the regular file connected to `unit`
// (same_file_status), without connecting unit 6: a write on it would then
// overwrite that file. Error 108 for unit 6 when standard output's status
// cannot be queried; `same` is then false.
outcome standard_output_is(int unit, bool& same);

// True when standard error is the regular file connected to `unit`: a
// report would be written into that file. False when standard error's
// status cannot be queried.
bool standard_error_is(int unit);
// The same for the regular file of this status.
bool standard_error_is_file(const struct stat& file);

// What a failure report shows of a unit: its path (the joined path of a named
// file, even after a failed open; for unit 6 the terminal's name or "stdout").
const char* unit_path(int unit);
// 1 after the connection, plus one per record handed out, minus one per step back.
long long unit_record_number(int unit);
// True once `unit` handed out a record that had no line feed in the file:
// its last, in a file that does not end in one.
bool ended_without_line_feed(int unit);

// True when `unit` is connected to the file of this status
// (same_file_status), as far as its status query could tell.
bool unit_is_file(int unit, const struct stat& file);

// Leaves a unit whose open failed unconnected, its buffer released and its
// descriptor closed; its path stays for the report.
void disconnect_unit(int unit);

}  // namespace records
