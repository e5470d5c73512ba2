// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <signal.h>

// Reports interrupt, termination, quit, abort, illegal instruction, memory
// fault and arithmetic fault signals and ends the process as each requires.

namespace report {

// Installs handle_signal for SIGFPE, SIGILL, SIGSEGV, SIGABRT, SIGTERM,
// SIGQUIT and SIGINT; SIGINT and SIGQUIT stay ignored when they were ignored
// at start. The fault signals (SIGSEGV, SIGILL, SIGFPE) are handled on a
// static alternate stack, so that a stack overflow is reported too.
// SIGXFSZ is ignored, so that a write past the file-size limit
// fails as a write. Call once, before the run.
void install_signal_handlers();

void handle_signal(int signal_number, siginfo_t* info, void* context);

}  // namespace report
