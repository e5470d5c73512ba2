// SPDX-License-Identifier: Apache-2.0
#include "records/unit.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/held_signals.h"
#include "base/memory.h"
#include "base/read_all.h"
#include "base/system.h"
#include "base/write_all.h"
#include "records/open_rules.h"
#include "records/path.h"
#include "records/unit_connection.h"

namespace records {

namespace unit_detail {

connection units[3] = {
    {.number = input_unit}, {.number = output_unit}, {.number = standard_output_unit}};
bool standard_output_closed_at_start = false;

}  // namespace unit_detail

namespace {

using namespace unit_detail;

// A pipe, a socket or a terminal cannot be repositioned, nor can a file
// that has been unlinked already.
bool is_seekable(int descriptor, const struct stat& status) {
  if (status.st_nlink < 1) return false;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return false;
  if (S_ISCHR(status.st_mode) && base::sys.isatty(descriptor)) return false;
  return true;
}

// An empty buffer at the file's start: record 1 is read next.
void reset_to_start(connection& u) {
  u.next = 0;
  u.available = 0;
  u.buffer_offset = 0;
  u.added_line_feed = false;
  u.ended_without_line_feed = false;
  u.record_number = 1;
}

}  // namespace

namespace unit_detail {

bool grow_buffer(connection& u) {
  // A record longer than the bound fails as memory running out would, at
  // once instead of after the machine's memory: an input without line feeds.
  // The last byte of room is for a line feed after a record of the bound.
  constexpr std::size_t room = max_record_length + 1;
  if (u.capacity >= room) return false;
  const std::size_t capacity = std::min(u.capacity * 2, room);
  auto* grown = static_cast<char*>(base::allocate(capacity));
  if (grown == nullptr) return false;
  std::memcpy(grown, u.buffer, fill_of(u));
  base::release(u.buffer);
  u.buffer = grown;
  u.capacity = capacity;
  return true;
}

outcome finish_connection(connection& u, int descriptor, bool read_only) {
  struct stat status {};
  bool seekable = false;
  bool identity_known = false;
  if (base::sys.fstat(descriptor, &status) == 0) {
    seekable = is_seekable(descriptor, status);
    identity_known = true;
  } else if (errno != EOPNOTSUPP) {
    return fail(message::cannot_stat, errno);
  }
  auto* buffer = static_cast<char*>(base::allocate(initial_capacity));
  if (buffer == nullptr) return fail(message::no_memory, 0);
  u.connected = true;
  u.read_only = read_only;
  u.seekable = seekable;
  u.identity_known = identity_known;
  u.type = identity_known ? status.st_mode & S_IFMT : 0;
  u.status = status;
  u.descriptor = descriptor;
  u.buffer = buffer;
  u.capacity = initial_capacity;
  reset_to_start(u);
  u.end_of_file = false;
  u.appending = false;
  u.pending_truncation = seekable;
  u.cut_start = -1;
  u.await_writer = false;
  return outcome::done();
}

}  // namespace unit_detail

namespace {

void release_connection(connection& u) {
  if (u.descriptor > STDERR_FILENO) (void)base::sys.close(u.descriptor);
  if (u.buffer != nullptr) base::release(u.buffer);
  u.connected = false;
  u.descriptor = -1;
  u.buffer = nullptr;
  u.capacity = 0;
}

// Hands out buffer[start, line_feed) as the current record.
std::string_view hand_out(connection& u, std::size_t start, std::size_t line_feed) {
  const std::size_t fill = fill_of(u);
  u.next = line_feed + 1;
  u.available = fill - u.next;
  std::size_t end = line_feed;
  if (end > start && u.buffer[end - 1] == '\r') --end;
  ++u.record_number;
  u.last_start = start;
  u.last_length = end - start;
  return {u.buffer + start, end - start};
}

// Moves `next` back to the start of the current record when the line feed
// before it is still buffered; false when the record starts the buffer.
bool step_back_in_buffer(connection& u) {
  // The byte before `next` is the line feed that ended the current record;
  // the one before that record, if still buffered, marks its start.
  const std::size_t before = u.next > 0 ? u.next - 1 : 0;
  const void* found = memrchr(u.buffer, '\n', before);
  if (found == nullptr) return false;
  const std::size_t start = static_cast<const char*>(found) - u.buffer + 1;
  u.available += u.next - start;
  u.next = start;
  return true;
}

// The current record starts at the buffer's start: reads the file again
// backwards from the current record's line feed, a buffer's worth at a time,
// until a line feed or the start of the file. Every record handed out fitted
// the buffer with its line feed, so the first window normally finds it; a
// record that somehow outgrew it (the file changed under the run) costs more
// windows, never a failure. The buffer ends up holding the last window, the
// file offset at its end, as if read_record had read it.
outcome step_back_in_file(connection& u) {
  const off_t line_feed = u.buffer_offset + static_cast<off_t>(u.next) - 1;
  if (line_feed < 0) return fail(message::backspace_error, 0);
  off_t window_end = line_feed;
  while (true) {
    const std::size_t window =
        static_cast<std::size_t>(std::min<off_t>(window_end, static_cast<off_t>(u.capacity)));
    const off_t window_start = window_end - static_cast<off_t>(window);
    if (base::sys.lseek(u.descriptor, window_start, SEEK_SET) < 0)
      return fail(message::backspace_error, errno);
    const ssize_t n = base::read_fully(u.descriptor, u.buffer, window);
    if (n < 0) return fail(message::backspace_error, errno);
    // The bytes are gone from the buffer now; what is read decides.
    u.buffer_offset = window_start;
    u.added_line_feed = false;
    u.next = 0;
    u.available = static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(n) != window) return fail(message::backspace_error, 0);
    const void* found = memrchr(u.buffer, '\n', window);
    if (found != nullptr || window_start == 0) {
      // Without a line feed before it, the record starts the file.
      const std::size_t start =
          found != nullptr ? static_cast<const char*>(found) - u.buffer + 1 : 0;
      u.next = start;
      u.available = window - start;
      return outcome::done();
    }
    window_end = window_start;
  }
}

// An output FIFO is opened for writing only, so that the program is never
// its own reader: a reader that leaves then ends the run as it does for
// standard output (SIGPIPE, or 38 with EPIPE when SIGPIPE is ignored), and a
// full pipe waits only for a reader that is there. The open does not wait:
// with no reader it fails at once with ENXIO (42).
outcome open_fifo_output(connection& u) {
  const int descriptor = base::sys.open(u.path, fifo_output_flags, 0);
  if (descriptor < 0) return fail(open_failure_message(errno), errno);
  if (base::sys.clear_nonblocking(descriptor) != 0) {
    const int error_code = errno;
    (void)base::sys.close(descriptor);
    return fail(open_failure_message(error_code), error_code);
  }
  const outcome connected = finish_connection(u, descriptor, false);
  if (!connected.is_done()) (void)base::sys.close(descriptor);
  return connected;
}

// The input is opened for reading only, whatever the file: the program never
// writes it, so it holds no write end of a FIFO or pipe it reads (whose end
// would then never come), fires no close-after-write event, and can read a
// file that is being executed. A directory, which opens for reading, is
// refused as the open for writing refused it (30, EISDIR). The open never
// waits, whatever the name holds by then: the type is taken from the
// descriptor, and a FIFO's first read waits for a writer instead.
outcome open_input(connection& u) {
  const int descriptor = base::sys.open(u.path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (descriptor < 0) return fail(open_failure_message(errno), errno);
  const outcome connected = finish_connection(u, descriptor, true);
  if (!connected.is_done()) {
    (void)base::sys.close(descriptor);
    return connected;
  }
  const int error_code = u.type == S_IFDIR                              ? EISDIR
                         : base::sys.clear_nonblocking(descriptor) != 0 ? errno
                                                                        : 0;
  if (error_code != 0) {
    release_connection(u);
    return fail(open_failure_message(error_code), error_code);
  }
  u.await_writer = u.type == S_IFIFO;
  return connected;
}

// Waits until the input FIFO has data or a writer that has come and gone:
// poll tells both, where a read without a writer ends at once.
bool wait_for_writer(connection& u) {
  pollfd ready{u.descriptor, POLLIN, 0};
  int n;
  do {
    n = base::sys.poll(&ready, 1, -1);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  u.await_writer = false;
  return true;
}

// An ending that interrupted a cutting record's step makes its cut, so that
// the file ends with that record: only when the record is all there (the
// offset is its end), else the file is left as the step left it. lseek and
// ftruncate are safe in a signal handler.
void finish_unfinished_cut(connection& u) {
  if (u.cut_unfinished == 0) return;
  u.cut_unfinished = 0;
  const off_t end = base::sys.lseek(u.descriptor, 0, SEEK_CUR);
  if (end >= 0 && end == u.cut_end) (void)base::sys.ftruncate(u.descriptor, end);
}

}  // namespace

void reserve_standard_descriptors() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (base::sys.descriptor_flags(descriptor) != -1 || errno != EBADF) continue;
    if (descriptor == STDOUT_FILENO) standard_output_closed_at_start = true;
    // The lowest free descriptor is this one, as the lower ones are taken.
    const int taken = base::sys.open("/dev/null", O_RDWR, 0);
    if (taken >= 0 && taken != descriptor) base::sys.close(taken);
  }
}

