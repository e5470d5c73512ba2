// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "command/command_line.h"

// What main does with the command line, one step each. Every ending goes
// through report::end_run.

namespace command {

// A usage error: its line on standard error, then status 3. Nothing is
// opened or entered.
[[noreturn]] void refuse(const command_line& line);

// Enters the command line's directory, if it names one, before anything
// else: the run, the check and every path in a report are then relative to
// it. A directory that cannot be entered ends the process with status 5 and
// one line on standard error, before any file is opened:
//   resample_lines: cannot change to directory 'data/k7': No such file or directory
void enter_directory(const command_line& line);

// --help and --version: the text on standard output, then status 0. A text
// that cannot be written all ends with a notice and status 4, also when
// the reader of standard output has gone (EPIPE, not SIGPIPE):
//   resample_lines: cannot write the help text: No space left on device
[[noreturn]] void print_help();
[[noreturn]] void print_version();

// Before the run or the check opens a file: the standard descriptors
// reserved. (The signal handlers are in place before anything else.)
void prepare_to_read();

}  // namespace command
