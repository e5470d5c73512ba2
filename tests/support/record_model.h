// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the record layer must make of a file's bytes: the runs between line
// feeds, one carriage return dropped from the end of each, the final line a
// record even without its line feed. Free of any test framework: the fuzz
// targets hold the record layer and the run against it.

namespace test_support {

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

}  // namespace test_support
