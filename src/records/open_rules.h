// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "records/unit.h"

// How open_unit opens a unit's file, internal to the record layer: the rules
// that forecast_open follows without opening anything, kept in one place so
// that the forecast cannot drift from the open.

namespace records {

// An output FIFO (unit 3) is opened for writing only and without waiting for
// a reader; every other file read-write, then read-only after a refusal.
inline bool is_fifo_output(int unit, const struct stat& status) {
  return unit == output_unit && S_ISFIFO(status.st_mode);
}
inline constexpr int fifo_output_flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;

// The errors after which the open is tried again read-only.
inline bool retried_read_only(int error_code) {
  return error_code == EACCES || error_code == EROFS || error_code == EPERM;
}

// A missing file is created under open_status::unknown, with this mode before
// the umask; that needs writing and searching its directory.
inline constexpr mode_t created_mode = 0666;
// The open never waits (O_NONBLOCK), for a device or for a FIFO that took
// the file's place after its type was looked at; the flag is cleared once
// the descriptor's type is known.
inline int open_flags(open_status status, bool read_only) {
  return (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK |
         (status == open_status::unknown ? O_CREAT : 0);
}

}  // namespace records
