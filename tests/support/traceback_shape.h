// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace test_support {

inline constexpr std::string_view traceback_header =
    "Image              PC                Routine            Line        Source             \n";

// The frames a traceback shows: image column (blanks trimmed) and address.
struct traceback_frames {
  std::vector<std::string> images;
  std::vector<std::uint64_t> addresses;
};

// Checks that `text` is exactly a traceback: the header line, then at least
// one frame line in the fixed columns, and nothing else.
inline ::testing::AssertionResult parse_traceback(std::string_view text, traceback_frames& frames) {
  if (!text.starts_with(traceback_header)) {
    return ::testing::AssertionFailure() << "no traceback header in:\n" << text;
  }
  text.remove_prefix(traceback_header.size());
  // Image padded or cut to 17, PC in 16 upper-case hex digits, routine
  // padded to 17, line right-aligned in 10, source.
  static const std::regex frame_line("([^\n]{17})  ([0-9A-F]{16})  Unknown {15}Unknown  Unknown");
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      return ::testing::AssertionFailure() << "unterminated line: " << text;
    }
    const std::string line(text.substr(0, end));
    std::smatch match;
    if (!std::regex_match(line, match, frame_line)) {
      return ::testing::AssertionFailure() << "not a frame line: \"" << line << '"';
    }
    std::string image = match[1].str();
    image.erase(image.find_last_not_of(' ') + 1);
    frames.images.push_back(image);
    frames.addresses.push_back(std::stoull(match[2].str(), nullptr, 16));
    if (frames.addresses.back() == 0) {
      return ::testing::AssertionFailure() << "a frame at address 0: \"" << line << '"';
    }
    text.remove_prefix(end + 1);
  }
  if (frames.images.empty()) return ::testing::AssertionFailure() << "no frame line";
  return ::testing::AssertionSuccess();
}

// Splits a report into the lines before the traceback and the traceback.
inline std::string_view traceback_part(std::string_view report) {
  const std::size_t at = report.find(traceback_header);
  return at == std::string_view::npos ? std::string_view{} : report.substr(at);
}

inline std::string_view before_traceback(std::string_view report) {
  return report.substr(0, report.find(traceback_header));
}

}  // namespace test_support
