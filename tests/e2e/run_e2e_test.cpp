// The built program run on real files: what it writes, byte for byte.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using test_support::read_file;
using test_support::run_binary;
using test_support::run_result;
using test_support::temp_dir;
using test_support::write_file;

constexpr char input_name[] = "extract_lines_forvelocity.dat";
constexpr char output_name[] = "extract_lines_forvelocitynew.dat";

struct point {
  double x, y, z;
};

struct block {
  std::string header;
  std::vector<point> rows;
};

std::string header_record(const std::string& text) {
  std::string record = text.substr(0, 80);
  record.resize(80, ' ');
  return record + "\n";
}

std::string row_text(const point& p) {
  char text[128];
  std::snprintf(text, sizeof text, "%.17g %.17g %.17g\n", p.x, p.y, p.z);
  return text;
}

std::string input_text(const std::vector<block>& blocks) {
  std::string text = "TITLE = \"test\"\nVARIABLES = \"X\" \"Y\" \"Z\"\n";
  for (const block& b : blocks) {
    text += b.header + "\n";
    for (const point& p : b.rows) text += row_text(p);
  }
  return text;
}

// What the program must write, built with the C library's formatting as an
// independent oracle (valid for values that fit their fields and are not -0).
struct expected_run {
  std::string output;
  std::string summary;
};

std::string resampled_records(const point& first) {
  std::string records;
  for (int k = 1; k <= 300; ++k) {
    const double d = k - 1;
    const double step = d * 0.2;
    const double z = step + first.z;
    char text[128];
    std::snprintf(text, sizeof text, "%20.9f%20.9f%20.9f\n", first.x, first.y, z);
    records += text;
  }
  return records;
}

std::string summary_record(int n, double deltaz, double z_difference) {
  char text[128];
  std::snprintf(text, sizeof text, " n, deltaz, zmin = %6d%20.10f%20.10f\n", n, deltaz,
                z_difference);
  return text;
}

// Expected results of eleven well-formed blocks of at least two rows each.
expected_run expected_for(const std::vector<block>& blocks) {
  expected_run e;
  e.output = header_record("TITLE = \"test\"") + header_record("VARIABLES = \"X\" \"Y\" \"Z\"");
  for (int i = 0; i < 11; ++i) {
    const block& b = blocks[i];
    e.output += header_record(b.header);
    const int n = static_cast<int>(b.rows.size());
    e.summary += summary_record(n, b.rows[n - 1].z - b.rows[0].z, b.rows[1].z - b.rows[0].z);
    e.output += resampled_records(b.rows[0]);
  }
  return e;
}

std::vector<block> eleven_blocks(int rows_per_block) {
  std::vector<block> blocks;
  for (int i = 1; i <= 11; ++i) {
    block b{"ZONE T=\"line " + std::to_string(i) + "\"", {}};
    for (int j = 0; j < rows_per_block; ++j) {
      b.rows.push_back({512000.125 + i * 10 + j * 0.5, 4120000.25 - i * 7 - j * 0.25,
                        -1500.0 + i + j * 20.125});
    }
    blocks.push_back(b);
  }
  return blocks;
}

class RunTest : public ::testing::Test {
 protected:
  run_result run(const std::string& input) {
    write_file(dir_ / input_name, input);
    return run_binary(test_support::resample_lines_binary(), test_support::in_directory(dir_.path()));
  }
  std::string output() const { return read_file(dir_ / output_name); }
  std::string joined_path(const char* name) const {
    return std::filesystem::canonical(dir_.path()).string() + "/" + name;
  }

  temp_dir dir_;
};

TEST_F(RunTest, BundledExampleMatchesItsGoldenFiles) {
  const std::filesystem::path examples = std::filesystem::path(RESAMPLE_SOURCE_DIR) / "examples";
  const run_result r = run(read_file(examples / input_name));
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, read_file(examples / "expected" / "summary.txt"));
  EXPECT_EQ(output(), read_file(examples / "expected" / output_name));
}

TEST_F(RunTest, ElevenBlocksBecomeElevenLinesOf300Points) {
  const std::vector<block> blocks = eleven_blocks(25);
  const run_result r = run(input_text(blocks));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  const expected_run e = expected_for(blocks);
  EXPECT_EQ(r.out, e.summary);
  EXPECT_EQ(output(), e.output);
  EXPECT_EQ(std::count(e.output.begin(), e.output.end(), '\n'), 3313);
}

