// SPDX-License-Identifier: Apache-2.0
// The built program's fixed-column records, end to end: header records
// copied as 80 columns, summary records of 65 and resampled records of 60,
// including fields too narrow for their values.
//
// Expected numbers come from printf ("%20.9f", "%20.10f") wherever the field
// rules and printf agree (values that fit and do not round to zero); the
// others are spelled out. Which z the summary's second value subtracts Z(1)
// from is open, so every block's rows 2 to n share one z.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expected_run.h"
#include "support/input_file.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using test_support::block_count;
using test_support::expected_block;
using test_support::file_headers;
using test_support::fixed_field;
using test_support::header_record;
using test_support::input_file;
using test_support::read_file;
using test_support::resample_lines_binary;
using test_support::resampled_points;
using test_support::run_binary;
using test_support::temp_dir;
using test_support::write_file;

std::string stars(std::size_t count) { return std::string(count, '*'); }

struct block {
  std::string header;
  double x, y, z1, z_rest;  // row 1, then rows 2 to n with z = z_rest
  int rows;
  std::string x_field, y_field;  // F20.9 texts of x and y
};

const std::string first_header = "first file header";
const std::string second_header =
    "second file header, longer than eighty columns " + std::string(40, '-');

// Rows 2 to n hold x = y = 0.5.
input_file input_of(const std::vector<block>& blocks) {
  input_file file(first_header, second_header);
  for (const block& b : blocks) {
    file.block(b.header);
    for (int row = 1; row <= b.rows; ++row) {
      file.row(row == 1 ? test_support::point{b.x, b.y, b.z1}
                        : test_support::point{0.5, 0.5, b.z_rest});
    }
  }
  return file;
}

class FieldsEndToEnd : public ::testing::Test {
 protected:
  test_support::run_result run(const input_file& input) {
    write_file(dir_ / test_support::input_file_name, input.bytes());
    test_support::run_options options;
    options.directory = dir_.path();
    return run_binary(resample_lines_binary(), options);
  }
  std::string output() const { return read_file(dir_ / test_support::output_file_name); }

  temp_dir dir_;
};

TEST_F(FieldsEndToEnd, SmallInputGivesTheseRecordsByteForByte) {
  std::vector<block> blocks;
  blocks.push_back({"block one: x and y round to zero", -1e-12, -0.0, 100.0, 101.5, 3,
                    "         0.000000000", "         0.000000000"});
  for (int i = 2; i <= block_count; ++i) {
    const double x = 1000.0 * i + 0.1234567891234;
    const double y = -7.25 * i;
    blocks.push_back({"block " + std::string(static_cast<std::size_t>(i), '#') + "\ttabbed", x, y,
                      0.3 * i, 0.3 * i + 2.0, i, fixed_field(x, 9), fixed_field(y, 9)});
  }

  const input_file input = input_of(blocks);
  const auto result = run(input);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");

  std::string expected_out;
  std::string expected_file = header_record(first_header) + header_record(second_header);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const test_support::expected_run e =
        expected_block(input.blocks[i], blocks[i].x_field, blocks[i].y_field);
    expected_out += e.summary;
    expected_file += e.output;
  }
  EXPECT_EQ(result.out, expected_out);
  EXPECT_EQ(output(), expected_file);
}

TEST_F(FieldsEndToEnd, ValuesTooWideForTheirFieldsBecomeAsterisks) {
  std::vector<block> blocks;
  // x and y overflow F20.9; z starts just below 10^10 and overflows from the
  // second record on; both z differences are beyond -10^8 and overflow F20.10.
  blocks.push_back({"overflowing block", 1e10, -1e9, 9999999999.9, 2e9, 3, stars(20), stars(20)});
  for (int i = 2; i <= block_count; ++i) {
    blocks.push_back(
        {"plain block", 1.0, 2.0, 3.0, 3.5, 2, fixed_field(1.0, 9), fixed_field(2.0, 9)});
  }

  const auto result = run(input_of(blocks));
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");

  const std::string summary_plain =
      " n, deltaz, zmin =      2        0.5000000000        0.5000000000\n";
  std::string expected_out = " n, deltaz, zmin =      3" + stars(40) + "\n";
  for (int i = 2; i <= block_count; ++i)
    expected_out += summary_plain;
  EXPECT_EQ(result.out, expected_out);

  const test_support::record_list split = test_support::split_records(output());
  ASSERT_EQ(split.rest.size(), 0u) << "the file ends inside a record";
  const std::vector<std::string>& records = split.records;
  ASSERT_EQ(records.size(),
            static_cast<std::size_t>(file_headers + block_count * (1 + resampled_points)));
  for (std::size_t i = 0; i < records.size(); ++i) {
    const bool header = i < 2 || (i - 2) % (1 + resampled_points) == 0;
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].size(), header ? 80u : 60u);
  }
  EXPECT_EQ(records[3], stars(40) + "9999999999.899999619");  // the double nearest 9999999999.9
  EXPECT_EQ(records[4], stars(60));
  EXPECT_EQ(records[2 + resampled_points], stars(60));
  EXPECT_EQ(records[4 + resampled_points],
            "         1.000000000         2.000000000         3.000000000");
}

}  // namespace
