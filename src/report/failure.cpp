#include "report/failure.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <string_view>

#include <unistd.h>

#include "base/memory.h"
#include "base/system.h"
#include "records/unit.h"
#include "report/messages.h"
#include "report/traceback.h"

// This file runs inside the signal handler too (through report_failure and
// close_at_exit), so it formats by hand into its buffer: no stdio, no
// locale, no allocation but the report buffer itself, which the handler only
// obtains when it has not interrupted an allocation or release.

namespace report {
namespace {

constexpr std::size_t report_buffer_size = 16384;

// Set once the end-of-run closing has begun; a report raised while it runs
// must not start it again.
volatile std::sig_atomic_t closing_done = 0;

// Appends to a fixed buffer, dropping whatever does not fit.
class text_buffer {
 public:
  text_buffer(char* data, std::size_t capacity) : data_(data), capacity_(capacity) {}

  void put(std::string_view text) {
    const std::size_t n = std::min(text.size(), capacity_ - used_);
    std::memcpy(data_ + used_, text.data(), n);
    used_ += n;
  }
  void put(char c) { put(std::string_view(&c, 1)); }
  void put_decimal(long long value) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }

  char* data() const { return data_; }
  std::size_t capacity() const { return capacity_; }
  std::size_t used() const { return used_; }
  void set_used(std::size_t used) { used_ = used; }

 private:
  char* data_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

// "forrtl: " and the system's text for `code`, as perror would print it.
// strerrordesc_np gives the untranslated text from a static table, with no
// locale lookup and no allocation; the program never sets a locale, so this
// is the text strerror gives too, "Unknown error N" included.
void put_system_error_line(text_buffer& out, int code) {
  out.put("forrtl: ");
  if (const char* text = strerrordesc_np(code)) {
    out.put(text);
  } else {
    out.put("Unknown error ");
    out.put_decimal(code);
  }
  out.put('\n');
}

void put_prefix(text_buffer& out, severity level, int number) {
  const char* name = nullptr;
  switch (level) {
    case severity::plain: out.put("forrtl: "); return;
    case severity::info: name = "info"; break;
    case severity::warning: name = "warning"; break;
    case severity::error: name = "error"; break;
    case severity::severe: name = "severe"; break;
  }
  out.put("forrtl: ");
  out.put(name);
  out.put(" (");
  out.put_decimal(number);
  out.put("): ");
}

// The message text filled printf-style: "%d" takes the unit number and "%s"
// the file name for a record failure, the signal's text for a signal report.
// A report without arguments copies the text unchanged.
void put_message_text(text_buffer& out, std::string_view text, const report_arguments& arguments) {
  const char* string_argument = arguments.has_unit ? arguments.file : arguments.text;
  if (!arguments.has_unit && string_argument == nullptr) {
    out.put(text);
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 == text.size()) {
      out.put(text[i]);
      continue;
    }
    switch (text[++i]) {
      case 'd': out.put_decimal(arguments.unit); break;
      case 's': out.put(string_argument != nullptr ? string_argument : ""); break;
      case '%': out.put('%'); break;
      default: out.put(text.substr(i - 1, 2));
    }
  }
}

// Standard error may be closed, full or gone; the report is then lost and
// the ending still applies. Only a partial write (a signal arriving in the
// middle of a long one) takes a second call, for the rest of the same report.
void write_to_standard_error(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = base::sys.write_report(STDERR_FILENO, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The notice that replaces a report when the report buffer cannot be had.
void write_allocation_notice(int number, int system_error) {
  char notice[256];
  text_buffer out(notice, sizeof notice);
  if (system_error != 0) put_system_error_line(out, system_error);
  out.put("forrtl: cannot allocate memory for the message buffer of message ");
  out.put_decimal(number);
  out.put(" (0x");
  char hex[8];
  auto value = static_cast<unsigned>(number);
  for (int digit = 7; digit >= 0; --digit) {
    hex[digit] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  }
  out.put(std::string_view(hex, sizeof hex));
  out.put(")\n");
  write_to_standard_error(out.data(), out.used());
}

// One report, system-error line included, in one write; then the ending of
// the message's severity. `system_error` is 0 when there is no such line.
void write_report(int number, const report_arguments& arguments, int system_error) {
  const message* found = find_message(number);
  assert(found != nullptr && "every reported number is in the table");
  const severity level = found != nullptr ? found->level : severity::severe;

  if (auto* buffer = static_cast<char*>(base::allocate(report_buffer_size))) {
    text_buffer out(buffer, report_buffer_size);
    if (system_error != 0) put_system_error_line(out, system_error);
    put_prefix(out, level, number);
    if (found != nullptr) put_message_text(out, found->text, arguments);
    out.put('\n');
    if (level == severity::error || level == severity::severe) {
      out.set_used(append_traceback(buffer, out.used(), out.capacity(), arguments.context));
    }
    write_to_standard_error(buffer, out.used());
    base::release(buffer);
  } else {
    write_allocation_notice(number, system_error);
  }

  if (level == severity::severe) {
    close_at_exit();
    // _exit, not exit: this may run in a signal handler, and there is
    // nothing buffered to flush (every record is written when stored).
    _exit(number);
  }
}

}  // namespace

records::outcome report_record_failure(int unit, records::outcome failure, handling handled,
                                       disposal after) {
  const bool handles_error = handled == handling::error || handled == handling::both;
  const bool handles_end = handled == handling::end_of_file || handled == handling::both;
  const bool is_end_of_file = failure.message == records::end_of_file_message;
  if (handles_error && !is_end_of_file) {
    records::clear_system_error(unit);
    return records::outcome::error(failure.message, failure.number);
  }
  if (handles_end && is_end_of_file) {
    records::clear_system_error(unit);
    return records::outcome::end_of_file();
  }
  const int system_error = records::unit_system_error(unit);
  records::clear_system_error(unit);
  if (after == disposal::disconnect) records::disconnect_unit(unit);
  write_report(failure.message, {true, unit, records::unit_path(unit), nullptr, nullptr},
               system_error);
  return records::outcome::error(failure.message);
}

void report_failure(int number, const report_arguments& arguments) {
  write_report(number, arguments, 0);
}

void close_at_exit() {
  if (closing_done != 0) return;
  closing_done = 1;
  int failed_unit = 0;
  if (!records::close_all_units(failed_unit).is_done()) {
    // A refused close is reported without its system error.
    records::clear_system_error(failed_unit);
    report_failure(28, {true, failed_unit, records::unit_path(failed_unit), nullptr, nullptr});
  }
}

void stop_run() {
  close_at_exit();
  _exit(0);
}

}  // namespace report
