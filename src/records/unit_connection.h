// SPDX-License-Identifier: Apache-2.0
#pragma once

// The connection of a unit, shared by unit.cpp (opening, reading, stepping
// back, closing) and unit_write.cpp (writing): internal to the record layer.

#include <sys/stat.h>
#include <sys/types.h>

#include <cassert>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <iterator>

#include "records/outcome.h"
#include "records/path.h"
#include "records/unit.h"

namespace records::unit_detail {

constexpr std::size_t initial_capacity = 8192;

struct connection {
  int number = 0;
  bool connected = false;
  bool read_only = false;
  bool seekable = false;
  // Standard output opened for appending (>>): every write goes to the end
  // of the file, so that nothing past a record is ever this run's and no cut
  // or removal of a partial record is made, which could only take away what
  // other processes appended to the same file meanwhile.
  bool appending = false;
  int descriptor = -1;
  // The file's type (S_IFMT bits) and status from the status query on the
  // descriptor at the connection; known is false when the system could not
  // tell them.
  mode_t type = 0;
  bool identity_known = false;
  struct stat status {};
  char path[path_room + 1] = {};

  // The buffer holds `fill` bytes read from the file, the first of them at
  // file offset `buffer_offset`. Bytes before `next` have been handed out;
  // `available` = fill - next are still to come. At the end of a file whose
  // last line has no line feed one is put after it in the buffer
  // (`added_line_feed`), so that every record handed out ends in one; that
  // byte is not in the file.
  char* buffer = nullptr;
  std::size_t capacity = 0;
  std::size_t next = 0;
  std::size_t available = 0;
  off_t buffer_offset = 0;
  bool added_line_feed = false;
  // Set once a record was handed out without a line feed of its own: the
  // file's last, where the file does not end in one. Kept after the end.
  bool ended_without_line_feed = false;

  // The record handed out last: buffer[last_start, last_start + last_length).
  std::size_t last_start = 0;
  std::size_t last_length = 0;

  long long record_number = 1;
  bool end_of_file = false;
  bool pending_truncation = false;
  // An input FIFO opened before any writer had it open: its first read
  // waits for one, as a read would end at once without a writer.
  bool await_writer = false;
  // Set from just before a cutting record's write until its cut is made:
  // an ending in between makes the cut (finish_unfinished_cut), provided
  // the file's offset is `cut_end`, the end of the whole record.
  volatile std::sig_atomic_t cut_unfinished = 0;
  volatile off_t cut_end = 0;
  // Where the next cutting record starts when the unit knows it without
  // asking (0 for a file it opened, neither appending nor moved yet); -1
  // when the system must be asked.
  off_t cut_start = -1;
};

extern connection units[3];
extern bool standard_output_closed_at_start;

// The connection of each unit number, by number.
inline constexpr connection* by_number[] = {nullptr, nullptr, &units[0], &units[1],
                                            nullptr, nullptr, &units[2]};

inline connection& unit_of(int number) {
  connection* const u =
      static_cast<unsigned>(number) < std::size(by_number) ? by_number[number] : nullptr;
  if (u == nullptr) {
    assert(false && "no such unit");
    std::abort();
  }
  return *u;
}

inline std::size_t fill_of(const connection& u) { return u.next + u.available; }

inline outcome fail(message name, int error_code) {
  return outcome::system_failure(name, error_code);
}

// Doubles the record buffer, keeping its contents.
bool grow_buffer(connection& u);

// The part of a connection shared by named files and standard output: the
// status query, the record buffer and the starting position.
outcome finish_connection(connection& u, int descriptor, bool read_only);

}  // namespace records::unit_detail