outcome open_unit(int unit, std::string_view name, open_status status) {
  assert(unit == input_unit || unit == output_unit);
  connection& u = unit_of(unit);
  if (u.connected) release_connection(u);

  int error_code = 0;
  if (!resolve_name(name, u.path, error_code)) {
    return fail(error_code != 0 ? open_failure_message(error_code) : message::bad_file_name,
                error_code);
  }

  if (unit == input_unit) return open_input(u);
  if (unit == output_unit) {
    struct stat named {};
    if (base::sys.stat(u.path, &named) == 0 && is_fifo_output(unit, named))
      return open_fifo_output(u);
  }

  bool read_only = false;
  int descriptor = base::sys.open(u.path, open_flags(status, false), created_mode);
  if (descriptor < 0 && retried_read_only(errno)) {
    read_only = true;
    descriptor = base::sys.open(u.path, open_flags(status, true), created_mode);
  }
  if (descriptor < 0) return fail(open_failure_message(errno), errno);

  const outcome connected = finish_connection(u, descriptor, read_only);
  if (!connected.is_done()) {
    (void)base::sys.close(descriptor);
    return connected;
  }
  // A FIFO put in the file's place after the look above: opened read-write
  // it would be its own reader and a full pipe would wait for ever, so it is
  // opened again as an output FIFO is.
  if (unit == output_unit && u.type == S_IFIFO) {
    release_connection(u);
    return open_fifo_output(u);
  }
  if (base::sys.clear_nonblocking(descriptor) != 0) {
    error_code = errno;
    release_connection(u);
    return fail(open_failure_message(error_code), error_code);
  }
  // Opened here without O_APPEND: the descriptor is at the file's start.
  u.cut_start = 0;
  return connected;
}

