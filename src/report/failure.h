// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

#include "base/message_names.h"
#include "records/outcome.h"

// Failure reports on standard error, and the ends of the process.
//
// A report is one write: an optional system-error line ("forrtl: " and the
// system's text for the kept error code), the message line ("forrtl: severe
// (29): file not found, unit 2, file /path"), and for error and severe
// messages a traceback. A severe report closes every unit and exits with the
// message number as status; an error report returns to its caller, which
// ends the process as its signal requires.

namespace report {

// A report about a unit: "%d" takes `unit`, "%s" its `path`.
struct unit_arguments {
  int unit;
  const char* path;
};

// A signal's report: "%s" takes `text` (SIGSEGV's description, else nullptr)
// and the traceback starts at `context`, the interrupted routine's
// ucontext_t (nullptr: at the caller).
struct signal_arguments {
  const char* text = nullptr;
  const void* context = nullptr;
};

// A failed record operation: the report for `unit` and its file's `path`,
// with the system-error line when the outcome carries a system error, then
// the end of the process. Every message of the record layer is severe.
[[noreturn]] void report_failure(int unit, const char* path, records::outcome failure);

// The same for a unit's own file: its path as the unit keeps it.
[[noreturn]] void report_record_failure(int unit, records::outcome failure);

// The same for a failed open, which first leaves the unit unconnected; its
// path stays for the report.
[[noreturn]] void report_open_failure(int unit, records::outcome failure);

// A report of a severe message, then the end-of-run closing and the exit with
// the message number.
[[noreturn]] void report_severe(base::message name, const unit_arguments& arguments);
[[noreturn]] void report_severe(base::message name, const signal_arguments& arguments);

// A report of an error-severity message; returns.
void report_error(base::message name, const signal_arguments& arguments);

// The end-of-run closing, at most once per process: closes every unit; a
// refused close is reported as 28, which ends the process.
void close_at_exit();

// The end of the process with `status`: the end-of-run closing (where a
// refused close ends it with its report and 28 instead), then _exit, which
// is safe in a signal handler and has nothing to flush (every record is
// written when stored). Every ending but the abort of a signal goes through
// here.
[[noreturn]] void end_run(int status);

// A failure outside the record layer, as one line on standard error,
// "resample_lines: <what>: <the system's text for system_error>", then the
// end of the process with `status`.
[[noreturn]] void end_with_notice(std::string_view what, int system_error, int status);

// The normal end: silent, closes every unit, exit status 0.
[[noreturn]] void stop_run();

// Text for the user on standard error, as it stands: one write (more only
// after a partial write); lost when standard error is closed or full.
void write_standard_error(std::string_view text);

}  // namespace report
