#pragma once

#include "records/outcome.h"

// Failure reports on standard error, and the ends of the process.
//
// A report is one write: an optional system-error line ("forrtl: " and the
// system's text for the kept error code), the message line ("forrtl: severe
// (29): file not found, unit 2, file /path"), and for error and severe
// messages a traceback. A severe report closes every unit and exits with the
// message number as status.

namespace report {

// What the statement that made a record operation handles.
enum class handling { none, error, end_of_file, both };

// What becomes of the unit before a report.
enum class disposal {
  keep,        // as after any statement
  disconnect,  // after a failed open: unconnected, path kept for the report
};

// For an outcome other than done: returns it (error with its outcome number,
// or end of file) when the statement handles it, clearing the unit's system
// error code silently. Otherwise reports it, which for the severe messages
// of the record layer ends the process.
records::outcome report_record_failure(int unit, records::outcome failure,
                                       handling handled, disposal after);

// What a report's text is filled with. Record failures give the unit and its
// file; a signal report gives no argument or one text, and the machine
// context of the interrupted routine where its traceback starts.
struct report_arguments {
  bool has_unit = false;
  int unit = 0;
  const char* file = nullptr;   // "%s" for record failures
  const char* text = nullptr;   // "%s" for signal reports
  const void* context = nullptr;  // ucontext_t* of a signal, else nullptr
};

// Writes one report for message `number` and applies its severity's ending.
// Returns only for the plain, info, warning and error severities.
void report_failure(int number, const report_arguments& arguments);

// The end-of-run closing, at most once per process: closes every unit; a
// refused close is reported as 28, which ends the process.
void close_at_exit();

// The normal end: silent, closes every unit, exit status 0.
[[noreturn]] void stop_run();

}  // namespace report