outcome read_record(int unit, std::string_view& record) {
  connection& u = unit_of(unit);
  assert(u.connected);

  if (const void* found = std::memchr(u.buffer + u.next, '\n', u.available)) {
    const std::size_t start = u.next;
    record = hand_out(u, start, static_cast<const char*>(found) - u.buffer);
    return outcome::done();
  }

  // Keep the unfinished line, if any, at the start of the buffer and read
  // behind it. An added line feed lies before `next`, so it goes too.
  if (u.next > 0) {
    std::memmove(u.buffer, u.buffer + u.next, u.available);
    u.buffer_offset += static_cast<off_t>(u.next) - (u.added_line_feed ? 1 : 0);
    u.added_line_feed = false;
    u.next = 0;
  }

  while (true) {
    std::size_t fill = u.available;
    if (fill == u.capacity && !grow_buffer(u)) return fail(message::no_memory_for_file_buffer, 0);
    if (u.await_writer && !wait_for_writer(u)) return fail(message::read_error, errno);
    const ssize_t n = base::read_retrying(u.descriptor, u.buffer + fill, u.capacity - fill);
    if (n < 0) return fail(message::read_error, errno);
    if (n == 0) {
      if (fill == 0) {
        u.end_of_file = true;
        return outcome::end_of_file();
      }
      // The file's last line has no line feed; the read asked for at least
      // one byte, so there is room for the one it lacks.
      u.buffer[fill] = '\n';
      u.available = fill + 1;  // next is 0 here
      u.added_line_feed = true;
      u.ended_without_line_feed = true;
      record = hand_out(u, 0, fill);
      return outcome::done();
    }
    // A short read from a pipe or a terminal may end inside a line: only a
    // read of no bytes tells the end of the file.
    const void* found = std::memchr(u.buffer + fill, '\n', static_cast<std::size_t>(n));
    u.available = fill + static_cast<std::size_t>(n);
    if (found != nullptr) {
      record = hand_out(u, 0, static_cast<const char*>(found) - u.buffer);
      return outcome::done();
    }
  }
}

