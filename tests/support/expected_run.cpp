// SPDX-License-Identifier: Apache-2.0
#include "support/expected_run.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace test_support {

// Builds the text a run should produce from parsed input, working up from fields to records,
// blocks and the whole file. expected_for writes the two file headers and then joins the results
// of expected_block, which keeps output and summary text apart. Input that does not fit is
// reported as a test failure and gives an empty result. The last two functions go the other way
// and cut finished text into records.
std::string header_field(std::string_view text) {
  std::string field(text.substr(0, header_length));
  // Pads short text with blanks; longer text was already cut to header_length above.
  field.resize(header_length, ' ');
  return field;
}

std::string header_record(std::string_view text) { return header_field(text) + "\n"; }

std::string fixed_field(double value, int decimals) {
  // %f of the largest double has 309 digits before the point.
  char text[400];
  std::snprintf(text, sizeof text, "%20.*f", decimals, value);
  return text;
}

double resampled_z(double z1, int k) {
  // Record 1 has a step of 0 and so repeats z1; record 6 has 5 * 0.2 = 1 and lies one unit above
  // it.
  const double step = static_cast<double>(k - 1) * 0.2;
  return step + z1;
}

std::string resampled_records(const point& first) {
  return resampled_records(fixed_field(first.x, 9), fixed_field(first.y, 9), first.z);
}

std::string resampled_records(std::string_view x_field, std::string_view y_field, double z1) {
  std::string records;
  for (int k = 1; k <= resampled_points; ++k) {
    records += x_field;
    records += y_field;
    records += fixed_field(resampled_z(z1, k), 9);
    records += '\n';
  }
  return records;
}

std::string summary_record(int n, double deltaz, double z_difference) {
  char text[128];
  std::snprintf(text, sizeof text, " n, deltaz, zmin = %6d%20.10f%20.10f\n", n, deltaz,
                z_difference);
  return text;
}

namespace {

// The rows of `block` as numbers; false (with a failure) unless the block
// holds at least two rows, all of numbers.
bool numbers_of(const input_block& block, std::vector<point>& numbers) {
  for (const input_row& r : block.rows) {
    // ADD_FAILURE does not end the test, so the false return is what keeps callers from using a
    // partial list.
    if (!r.value) {
      ADD_FAILURE() << "block \"" << block.header << "\": the oracle needs rows of numbers";
      return false;
    }
    numbers.push_back(*r.value);
  }
  // The summary reads the second row, so one row is not enough.
  if (numbers.size() < 2) {
    ADD_FAILURE() << "block \"" << block.header << "\": the oracle needs two rows or more";
    return false;
  }
  return true;
}

}  // namespace

expected_run expected_block(const input_block& block) {
  std::vector<point> numbers;
  if (!numbers_of(block, numbers)) return {};
  // Both fields come from the first row, since x and y stay the same through the block and only z
  // advances.
  return expected_block(block, fixed_field(numbers[0].x, 9), fixed_field(numbers[0].y, 9));
}

expected_run expected_block(const input_block& block, std::string_view x_field,
                            std::string_view y_field) {
  std::vector<point> numbers;
  if (!numbers_of(block, numbers)) return {};
  const point& first = numbers.front();
  expected_run e;
  // With z values 1, 3 and 7 the record shows n = 3, deltaz = 6 (last minus first) and 2 (second
  // minus first).
  e.summary = summary_record(static_cast<int>(numbers.size()), numbers.back().z - first.z,
                             numbers[1].z - first.z);
  e.output = header_record(block.header) + resampled_records(x_field, y_field, first.z);
  return e;
}

expected_run expected_for(const input_file& input) {
  expected_run e;
  if (input.blocks.size() < static_cast<std::size_t>(block_count)) {
    ADD_FAILURE() << "the oracle needs eleven blocks, not " << input.blocks.size();
    return e;
  }
  e.output = header_record(input.first_header) + header_record(input.second_header);
  // Blocks beyond block_count add nothing to the expected text.
  for (int i = 0; i < block_count; ++i) {
    const expected_run block = expected_block(input.blocks[static_cast<std::size_t>(i)]);
    e.output += block.output;
    e.summary += block.summary;
  }
  return e;
}

record_list split_records(std::string_view text) {
  record_list list;
  std::size_t start = 0;
  // Only a line feed completes a record: "a\n\nb" gives the records "a" and "", and leaves "b" as
  // the rest.
  for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    list.records.emplace_back(text.substr(start, end - start));
  }
  list.rest = text.substr(start);
  return list;
}

std::string first_records(const std::string& text, int count) {
  std::size_t end = 0;
  // Each step moves end just past the next line feed: for "a\nb\nc\n" and a count of 2 it goes to
  // 2, then 4. The text must hold at least count line feeds, because npos + 1 wraps to 0.
  for (int i = 0; i < count; ++i)
    end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

}  // namespace test_support
