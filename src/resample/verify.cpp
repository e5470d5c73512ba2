// SPDX-License-Identifier: Apache-2.0
#include "resample/verify.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/fixed_text.h"
#include "base/read_all.h"
#include "base/system.h"
#include "records/fields.h"
#include "records/unit.h"
#include "report/failure.h"

namespace resample {
namespace {

using line = line_text;

// The window of each text that a difference shows: up to window_bytes of the
// record, from window_before columns before the first that differs.
constexpr std::size_t window_bytes = 40;
constexpr std::size_t window_before = 15;

// The output file cannot be read: reported as a failed read of unit 3.
[[noreturn]] void cannot_read(const char* path, int error_code) {
  report::report_failure(records::output_unit, path,
                         records::outcome::system_failure(base::message::read_error, error_code));
}

// Reads into `into` until it is full or the file ends; how many bytes.
std::size_t read_up_to(int descriptor, std::span<char> into, const char* path) {
  const ssize_t filled = base::read_fully(descriptor, into.data(), into.size());
  if (filled < 0) cannot_read(path, errno);
  return static_cast<std::size_t>(filled);
}

// One memchr a line: a count that looked at every byte of the run's 202,353
// took three instructions each.
long long line_feeds(std::string_view text) {
  long long count = 0;
  const char* const end = text.data() + text.size();
  for (const char* at = text.data(); at != end; ++count) {
    const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (found == nullptr) break;
    at = static_cast<const char*>(found) + 1;
  }
  return count;
}

// The record of `text` that begins at `start`, with its line feed when it
// has one.
std::string_view record_from(std::string_view text, std::size_t start) {
  const std::size_t feed = text.find('\n', start);
  return text.substr(start, feed == std::string_view::npos ? feed : feed - start + 1);
}

// Bytes shown so that every one is seen: a backslash, tab and carriage
// return as \\, \t and \r, the line feed that ends the record as \n, any
// other control byte and every byte past ASCII as \xHH, and a blank that
// ends the window while the record goes on as \x20 (it would not be seen);
// every other byte as it is.
void put_window(line& out, std::string_view window) {
  constexpr char digits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < window.size(); ++i) {
    const auto byte = static_cast<unsigned char>(window[i]);
    if (byte == '\\') {
      out.put("\\\\");
    } else if (byte == '\t') {
      out.put("\\t");
    } else if (byte == '\r') {
      out.put("\\r");
    } else if (byte == '\n') {
      out.put("\\n");
    } else if (byte < 0x20 || byte >= 0x7F || (byte == ' ' && i + 1 == window.size())) {
      out.put("\\x").put(digits[byte >> 4]).put(digits[byte & 15]);
    } else {
      out.put(static_cast<char>(byte));
    }
  }
}

// "differs record block part expected found column" for the first byte
// that differs, at `at` of what the run writes. The part is named by the
// column, one rule for every kind of record: past the expected record's
// text (where it ends, and the file's record goes on or ends otherwise),
// line_end; else the title, the header, or the x, y or z field.
void put_difference(line& out, std::string_view expected, std::string_view found, std::size_t at) {
  const long long record = line_feeds(expected.substr(0, at)) + 1;
  // The bytes before `at` are the same in both: so is where the record begins.
  const std::size_t start = at == 0 ? 0 : expected.rfind('\n', at - 1) + 1;
  const std::string_view wanted = record_from(expected, start);
  const std::string_view there = record_from(found, start);
  const std::size_t column = at - start;
  const std::size_t text_size = wanted.size() - (wanted.ends_with('\n') ? 1 : 0);
  out.put("differs\t").decimal(record).put('\t');
  if (record <= 2) {
    out.put('-');
  } else {
    out.decimal((record - 3) / (1 + resampled_points) + 1);
  }
  out.put('\t');
  const bool header = record <= 2 || (record - 3) % (1 + resampled_points) == 0;
  if (column >= text_size) {
    out.put("line_end");
  } else if (record <= 2) {
    out.put("title");
  } else if (header) {
    out.put("header");
  } else {
    out.put("xyz"[std::min<std::size_t>(column / records::resampled_width, 2)]);
  }
  const std::size_t from = column > window_before ? column - window_before : 0;
  out.put('\t');
  put_window(out, wanted.substr(from, window_bytes));
  out.put('\t');
  put_window(out, there.substr(std::min(from, there.size()), window_bytes));
  out.put('\t').decimal(static_cast<long long>(column) + 1);
}

// The first byte at which `a` and `b` differ, or the length of the shorter:
// whole pages compared with memcmp, byte by byte only in the page that
// differs.
std::size_t first_difference(std::string_view a, std::string_view b) {
  constexpr std::size_t page = 4096;
  const std::size_t both = std::min(a.size(), b.size());
  std::size_t at = 0;
  while (at + page <= both && std::memcmp(a.data() + at, b.data() + at, page) == 0)
    at += page;
  while (at < both && a[at] == b[at])
    ++at;
  return at;
}

// "differs line expected found column" for the summaries: the line (1 is
// the first, block 1's) and the windows, as for the output.
void put_summary_difference(line& out, std::string_view expected, std::string_view found,
                            std::size_t at) {
  const std::size_t start = at == 0 ? 0 : expected.rfind('\n', at - 1) + 1;
  const std::size_t column = at - start;
  const std::size_t from = column > window_before ? column - window_before : 0;
  const std::string_view wanted = record_from(expected, start);
  const std::string_view there = record_from(found, start);
  out.put("differs\t").decimal(line_feeds(expected.substr(0, at)) + 1).put('\t');
  put_window(out, wanted.substr(from, window_bytes));
  out.put('\t');
  put_window(out, there.substr(std::min(from, there.size()), window_bytes));
  out.put('\t').decimal(static_cast<long long>(column) + 1);
}

using put_difference_of = void (*)(line&, std::string_view, std::string_view, std::size_t);

// The verdict on a regular file that holds `found`, read up to one byte past
// the `expected` lines, each ended by a line feed: true when it is the same.
bool put_verdict(line& out, std::string_view expected, std::string_view found,
                 put_difference_of put_difference) {
  const long long lines = line_feeds(expected);
  const std::size_t differ = first_difference(expected, found);
  if (differ < expected.size() && differ < found.size()) {
    put_difference(out, expected, found, differ);
  } else if (found.size() < expected.size()) {
    out.put("shorter\t").decimal(lines).put('\t').decimal(line_feeds(found));
  } else if (found.size() > expected.size()) {
    // The last line ends with a line feed: the byte past it starts one more,
    // whatever follows, which is not read (a file may go on for ever, or
    // hold a hole of any size).
    out.put("longer\t").decimal(lines).put('\t').decimal(lines + 1);
  } else {
    out.put("same\t").decimal(lines);
    return true;
  }
  return false;
}

// What stands at `path`, read for the verdict into `into` (up to its size)
// when it is a regular file: missing, not_a_file, or its bytes.
enum class found_kind { missing, not_a_file, file };
struct found_file {
  found_kind kind = found_kind::missing;
  std::string_view bytes;
};

found_file look_at(const char* path, std::span<char> into) {
  struct stat file {};
  if (base::sys.stat(path, &file) != 0) {
    if (errno != ENOENT) cannot_read(path, errno);
    return {};
  }
  // Reading a FIFO or a device would take what another process waits for.
  if (!S_ISREG(file.st_mode)) return {found_kind::not_a_file, {}};
  // The open does not wait, and the descriptor's type decides: a FIFO or a
  // device may have taken the name since the look.
  const int descriptor = base::sys.open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  if (descriptor < 0 || base::sys.fstat(descriptor, &file) != 0) cannot_read(path, errno);
  found_file found{found_kind::not_a_file, {}};
  if (S_ISREG(file.st_mode))
    found = {found_kind::file, {into.data(), read_up_to(descriptor, into, path)}};
  (void)base::sys.close(descriptor);
  return found;
}

// The verdict on what stands at `path`, after the line's first field: true
// when it is the `expected` lines.
bool put_file_verdict(line& out, const char* path, std::span<char> into, std::string_view expected,
                      put_difference_of put_difference, const char* missing) {
  const found_file found = look_at(path, into);
  switch (found.kind) {
    case found_kind::missing: out.put(missing); return false;
    case found_kind::not_a_file: out.put("not_a_file"); return false;
    case found_kind::file: return put_verdict(out, expected, found.bytes, put_difference);
  }
  return false;
}

}  // namespace

void verify_sink::finish() {
  judge_.finish_reading();
  judge_.end_check_or_report();
  // What is not the run's and cannot be mended by --strict, as the check
  // finds errors that it refuses to convert.
  const bool refused = judge_.status() != base::exit_status::success;
  line out;
  out.put("verify\t");
  bool current = put_file_verdict(out, judge_.forecast().path, found_, kept_.output(),
                                  put_difference, refused ? "refused" : "missing");
  out_.put_line(out.view());
  if (summaries_ != nullptr) {
    out.clear();
    out.put("summaries\t");
    current = put_file_verdict(out, summaries_, found_summaries_, kept_.summaries(),
                               put_summary_difference, "missing") &&
              current;
    out_.put_line(out.view());
  }
  report::end_run(current   ? judge_.status()
                  : refused ? base::exit_status::refused
                            : base::exit_status::output_differs);
}

}  // namespace resample
