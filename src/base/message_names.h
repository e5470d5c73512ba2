// SPDX-License-Identifier: Apache-2.0
#pragma once

// The names of every message the program can report. The value of each is
// its message number: the number shown in the report's "severe (29)" and,
// for a severe message, the exit status. report/messages.cpp gives each its
// severity and text, one row per name (checked when it compiles).

namespace base {

enum class message : int {
  permission_denied = 9,
  cannot_overwrite = 10,
  backspace_error = 23,
  end_of_file = 24,
  close_error = 28,
  file_not_found = 29,
  open_failure = 30,
  write_error = 38,
  read_error = 39,
  no_memory = 41,
  no_such_device = 42,
  bad_file_name = 43,
  write_to_read_only = 47,
  syntax_error = 59,
  conversion_error = 64,
  floating_invalid = 65,
  interrupted = 69,
  integer_overflow = 70,
  integer_divide_by_zero = 71,
  floating_overflow = 72,
  floating_divide_by_zero = 73,
  floating_underflow = 74,
  floating_point_exception = 75,
  abort_trap = 76,
  killed = 78,
  quit = 79,
  no_memory_for_file_buffer = 98,
  cannot_stat = 108,
  subscript_trap = 138,
  floating_inexact = 140,
  index_out_of_bounds = 154,
  illegal_instruction = 168,
  segmentation_fault = 174,
};

constexpr int number_of(message name) { return static_cast<int>(name); }

}  // namespace base