TEST_F(RunTest, ZStepsUpByOneFifthFromTheFirstPoint) {
  std::vector<block> blocks = eleven_blocks(3);
  blocks[0].rows[0] = {1.5, 2.5, 100.0};
  ASSERT_EQ(run(input_text(blocks)).exit_status, 0);
  const std::string out = output();
  const std::size_t first = 3 * 81;
  EXPECT_EQ(out.substr(first, 61),
            "         1.500000000         2.500000000       100.000000000\n");
  EXPECT_EQ(out.substr(first + 299 * 61, 61),
            "         1.500000000         2.500000000       159.800000000\n");
}

TEST_F(RunTest, ASubnormalFirstZCountsAsZero) {
  std::vector<block> blocks = eleven_blocks(3);
  blocks[0].rows[0].z = 4.9406564584124654e-324;
  const run_result r = run(input_text(blocks));
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out.substr(0, 25), " n, deltaz, zmin =      3") << "the subnormal is read as a number";
  const std::string out = output();
  EXPECT_EQ(out.substr(3 * 81 + 40, 21), "         0.000000000\n");
  EXPECT_EQ(out.substr(3 * 81 + 299 * 61 + 40, 21), "        59.800000000\n");
}

TEST_F(RunTest, HeaderFollowedByHeaderGivesAnEmptyBlock) {
  // The first block has no rows: it is resampled from the zeros the arrays
  // start with. The second has one row: its Z(2) is still zero.
  std::vector<block> blocks = eleven_blocks(4);
  blocks[0].rows.clear();
  blocks[1].rows.resize(1);
  const run_result r = run(input_text(blocks));
  EXPECT_EQ(r.exit_status, 0);
  const std::string first = summary_record(0, 0.0, 0.0);
  const std::string second = summary_record(1, 0.0, 0.0 - blocks[1].rows[0].z);
  EXPECT_EQ(r.out.substr(0, 132), first + second);
  const std::string out = output();
  EXPECT_EQ(out.substr(3 * 81, 61),
            "         0.000000000         0.000000000         0.000000000\n");
  EXPECT_EQ(out.substr(4 * 81 + 300 * 61, 300 * 61), resampled_records(blocks[1].rows[0]));
}

TEST_F(RunTest, ABlockLongerThan500RowsIsLikeAnyOther) {
  std::vector<block> blocks = eleven_blocks(2);
  blocks[4].rows.clear();
  for (int j = 0; j < 700; ++j) blocks[4].rows.push_back({1.0 * j, 2.0 * j, 3.0 * j});
  const run_result r = run(input_text(blocks));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, expected_for(blocks).summary);
  EXPECT_EQ(output(), expected_for(blocks).output);
}

TEST_F(RunTest, AThousandRowsEndABlockAndTheLastIsReadAgainAsHeader) {
  std::vector<block> blocks = eleven_blocks(2);
  blocks[0].rows.clear();
  for (int j = 1; j <= 1003; ++j) blocks[0].rows.push_back({1.0 * j, 2.0 * j, 3.0 * j});
  const run_result r = run(input_text(blocks));
  EXPECT_EQ(r.exit_status, 0);
  // Block 1 stops at 1000 rows; row 1000 is block 2's header, rows 1001 to
  // 1003 its rows; every block after that shifts by one.
  EXPECT_EQ(r.out.substr(0, 66), summary_record(1000, 2997.0, 3.0));
  EXPECT_EQ(r.out.substr(66, 66), summary_record(3, 6.0, 3.0));
  const std::string row_1000 = row_text(blocks[0].rows[999]);
  EXPECT_EQ(output().substr(2 * 81 + 81 + 300 * 61, 81),
            header_record(row_1000.substr(0, row_1000.size() - 1)));
}

TEST_F(RunTest, FewerThanElevenBlocksEndWithEndOfFileAtTheMissingHeader) {
  std::vector<block> blocks = eleven_blocks(3);
  blocks.resize(4);
  const run_result r = run(input_text(blocks));
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 24);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "forrtl: severe (24): end-of-file during read, unit 2, file " +
                joined_path(input_name) + "\n");
  // Every block read so far is complete in both destinations.
  const std::string out = output();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2 + 4 * 301);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4);
}

TEST_F(RunTest, InputEndingRightAfterTheEleventhBlocksRowsEndsNormally) {
  const std::vector<block> blocks = eleven_blocks(2);
  std::string input = input_text(blocks);
  input.pop_back();  // not even a final line feed
  const run_result r = run(input);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(output(), expected_for(blocks).output);
}

