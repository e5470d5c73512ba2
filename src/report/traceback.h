#pragma once

#include <cstddef>

// The traceback of a report: an 87-character header line, then one line per
// active frame from the innermost out, naming the image and the return
// address, with "Unknown" for routine, line and source:
//
//   Image              PC                Routine            Line        Source
//   resample_lines     000055D0C3A1B2C4  Unknown               Unknown  Unknown

namespace report {

// Appends the traceback to buffer[used, capacity) and returns the new used
// length; never writes past `capacity`. With a signal's machine context the
// frames start at the interrupted routine. Safe in a signal handler.
std::size_t append_traceback(char* buffer, std::size_t used, std::size_t capacity,
                             const void* signal_context);

}  // namespace report