outcome step_back(int unit) {
  connection& u = unit_of(unit);
  assert(u.connected);

  if (u.end_of_file) {
    u.end_of_file = false;
    u.pending_truncation = true;
    u.cut_start = -1;
    return outcome::done();
  }
  if (!u.seekable) return outcome::error(message::backspace_error);

  if (u.record_number == 2) {
    if (base::sys.lseek(u.descriptor, 0, SEEK_SET) < 0)
      return fail(message::backspace_error, errno);
    reset_to_start(u);
  } else if (u.record_number > 2) {
    if (!step_back_in_buffer(u)) {
      const outcome found = step_back_in_file(u);
      if (!found.is_done()) return found;
    }
    --u.record_number;
  }
  u.pending_truncation = true;
  u.cut_start = -1;
  return outcome::done();
}

outcome close_all_units(int& failed_unit) {
  for (connection& u : units) {
    if (!u.connected) continue;
    u.connected = false;
    finish_unfinished_cut(u);
    if (u.descriptor > STDERR_FILENO && base::sys.close(u.descriptor) != 0) {
      failed_unit = u.number;
      return fail(message::close_error, errno);
    }
  }
  return outcome::done();
}

bool same_file_status(const struct stat& a, const struct stat& b) {
  if (a.st_dev == b.st_dev) return a.st_ino == b.st_ino;
  // Another device: an overlay file system shows the file of a lower layer
  // with its inode number and times under a device number of its own, while
  // a link can reach the same file on the lower file system directly. The
  // change time cannot be set, so two different files share all of these
  // only where a snapshot shows a copy of the file unchanged.
  const auto same_time = [](const timespec& x, const timespec& y) {
    return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
  };
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_ino == b.st_ino &&
         a.st_size == b.st_size && same_time(a.st_mtim, b.st_mtim) &&
         same_time(a.st_ctim, b.st_ctim);
}

bool same_file(int unit, int other_unit) {
  const connection& a = unit_of(unit);
  const connection& b = unit_of(other_unit);
  return a.connected && b.connected && a.identity_known && b.identity_known &&
         same_file_status(a.status, b.status);
}

outcome standard_output_is(int unit, bool& same) {
  same = false;
  const connection& u = unit_of(unit);
  struct stat status {};
  if (base::sys.fstat(STDOUT_FILENO, &status) != 0) {
    if (errno == EOPNOTSUPP) return outcome::done();
    connection& out = unit_of(standard_output_unit);
    if (!out.connected) std::strcpy(out.path, "stdout");
    return fail(message::cannot_stat, errno);
  }
  // Only a regular file can be overwritten; /dev/null or a terminal shared
  // with a unit harms nothing.
  same = !standard_output_closed_at_start && u.connected && u.identity_known &&
         S_ISREG(status.st_mode) && same_file_status(status, u.status);
  return outcome::done();
}

bool standard_error_is_file(const struct stat& file) {
  struct stat status {};
  // Called directly: a standard error whose status cannot be queried is
  // nothing a report could go to anyway.
  if (::fstat(STDERR_FILENO, &status) != 0) return false;
  return S_ISREG(status.st_mode) && same_file_status(status, file);
}

bool standard_error_is(int unit) {
  const connection& u = unit_of(unit);
  return u.connected && u.identity_known && standard_error_is_file(u.status);
}

std::string_view last_record(int unit) {
  const connection& u = unit_of(unit);
  if (!u.connected || u.buffer == nullptr) return {};
  return {u.buffer + u.last_start, u.last_length};
}

const char* unit_path(int unit) { return unit_of(unit).path; }

long long unit_record_number(int unit) { return unit_of(unit).record_number; }

bool ended_without_line_feed(int unit) { return unit_of(unit).ended_without_line_feed; }

void disconnect_unit(int unit) { release_connection(unit_of(unit)); }

bool unit_is_file(int unit, const struct stat& file) {
  const connection& u = unit_of(unit);
  return u.connected && u.identity_known && same_file_status(u.status, file);
}

}  // namespace records
