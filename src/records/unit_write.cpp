// SPDX-License-Identifier: Apache-2.0
// Writing records: one system write a line, the first record after a
// connection and its cut as one step.
#include <cassert>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "base/held_signals.h"
#include "base/memory.h"
#include "base/system.h"
#include "base/write_all.h"
#include "records/unit.h"
#include "records/unit_connection.h"

namespace records {
namespace {

using namespace unit_detail;

outcome connect_standard_output(connection& u) {
  bool named = false;
  if (base::sys.isatty(STDOUT_FILENO)) {
    // ttyname_r may search /dev with opendir, which allocates behind the
    // allocation pair's back: a signal handler's own allocation must not
    // run inside it.
    const base::allocation_scope signals_held;
    named = base::sys.ttyname_r(STDOUT_FILENO, u.path, sizeof u.path) == 0;
  }
  if (!named) std::strcpy(u.path, "stdout");
  if (standard_output_closed_at_start) return fail(message::cannot_stat, EBADF);
  const outcome connected = finish_connection(u, STDOUT_FILENO, false);
  if (!connected.is_done()) return connected;
  // A flag query that fails leaves the cut as for any other file.
  const int flags = base::sys.status_flags(STDOUT_FILENO);
  if (flags != -1 && (flags & O_APPEND) != 0) {
    u.appending = true;
    u.pending_truncation = false;
  }
  return connected;
}

// A write that fails after part of a record went out would leave the record
// cut in the file; a file that can be cut loses that part again, so that it
// ends with the last complete record.
void remove_partial_record(connection& u, std::size_t written) {
  if (written == 0 || !u.seekable || u.appending) return;
  const int saved = errno;
  const off_t end = base::sys.lseek(u.descriptor, 0, SEEK_CUR);
  if (end >= static_cast<off_t>(written)) {
    const off_t start = end - static_cast<off_t>(written);
    if (base::sys.ftruncate(u.descriptor, start) == 0)
      (void)base::sys.lseek(u.descriptor, start, SEEK_SET);
  }
  errno = saved;
}

// Connects unit 6 at its first write; refuses a read-only connection.
[[gnu::always_inline]] inline outcome ready_to_write(connection& u) {
  if (!u.connected) {
    assert(u.number == standard_output_unit);
    const outcome connected = connect_standard_output(u);
    if (!connected.is_done()) return connected;
  }
  if (u.read_only) return outcome::error(message::write_to_read_only);
  return outcome::done();
}

// Goes on with a line whose first write returned `n`: writes the rest after
// a partial write or an interruption, then makes a pending cut.
[[gnu::noinline]] outcome finish_line(connection& u, const char* line, std::size_t length,
                                      ssize_t n) {
  const base::write_result written =
      base::finish_write(base::sys.write, u.descriptor, {line, length}, n);
  if (written.error != 0) {
    remove_partial_record(u, written.written);
    return fail(message::write_error, written.error);
  }
  return outcome::done();
}

// The first record after a connection or a step back, and the cut right
// after it, as one step: the file holds the old content or ends with this
// record, never this record followed by the old file's tail. Signals are
// held meanwhile; a fault, which cannot be held, leads to an ending that
// makes the cut instead (close_all_units). Where the record starts is known
// before its write, so that an ending in the middle can tell whether the
// record is all there. A cut that fails leaves the record followed by the
// old bytes past its end, reported as a write failure.
[[gnu::noinline]] outcome store_cutting_line(connection& u, const char* line, std::size_t length) {
  const base::held_signals held;
  // A file the unit opened itself starts its first record at 0, and the cut
  // follows from the record's length: no query that could fail between the
  // write and the cut. Elsewhere (standard output, a step back) it is asked.
  const bool start_known = u.cut_start >= 0;
  const off_t start = start_known ? std::exchange(u.cut_start, off_t{-1})
                                  : base::sys.lseek(u.descriptor, 0, SEEK_CUR);
  if (start < 0) return fail(message::write_error, errno);
  u.cut_end = start + static_cast<off_t>(length);
  u.cut_unfinished = 1;
  outcome stored = finish_line(u, line, length, base::sys.write(u.descriptor, line, length));
  if (stored.is_done()) {
    u.pending_truncation = false;
    // Asked, the offset after the write, not start + length: on a descriptor
    // opened for appending (standard output by >>) the record went to the
    // end of the file.
    const off_t end = start_known ? u.cut_end : base::sys.lseek(u.descriptor, 0, SEEK_CUR);
    if (end < 0) {
      stored = fail(message::write_error, errno);
    } else if (base::sys.ftruncate(u.descriptor, end) != 0 && errno != EINVAL) {
      stored = fail(message::write_error, errno);
    }
  }
  u.cut_unfinished = 0;
  return stored;
}

// Writes a whole line, its line feed included (`length` is at least 1),
// continuing after a partial write, and makes a pending cut. Most lines go
// out in one write with no cut to make.
[[gnu::always_inline]] inline outcome store_line(connection& u, const char* line,
                                                 std::size_t length) {
  if (u.pending_truncation) [[unlikely]]
    return store_cutting_line(u, line, length);
  const ssize_t n = base::sys.write(u.descriptor, line, length);
  if (static_cast<std::size_t>(n) == length) [[likely]]
    return outcome::done();
  return finish_line(u, line, length, n);
}

[[gnu::noinline]] outcome write_line_to_unit(connection& u, std::string_view line) {
  if (const outcome ready = ready_to_write(u); !ready.is_done()) return ready;
  return store_line(u, line.data(), line.size());
}

}  // namespace

outcome write_record(int unit, std::string_view bytes) {
  connection& u = unit_of(unit);
  if (const outcome ready = ready_to_write(u); !ready.is_done()) return ready;

  // Record and line feed go out in one write, staged in the record buffer:
  // an output unit is never read, so the buffer holds nothing else.
  while (bytes.size() + 1 > u.capacity) {
    if (!grow_buffer(u)) return fail(message::no_memory_for_file_buffer, 0);
  }
  std::memcpy(u.buffer, bytes.data(), bytes.size());
  u.buffer[bytes.size()] = '\n';
  return write_line(unit, {u.buffer, bytes.size() + 1});
}

outcome reserve_room(int unit, std::size_t size) {
  connection& u = unit_of(unit);
  if (!u.connected || u.read_only || !u.seekable || size == 0) return outcome::done();
  if (base::sys.fallocate(u.descriptor, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
    return outcome::done();
  if (errno == ENOSPC || errno == EDQUOT) return fail(message::write_error, errno);
  return outcome::done();
}

outcome write_line(int unit, std::string_view line) {
  assert(!line.empty() && line.back() == '\n');
  connection& u = unit_of(unit);
  // Most lines: a connected unit that can be written, no cut pending, and
  // the whole line taken by one write.
  if (u.connected && !u.read_only && !u.pending_truncation) [[likely]] {
    const ssize_t n = base::sys.write(u.descriptor, line.data(), line.size());
    if (static_cast<std::size_t>(n) == line.size()) [[likely]]
      return outcome::done();
    return finish_line(u, line.data(), line.size(), n);
  }
  return write_line_to_unit(u, line);
}

}  // namespace records
