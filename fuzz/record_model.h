// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz_check.h"

// What the record layer must make of a file's bytes: the runs between line
// feeds, one carriage return dropped from the end of each, the final line a
// record even without its line feed.
inline std::vector<std::string> model_records(std::string_view bytes) {
  std::vector<std::string> records;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string record(bytes.substr(0, end));
    if (!record.empty() && record.back() == '\r') record.pop_back();
    records.push_back(record);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return records;
}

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
