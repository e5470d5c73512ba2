// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz_check.h"

// Writes `bytes` to this process's scratch file and returns its path. The
// file is removed when the process exits normally; a crash leaves it for a look.
inline const std::string& write_scratch_file(std::string_view bytes) {
  static const std::string path =
      scratch_directory() + "/resample-fuzz-" + std::to_string(getpid()) + ".dat";
  static const bool removed_at_exit = std::atexit([] { unlink(path.c_str()); }) == 0;
  fuzz_check(removed_at_exit, "scratch file removal registered");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  fuzz_check(fd >= 0, "scratch file opens");
  fuzz_check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
             "scratch file written");
  close(fd);
  return path;
}
