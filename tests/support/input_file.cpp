// SPDX-License-Identifier: Apache-2.0
#include "support/input_file.h"

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace test_support {

// Builds an input file from a test's chained calls and turns it into bytes at the end. The chained
// calls only record what is wanted and hand back the same object. Rows go to the last block, so
// block() has to come first; without it a row is dropped and the test is marked failed. Formatting
// waits until bytes() walks the headers and blocks and asks each row for its text.
std::string input_row::text() const {
  if (!value) return record;
  // 17 significant digits read back as the same double.
  char text[128];
  std::snprintf(text, sizeof text, "%.17g %.17g %.17g", value->x, value->y, value->z);
  return text;
}

input_file& input_file::block(std::string header) {
  blocks.push_back({std::move(header), {}});
  return *this;
}

input_file& input_file::row(const point& numbers) {
  if (blocks.empty()) {
    ADD_FAILURE() << "a row before the first block header";
    return *this;
  }
  blocks.back().rows.emplace_back(numbers);
  return *this;
}

input_file& input_file::row(std::string_view x, std::string_view y, std::string_view z,
                            std::string_view separator) {
  // The joined text goes through record(), which also checks for a block, so "1.50" is written as
  // "1.50" and never reformatted.
  std::string text(x);
  text += separator;
  text += y;
  text += separator;
  text += z;
  return record(std::move(text));
}

input_file& input_file::record(std::string text) {
  if (blocks.empty()) {
    ADD_FAILURE() << "a record before the first block header";
    return *this;
  }
  blocks.back().rows.emplace_back(std::move(text));
  return *this;
}

input_file& input_file::without_final_line_feed() {
  final_line_feed = false;
  return *this;
}

input_file& input_file::crlf() {
  crlf_line_ends = true;
  return *this;
}

std::string input_file::bytes() const {
  const std::string_view line_end = crlf_line_ends ? "\r\n" : "\n";
  std::string text;
  const auto add = [&](std::string_view record) {
    text += record;
    text += line_end;
  };
  add(first_header);
  add(second_header);
  for (const input_block& b : blocks) {
    add(b.header);
    for (const input_row& r : b.rows)
      add(r.text());
  }
  // Under crlf both characters go, so no lone carriage return is left behind.
  if (!final_line_feed) text.resize(text.size() - line_end.size());
  return text;
}

std::string example_file(std::string_view relative) {
  return read_file(std::filesystem::path(RESAMPLE_SOURCE_DIR) / "examples" / relative);
}

}  // namespace test_support
