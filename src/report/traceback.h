// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <span>

// The traceback of a report: an 87-character header line, then one line per
// active frame from the innermost out, naming the image (base name, padded or
// cut to 17) and the return address (16 upper-case hex digits), with
// "Unknown" for routine, line and source:
//
//   Image              PC                Routine            Line        Source
//   resample_lines     000055D0C3A1B2C4  Unknown               Unknown  Unknown
//
// When the walk of the stack faults, the lines made so far are followed by a
// line feed and "Stack trace terminated abnormally.". Nothing is ever written
// past the buffer's capacity: the line that would overflow is cut there and
// no line follows it.
//
// Everything here allocates nothing and may run in a signal handler, once
// prime_stack_walker has run (docs/HACKING.md, "Why the signal handler is
// safe", says why each call is).

namespace report {

// Appends the traceback to buffer[used, capacity) and returns the new used
// length (at most `capacity`). With a signal's machine context (ucontext_t*)
// the frames start at the interrupted routine, the handler's own frames left
// out; without one they start inside the reporting code.
std::size_t append_traceback(char* buffer, std::size_t used, std::size_t capacity,
                             const void* signal_context);

// Makes the stack walker's first walk, so that any one-time setup of the
// unwinder is done before a signal handler walks. Called by
// install_signal_handlers.
void prime_stack_walker();

// Reads the byte at `address`; false, with `byte` unchanged, when the read
// faults. Used to look at the instruction a fault stopped at.
bool read_byte_guarded(const void* address, unsigned char& byte);

// The parts of append_traceback, for tests.
namespace detail {

// A walker stores up to `max` return addresses from the innermost frame out
// and returns how many it stored (the signature of glibc's backtrace).
using stack_walker = int (*)(void** frames, int max);

// Runs `walker` with temporary handlers for SIGSEGV, SIGILL, SIGBUS and
// SIGFPE, restoring the previous ones after. A fault stops the walk: the
// addresses stored before it are kept and `terminated_abnormally` is set.
// Returns the number of frames collected.
std::size_t collect_frames(stack_walker walker, std::span<void*> frames,
                           bool& terminated_abnormally);

// Appends the header line, one line per frame and, when the walk faulted,
// the termination line; cut at `capacity`.
std::size_t append_frame_lines(char* buffer, std::size_t used, std::size_t capacity,
                               std::span<void* const> frames, bool terminated_abnormally);

}  // namespace detail
}  // namespace report
