// The built program's fixed-column records, end to end: header records
// copied as 80 columns, summary records of 65 and resampled records of 60,
// including fields too narrow for their values.
//
// Expected numbers come from printf ("%20.9f", "%20.10f") wherever the field
// rules and printf agree (values that fit and do not round to zero); the
// others are spelled out. Which z the summary's second value subtracts Z(1)
// from is open, so every block's rows 2 to n share one z.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using test_support::read_file;
using test_support::resample_lines_binary;
using test_support::run_binary;
using test_support::temp_dir;
using test_support::write_file;

constexpr char input_name[] = "extract_lines_forvelocity.dat";
constexpr char output_name[] = "extract_lines_forvelocitynew.dat";
constexpr int resampled_points = 300;

std::string printed(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Round-trip text: the program reads back exactly `value`.
std::string exact_text(double value) { return printed("%.17g", value); }

std::string header_field(std::string_view header) {
  std::string field(header.substr(0, 80));
  field.resize(80, ' ');
  return field;
}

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

std::string input_of(const std::vector<block>& blocks) {
  std::string input = first_header + "\n" + second_header + "\n";
  for (const block& b : blocks) {
    input += b.header + "\n";
    for (int row = 1; row <= b.rows; ++row) {
      input += exact_text(row == 1 ? b.x : 0.5) + " " + exact_text(row == 1 ? b.y : 0.5) + " " +
               exact_text(row == 1 ? b.z1 : b.z_rest) + "\n";
    }
  }
  return input;
}

// z of resampled record k as the program computes it: a rounded product,
// then a rounded sum.
double resampled_z(double z1, int k) {
  const double step = static_cast<double>(k - 1) * 0.2;
  return step + z1;
}

class FieldsEndToEnd : public ::testing::Test {
 protected:
  test_support::run_result run(const std::string& input) {
    write_file(dir_ / input_name, input);
    test_support::run_options options;
    options.directory = dir_.path();
    return run_binary(resample_lines_binary(), options);
  }
  std::string output() const { return read_file(dir_ / output_name); }

  temp_dir dir_;
};

TEST_F(FieldsEndToEnd, SmallInputGivesTheseRecordsByteForByte) {
  std::vector<block> blocks;
  blocks.push_back({"block one: x and y round to zero", -1e-12, -0.0, 100.0, 101.5, 3,
                    "         0.000000000", "         0.000000000"});
  for (int i = 2; i <= 11; ++i) {
    const double x = 1000.0 * i + 0.1234567891234;
    const double y = -7.25 * i;
    blocks.push_back({"block " + std::string(static_cast<std::size_t>(i), '#') + "\ttabbed",
                      x, y, 0.3 * i, 0.3 * i + 2.0, i, printed("%20.9f", x),
                      printed("%20.9f", y)});
  }

  const auto result = run(input_of(blocks));
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");

  std::string expected_out;
  std::string expected_file =
      header_field(first_header) + "\n" + header_field(second_header) + "\n";
  for (const block& b : blocks) {
    expected_out += " n, deltaz, zmin = " + printed("%6.0f", b.rows) +
                    printed("%20.10f", b.z_rest - b.z1) + printed("%20.10f", b.z_rest - b.z1) +
                    "\n";
    expected_file += header_field(b.header) + "\n";
    for (int k = 1; k <= resampled_points; ++k) {
      expected_file += b.x_field + b.y_field + printed("%20.9f", resampled_z(b.z1, k)) + "\n";
    }
  }
  EXPECT_EQ(result.out, expected_out);
  EXPECT_EQ(output(), expected_file);
}

TEST_F(FieldsEndToEnd, ValuesTooWideForTheirFieldsBecomeAsterisks) {
  std::vector<block> blocks;
  // x and y overflow F20.9; z starts just below 10^10 and overflows from the
  // second record on; both z differences are beyond -10^8 and overflow F20.10.
  blocks.push_back({"overflowing block", 1e10, -1e9, 9999999999.9, 2e9, 3, stars(20), stars(20)});
  for (int i = 2; i <= 11; ++i) {
    blocks.push_back({"plain block", 1.0, 2.0, 3.0, 3.5, 2, printed("%20.9f", 1.0),
                      printed("%20.9f", 2.0)});
  }

  const auto result = run(input_of(blocks));
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");

  const std::string summary_plain =
      " n, deltaz, zmin =      2        0.5000000000        0.5000000000\n";
  std::string expected_out = " n, deltaz, zmin =      3" + stars(40) + "\n";
  for (int i = 2; i <= 11; ++i) expected_out += summary_plain;
  EXPECT_EQ(result.out, expected_out);

  const std::string file = output();
  std::vector<std::string_view> records;
  for (std::size_t start = 0; start < file.size();) {
    const std::size_t end = file.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the file ends inside a record";
    records.emplace_back(file.data() + start, end - start);
    start = end + 1;
  }
  ASSERT_EQ(records.size(), 2u + 11u * (1u + resampled_points));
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
