// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/input_file.h"
#include "support/run_shape.h"

namespace test_support {

// What a run writes, built with the C library's formatting (snprintf) as an
// oracle independent of the program's own field editing. It holds for values
// that fit their fields and do not round to -0; elsewhere a test spells the
// fields out.
struct expected_run {
  std::string output;   // the output file
  std::string summary;  // standard output
};

// A header's text as its 80-column field, and as a record with its line feed.
std::string header_field(std::string_view text);
std::string header_record(std::string_view text);

// `value` as a 20-column field with `decimals` digits after the point.
std::string fixed_field(double value, int decimals);

// z of resampled record k (from 1) as the run computes it: a rounded
// product, then a rounded sum.
double resampled_z(double z1, int k);

// The 300 records of a block whose first row is `first`; or with x and y
// given as their field texts.
std::string resampled_records(const point& first);
std::string resampled_records(std::string_view x_field, std::string_view y_field, double z1);

// A summary record, line feed included.
std::string summary_record(int n, double deltaz, double z_difference);

// The summary and output records of a block of at least two rows of numbers;
// or with x and y given as their field texts.
expected_run expected_block(const input_block& block);
expected_run expected_block(const input_block& block, std::string_view x_field,
                            std::string_view y_field);

// The whole run on a file of at least eleven such blocks.
expected_run expected_for(const input_file& input);

// The records of a file or of standard output, line feeds removed, and
// whatever follows the last line feed (nothing when the text ends with a
// whole record).
struct record_list {
  std::vector<std::string> records;
  std::string rest;
};
record_list split_records(std::string_view text);

// The first `count` records of `text`, line feeds included.
std::string first_records(const std::string& text, int count);

}  // namespace test_support