TEST_F(RunTest, BlocksAfterTheEleventhAreNeverRead) {
  std::vector<block> blocks = eleven_blocks(2);
  blocks.push_back({"ZONE T=\"line 12\"", {{1, 2, 3}}});
  const std::string input = input_text(blocks) + std::string("\0\xff binary tail", 14);
  const run_result r = run(input);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(output(), expected_for(blocks).output);
}

TEST_F(RunTest, MissingInputCreatesNoOutput) {
  const run_result r = run_binary(test_support::resample_lines_binary(), test_support::in_directory(dir_.path()));
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 29);
  EXPECT_NE(r.err.find("forrtl: severe (29): file not found, unit 2, file " +
                       joined_path(input_name) + "\n"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / output_name));
}

TEST_F(RunTest, AnExistingOutputIsCutToTheRunsRecords) {
  write_file(dir_ / output_name, std::string(500000, 'x'));
  const std::vector<block> blocks = eleven_blocks(2);
  ASSERT_EQ(run(input_text(blocks)).exit_status, 0);
  EXPECT_EQ(output(), expected_for(blocks).output);
}

TEST_F(RunTest, StandardOutputOnAnExistingFileIsCutAfterTheFirstSummary) {
  // Opened without truncation, as "1<>file" does in a shell.
  const auto summary_file = dir_ / "summary.txt";
  write_file(summary_file, std::string(5000, 'o') + "\n");
  const int descriptor = open(summary_file.c_str(), O_RDWR);
  ASSERT_GE(descriptor, 0);
  const std::vector<block> blocks = eleven_blocks(2);
  write_file(dir_ / input_name, input_text(blocks));
  test_support::run_options options = test_support::in_directory(dir_.path());
  options.stdout_descriptor = descriptor;
  const run_result r = run_binary(test_support::resample_lines_binary(), options);
  close(descriptor);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(read_file(summary_file), expected_for(blocks).summary);
}

TEST_F(RunTest, HeadersAreCopiedAs80Columns) {
  std::vector<block> blocks = eleven_blocks(2);
  blocks[0].header = "";
  blocks[1].header = std::string(100, 'h') + "tail";
  blocks[2].header = "ZONE\tT=\"tabs\"\tstay";
  blocks[3].header = "ZONE T=\"crlf\"\r";
  const run_result r = run(input_text(blocks));
  EXPECT_EQ(r.exit_status, 0);
  const std::string out = output();
  const std::size_t block_size = 81 + 300 * 61;
  EXPECT_EQ(out.substr(2 * 81, 81), header_record(""));
  EXPECT_EQ(out.substr(2 * 81 + block_size, 81), header_record(std::string(80, 'h')));
  EXPECT_EQ(out.substr(2 * 81 + 2 * block_size, 81), header_record("ZONE\tT=\"tabs\"\tstay"));
  EXPECT_EQ(out.substr(2 * 81 + 3 * block_size, 81), header_record("ZONE T=\"crlf\""));
}

TEST_F(RunTest, MalformedInputEndsInASpecifiedOutcomeWithWholeRecords) {
  std::string random_bytes;
  std::uint32_t state = 12345;
  for (int i = 0; i < 300000; ++i) {
    state = state * 1664525u + 1013904223u;
    random_bytes += static_cast<char>(state >> 24);
  }
  std::string rows_without_line_feeds;
  for (int i = 0; i < 5000; ++i) rows_without_line_feeds += "1.5 2.5 3.5 ";
  struct row {
    std::string input;
    const char* why;
  };
  const row rows[] = {
      {random_bytes, "random binary bytes"},
      {std::string(100000, '\0'), "NUL bytes only"},
      {"h1\nh2\n" + std::string(3000000, 'x') + "\n1 2 3\n", "a gigantic line"},
      {"h1\nh2\nZONE\n1 2 3\n" + std::string(100000, '7') + "\nZONE\n", "a gigantic number"},
      {rows_without_line_feeds, "no line feed at all"},
      {"", "an empty file"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const run_result result = run(r.input);
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
    if (result.exit_status == 0) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.err.rfind("forrtl: severe (" + std::to_string(result.exit_status) + "): ", 0),
                0u)
          << result.err;
    }
    // Every record is a whole header (80 columns) or resampled record (60).
    const std::string out = output();
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::size_t length = end - start;
      ASSERT_TRUE(length == 80 || length == 60) << "record of " << length << " bytes";
    }
    EXPECT_EQ(start, out.size()) << "the file ends with a whole record";
  }
}

}  // namespace
