// SPDX-License-Identifier: Apache-2.0
#include "report/failure.h"

#include <cassert>
#include <csignal>
#include <cstring>
#include <string_view>

#include <unistd.h>

#include "base/exit_status.h"
#include "base/fixed_text.h"
#include "base/memory.h"
#include "base/system.h"
#include "base/write_all.h"
#include "records/unit.h"
#include "report/messages.h"
#include "report/traceback.h"

// This file runs inside the signal handler too (through report_severe, report_error and
// close_at_exit), so it formats with base::fixed_text into its buffer: no
// stdio, no locale, no allocation but the report buffer itself, which the handler only
// obtains when it has not interrupted an allocation or release.

namespace report {
namespace {

constexpr std::size_t report_buffer_size = 16384;

// Set once the end-of-run closing has begun; a report raised while it runs
// must not start it again.
volatile std::sig_atomic_t closing_done = 0;

// "forrtl: " and the system's text for `code`, as perror would print it.
// strerrordesc_np gives the untranslated text from a static table, with no
// locale lookup and no allocation; the program never sets a locale, so this
// is the text strerror gives too, "Unknown error N" included.
void put_system_error_text(base::fixed_text& out, int code) {
  if (const char* text = strerrordesc_np(code)) {
    out.put(text);
  } else {
    out.put("Unknown error ");
    out.decimal(code);
  }
}

void put_system_error_line(base::fixed_text& out, int code) {
  out.put("forrtl: ");
  put_system_error_text(out, code);
  out.put('\n');
}

void put_prefix(base::fixed_text& out, severity level, int number) {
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
  out.decimal(number);
  out.put("): ");
}

// The message text filled printf-style: "%d" takes the unit number and "%s"
// the path for a report about a unit, the signal's text for a signal report.
// A signal report without a text copies the text unchanged.
struct fill_values {
  bool has_unit = false;
  int unit = 0;
  const char* string = nullptr;
};

void put_message_text(base::fixed_text& out, std::string_view text, const fill_values& values) {
  if (!values.has_unit && values.string == nullptr) {
    out.put(text);
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 == text.size()) {
      out.put(text[i]);
      continue;
    }
    switch (text[++i]) {
      case 'd': out.decimal(values.unit); break;
      case 's': out.put(values.string != nullptr ? values.string : ""); break;
      case '%': out.put('%'); break;
      default: out.put(text.substr(i - 1, 2));
    }
  }
}

// Standard error may be closed, full or gone; the report is then lost and
// the ending still applies. Only a partial write (a signal arriving in the
// middle of a long one) takes a second call, for the rest of the same report.
void write_to_standard_error(const char* bytes, std::size_t size) {
  (void)base::write_all(base::sys.write_report, STDERR_FILENO, {bytes, size});
}

// The notice that replaces a report when the report buffer cannot be had.
void write_allocation_notice(int number, int system_error) {
  char notice[256];
  base::fixed_text out(notice);
  if (system_error != 0) put_system_error_line(out, system_error);
  out.put("forrtl: cannot allocate memory for the message buffer of message ");
  out.decimal(number).put(" (0x").hex(static_cast<unsigned>(number), 8, base::hex_case::lower);
  out.put(")\n");
  write_to_standard_error(notice, out.size());
}

// One report, system-error line included, in one write. `system_error` is 0
// when there is no such line; `context` is where the traceback starts.
void write_report(base::message name, const fill_values& values, const void* context,
                  int system_error) {
  const message_row found = find_message(name);
  assert(found.text != nullptr && "every reported message is in the table");
  const int number = base::number_of(name);

  if (auto* buffer = static_cast<char*>(base::allocate(report_buffer_size))) {
    base::fixed_text out({buffer, report_buffer_size});
    if (system_error != 0) put_system_error_line(out, system_error);
    put_prefix(out, found.level, number);
    if (found.text != nullptr) put_message_text(out, found.text, values);
    out.put('\n');
    std::size_t used = out.size();
    if (found.level == severity::error || found.level == severity::severe) {
      used = append_traceback(buffer, used, report_buffer_size, context);
    }
    write_to_standard_error(buffer, used);
    base::release(buffer);
  } else {
    write_allocation_notice(number, system_error);
  }
}

// A severe report ends with its message number as status.
[[noreturn]] void end_severe(base::message name) { end_run(base::number_of(name)); }

}  // namespace

void report_failure(int unit, const char* path, records::outcome failure) {
  assert(find_message(failure.name).level == severity::severe);
  write_report(failure.name, {true, unit, path}, nullptr, failure.system_error);
  end_severe(failure.name);
}

void report_record_failure(int unit, records::outcome failure) {
  report_failure(unit, records::unit_path(unit), failure);
}

void report_open_failure(int unit, records::outcome failure) {
  records::disconnect_unit(unit);
  report_record_failure(unit, failure);
}

void report_severe(base::message name, const unit_arguments& arguments) {
  assert(find_message(name).level == severity::severe);
  write_report(name, {true, arguments.unit, arguments.path}, nullptr, 0);
  end_severe(name);
}

void report_severe(base::message name, const signal_arguments& arguments) {
  assert(find_message(name).level == severity::severe);
  write_report(name, {false, 0, arguments.text}, arguments.context, 0);
  end_severe(name);
}

void report_error(base::message name, const signal_arguments& arguments) {
  assert(find_message(name).level != severity::severe);
  write_report(name, {false, 0, arguments.text}, arguments.context, 0);
}

void close_at_exit() {
  if (closing_done != 0) return;
  closing_done = 1;
  int failed_unit = 0;
  if (!records::close_all_units(failed_unit).is_done()) {
    // A refused close is reported without its system error.
    report_severe(base::message::close_error, {failed_unit, records::unit_path(failed_unit)});
  }
}

void end_run(int status) {
  close_at_exit();
  _exit(status);
}

void end_with_notice(std::string_view what, int system_error, int status) {
  char notice[512];
  base::fixed_text out(notice);
  out.put("resample_lines: ").put(what).put(": ");
  put_system_error_text(out, system_error);
  out.put('\n');
  write_to_standard_error(notice, out.size());
  end_run(status);
}

void stop_run() { end_run(base::exit_status::success); }

void write_standard_error(std::string_view text) {
  write_to_standard_error(text.data(), text.size());
}

}  // namespace report
