// SPDX-License-Identifier: Apache-2.0
#include "report/messages.h"

// A switch over the names, without a default label: a name without a row
// fails to compile, and a name with two rows is a duplicate case label.
#pragma GCC diagnostic error "-Wswitch"

namespace report {
namespace {

using base::message;

constexpr message_row severe(const char* text) { return {severity::severe, text}; }
constexpr message_row error(const char* text) { return {severity::error, text}; }

// The order and kind of placeholders matter to the reports: texts with "%d" need a report made
// with unit arguments, since a signal report carries unit 0. Rows used for record failures must
// stay severe, which report_failure asserts.
constexpr message_row row_of(message name) {
  switch (name) {
    case message::permission_denied:
      return severe("permission to access file denied, unit %d, file %s");
    case message::cannot_overwrite:
      return severe("cannot overwrite existing file, unit %d, file %s");
    case message::backspace_error: return severe("BACKSPACE error, unit %d, file %s");
    case message::end_of_file: return severe("end-of-file during read, unit %d, file %s");
    case message::close_error: return severe("CLOSE error, unit %d, file %s");
    case message::file_not_found: return severe("file not found, unit %d, file %s");
    case message::open_failure: return severe("open failure, unit %d, file %s");
    case message::write_error: return severe("error during write, unit %d, file %s");
    case message::read_error: return severe("error during read, unit %d, file %s");
    case message::no_memory: return severe("insufficient virtual memory");
    case message::no_such_device: return severe("no such device, unit %d, file %s");
    case message::bad_file_name: return severe("file name specification error, unit %d, file %s");
    case message::write_to_read_only: return severe("write to READONLY file, unit %d, file %s");
    case message::syntax_error: return severe("list-directed I/O syntax error, unit %d, file %s");
    case message::conversion_error: return severe("input conversion error, unit %d, file %s");
    // With error severity, handle_signal gets control back after the report and closes the units
    // before aborting; a severe row would exit with the message number instead.
    case message::floating_invalid: return error("floating invalid");
    // An error row too, but after its report handle_signal ends the run with the interrupted
    // status, as it does for SIGTERM, and does not abort.
    case message::interrupted: return error("process interrupted (SIGINT)");
    case message::integer_overflow: return severe("integer overflow");
    case message::integer_divide_by_zero: return severe("integer divide by zero");
    case message::floating_overflow: return error("floating overflow");
    case message::floating_divide_by_zero: return error("floating divide by zero");
    case message::floating_underflow: return error("floating underflow");
    case message::floating_point_exception: return error("floating point exception");
    case message::abort_trap: return error("Abort trap signal");
    case message::killed: return error("process killed (SIGTERM)");
    case message::quit: return error("process quit (SIGQUIT)");
    case message::no_memory_for_file_buffer:
      return severe("cannot allocate memory for the file buffer - out of memory, unit %d, file %s");
    case message::cannot_stat: return severe("cannot stat file, unit %d, file %s");
    // Chosen for a SIGFPE, by its signal code or the bound-range trap number; the other
    // out-of-bounds row comes from a SIGSEGV whose instruction starts with the bound-check opcode.
    case message::subscript_trap: return severe("array index out of bounds (SIGTRAP)");
    case message::floating_inexact: return error("floating inexact");
    case message::index_out_of_bounds: return severe("array index out of bounds");
    case message::illegal_instruction: return severe("Program Exception - illegal instruction");
    // Here "%s" takes the handler's description, not a path, giving "SIGSEGV, segmentation fault
    // occurred".
    case message::segmentation_fault: return severe("SIGSEGV, %s");
  }
  // Reached only by a value outside the enumerators, such as a cast integer. With assertions off,
  // write_report then prints just "forrtl: " and a line feed.
  return {severity::plain, nullptr};
}

}  // namespace

// Does no allocation and returns pointers to string literals, so the signal handler can call it
// and the text stays valid for the whole run.
message_row find_message(message name) { return row_of(name); }

}  // namespace report
