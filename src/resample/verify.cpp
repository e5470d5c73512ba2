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

constexpr std::size_t shown_columns = 40;
constexpr long long records_written = 2 + std::size_t{block_count} * (1 + resampled_points);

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

long long line_feeds(std::string_view text) {
  return static_cast<long long>(std::count(text.begin(), text.end(), '\n'));
}

// The record (1 is the first) that holds byte `at` of `text`, and its bytes.
std::string_view record_at(std::string_view text, std::size_t at) {
  const std::size_t start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
  const std::size_t end = std::min(text.find('\n', start), text.size());
  return text.substr(start, end - start);
}

// "differs record block part expected found" for the first byte that
// differs, at `at` of what the run writes.
void put_difference(line& out, std::string_view expected, std::string_view found, std::size_t at) {
  const long long record = line_feeds(expected.substr(0, at)) + 1;
  const std::string_view wanted = record_at(expected, at);
  const std::string_view there = record_at(found, std::min(at, found.size()));
  const std::size_t column = at - static_cast<std::size_t>(wanted.data() - expected.data());
  out.put("differs\t").decimal(record).put('\t');
  std::size_t field = 0;
  std::size_t width = std::max(wanted.size(), there.size());
  const bool header = record <= 2 || (record - 3) % (1 + resampled_points) == 0;
  if (record <= 2) {
    out.put("-\ttitle");
  } else {
    out.decimal((record - 3) / (1 + resampled_points) + 1).put('\t');
    constexpr std::size_t w = records::resampled_width;
    if (header) {
      out.put(column < wanted.size() ? "header" : "line_end");
    } else if (column < 3 * w) {
      out.put("xyz"[column / w]);
      field = column / w * w;
      width = w;
    } else {
      out.put("line_end");
      field = 3 * w;
    }
  }
  const auto shown = [&](std::string_view text) {
    text = text.substr(std::min(field, text.size()), width);
    // A header as the check's block lines show one, without its trailing blanks.
    if (header) text = text.substr(0, text.find_last_not_of(' ') + 1);
    out.put('\t');
    out.put_shown(text, shown_columns);
  };
  shown(wanted);
  shown(there);
}

// The verify line's verdict on a regular file that holds `found`, read up
// to one byte past what the run writes: true when it is the same.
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

bool put_verdict(line& out, std::string_view expected, std::string_view found) {
  const std::size_t differ = first_difference(expected, found);
  if (differ < expected.size() && differ < found.size()) {
    put_difference(out, expected, found, differ);
  } else if (found.size() < expected.size()) {
    out.put("shorter\t").decimal(records_written).put('\t').decimal(line_feeds(found));
  } else if (found.size() > expected.size()) {
    // The run's last record ends with a line feed: the byte past it starts
    // one more record, whatever follows, which is not read (a file may go on
    // for ever, or hold a hole of any size).
    out.put("longer\t").decimal(records_written).put('\t').decimal(records_written + 1);
  } else {
    out.put("same\t").decimal(records_written);
    return true;
  }
  return false;
}

}  // namespace

void verify_sink::finish() {
  judge_.finish_reading();
  judge_.end_check_or_report();
  const char* path = judge_.forecast().path;
  line out;
  out.put("verify\t");
  bool same = false;
  struct stat file {};
  if (base::sys.stat(path, &file) != 0) {
    if (errno != ENOENT) cannot_read(path, errno);
    out.put("missing");
  } else if (!S_ISREG(file.st_mode)) {
    // Reading a FIFO or a device would take what another process waits for.
    out.put("not_a_file");
  } else {
    // The open does not wait, and the descriptor's type decides: a FIFO or
    // a device may have taken the name since the look.
    const int descriptor = base::sys.open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (descriptor < 0 || base::sys.fstat(descriptor, &file) != 0) cannot_read(path, errno);
    if (!S_ISREG(file.st_mode)) {
      out.put("not_a_file");
    } else {
      same =
          put_verdict(out, kept_.output(), {found_.data(), read_up_to(descriptor, found_, path)});
    }
    (void)base::sys.close(descriptor);
  }
  out_.put_line(out.view());
  report::end_run(same ? judge_.status() : base::exit_status::output_differs);
}

}  // namespace resample
