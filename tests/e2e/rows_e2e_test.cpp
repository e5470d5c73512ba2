// SPDX-License-Identifier: Apache-2.0
// How the built program splits data rows into blocks: a block's rows end at
// the first record that does not read as a row, and that record becomes the
// next block's header.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expected_run.h"
#include "support/input_file.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using test_support::block_count;
using test_support::fixed_field;
using test_support::header_field;
using test_support::input_file;
using test_support::resampled_points;

// Row j of block b holds x = b + 0.5, y = j, z = 100 + j, as three 20-column
// fields, so the first resampled record of a block tells which rows were read
// into it.
auto rows(int block, int count) {
  // The closure captures block and count by value, so it stays valid after rows() has returned and
  // with() calls it.
  return [=](input_file& file) {
    // Counting starts at 1, so the first row of block 2 is 2.5, 1, 101: x names the block, while y
    // and z name the row.
    for (int j = 1; j <= count; ++j) {
      file.row(fixed_field(block + 0.5, 3), fixed_field(j, 3), fixed_field(100 + j, 3), "");
    }
  };
}

// Builds the record that repeats row 1 of the block, with nine decimals where the input has three.
// For block 3 it is 3.5, 1 and 101, without a line feed, because split_records has already taken
// the records apart.
std::string first_resampled(int block) {
  return fixed_field(block + 0.5, 9) + fixed_field(1, 9) + fixed_field(101, 9);
}

// Blocks "ZONE first" to "ZONE last", three rows each.
auto plain_blocks(int first, int last) {
  return [=](input_file& file) {
    // Both ends are included, so plain_blocks(3, 12) adds ten blocks. The header text must stay
    // the same as in plain_results, which check_run compares with the output.
    for (int b = first; b <= last; ++b)
      file.block("ZONE " + std::to_string(b)).with(rows(b, 3));
  };
}

// check_run expects exactly these two texts as the first two output records, so every scenario has
// to start from this file.
input_file with_file_headers() { return input_file("FILE HEADER ONE", "FILE HEADER TWO"); }

// What one block of the run must show: n is compared with the count in its summary, header with
// its header record in the output.
struct block_result {
  int n;
  std::string header;
  int first_row_block;  // the block whose row 1 the resampled records repeat
};

// One input and its expected outcome. The blocks list needs block_count entries, even where the
// input holds more or fewer headers than that.
struct scenario {
  const char* why;
  std::string input;
  std::vector<block_result> blocks;
};

// The counterpart of plain_blocks for the same range: three rows each, and every block resampled
// from its own row 1.
std::vector<block_result> plain_results(int first, int last) {
  std::vector<block_result> results;
  for (int b = first; b <= last; ++b)
    results.push_back({3, "ZONE " + std::to_string(b), b});
  return results;
}

// Joins the special blocks of a scenario to the plain ones after them. One block of six rows plus
// plain_results(3, 12) gives the eleven entries check_run asks for. The left operand is taken by
// value, so the caller's list stays as it was.
std::vector<block_result> operator+(std::vector<block_result> head,
                                    const std::vector<block_result>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Runs the program in a fresh directory and compares each block's count, header and first
// resampled record. A failed ASSERT leaves only this function, so the scenarios after it still
// run.
void check_run(const scenario& s) {
  SCOPED_TRACE(s.why);
  // The loop below indexes s.blocks up to block_count, so a list of another length has to stop
  // here.
  ASSERT_EQ(s.blocks.size(), static_cast<std::size_t>(block_count));
  test_support::temp_dir dir;
  test_support::write_file(dir / test_support::input_file_name, s.input);
  test_support::run_options options;
  options.directory = dir.path();
  const test_support::run_result result =
      test_support::run_binary(test_support::resample_lines_binary(), options);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");

  const test_support::record_list summary_list = test_support::split_records(result.out);
  EXPECT_EQ(summary_list.rest.size(), 0u) << "the last record ends in a line feed";
  const test_support::record_list output_list =
      test_support::split_records(test_support::read_file(dir / test_support::output_file_name));
  EXPECT_EQ(output_list.rest.size(), 0u) << "the last record ends in a line feed";
  const std::vector<std::string>& summaries = summary_list.records;
  const std::vector<std::string>& output = output_list.records;
  ASSERT_EQ(summaries.size(), static_cast<std::size_t>(block_count));
  // Two file headers, then one header and 300 points for each of the eleven blocks: 2 + 11 * 301 =
  // 3313 records. The fixed indexes below rely on this size.
  ASSERT_EQ(output.size(), 2u + block_count * (1u + resampled_points));
  EXPECT_EQ(output[0], header_field("FILE HEADER ONE"));
  EXPECT_EQ(output[1], header_field("FILE HEADER TWO"));
  for (int b = 0; b < block_count; ++b) {
    SCOPED_TRACE(::testing::Message() << "block " << b + 1);
    const block_result& expected = s.blocks[b];
    // The length is settled before the substr calls, which throw if they start past the end of a
    // shorter record.
    ASSERT_EQ(summaries[b].size(), test_support::summary_length);
    EXPECT_EQ(summaries[b].substr(0, 19), " n, deltaz, zmin = ");
    // The count is right-aligned in the six columns after the 19-character label; stoi skips the
    // blanks in front of it.
    EXPECT_EQ(std::stoi(summaries[b].substr(19, 6)), expected.n) << summaries[b];
    // Index of the block's header record: 2 for the first block, 2 + 301 = 303 for the second.
    const std::size_t header = 2 + static_cast<std::size_t>(b) * (1 + resampled_points);
    EXPECT_EQ(output[header], header_field(expected.header));
    // Shows where the block's rows began. When a header is swallowed as a row, the merged block
    // still starts with row 1 of block 1.
    EXPECT_EQ(output[header + 1], first_resampled(expected.first_row_block));
  }
}

TEST(RowsEndToEnd, BlocksEndAtTheFirstRecordThatIsNotARow) {
  // Where a header is taken as a row, the count is 3 rows, the header itself and 2 more rows, so
  // 6. Two zones then make one block, and the input goes on to ZONE 12 to still fill eleven. With
  // the bad token no zone is lost, so ZONE 12 is left over.
  const std::vector<scenario> scenarios = {
      {"eleven plain blocks", with_file_headers().with(plain_blocks(1, block_count)).bytes(),
       plain_results(1, block_count)},
      {"a header that begins with a slash reads as a row with nothing assigned",
       with_file_headers()
           .block("ZONE 1")
           .with(rows(1, 3))
           .block("/ ZONE 2 commented out")
           .with(rows(2, 2))
           .with(plain_blocks(3, 12))
           .bytes(),
       std::vector<block_result>{{6, "ZONE 1", 1}} + plain_results(3, 12)},
      {"a header that begins with three numbers is taken as a row",
       with_file_headers()
           .block("ZONE 1")
           .with(rows(1, 3))
           .block("7 8 9 ZONE 2")
           .with(rows(2, 2))
           .with(plain_blocks(3, 12))
           .bytes(),
       std::vector<block_result>{{6, "ZONE 1", 1}} + plain_results(3, 12)},
      {"headers that begin with T, F, I and N end the rows before them",
       with_file_headers()
           .block("TITLE = block one")
           .with(rows(1, 3))
           .block("F 2")
           .with(rows(2, 3))
           .block("Inlet 3")
           .with(rows(3, 3))
           .block("Name 4")
           .with(rows(4, 3))
           .block("T")
           .with(rows(5, 3))
           .block("'quoted' 6")
           .with(rows(6, 3))
           .with(plain_blocks(7, block_count))
           .bytes(),
       std::vector<block_result>{{3, "TITLE = block one", 1},
                                 {3, "F 2", 2},
                                 {3, "Inlet 3", 3},
                                 {3, "Name 4", 4},
                                 {3, "T", 5},
                                 {3, "'quoted' 6", 6}} +
           plain_results(7, block_count)},
      {"a bad token inside a block starts the next block; the last header is never read",
       with_file_headers()
           .block("ZONE 1")
           .with(rows(1, 2))
           .record("1.0 2.0 abc")
           .with(rows(2, 4))
           .with(plain_blocks(3, 12))
           .bytes(),
       std::vector<block_result>{{2, "ZONE 1", 1}, {4, "1.0 2.0 abc", 2}} +
           plain_results(3, block_count)},
      {"CR LF line ends", with_file_headers().with(plain_blocks(1, block_count)).crlf().bytes(),
       plain_results(1, block_count)},
      {"rows spread over several records",
       [] {
         input_file file = with_file_headers();
         // Each block again has three rows, now cut at different places, so the plain results must
         // come out unchanged.
         for (int b = 1; b <= block_count; ++b) {
           file.block("ZONE " + std::to_string(b));
           const std::string x = fixed_field(b + 0.5, 3);
           file.record(x).record("1.0 101.0");  // row 1: x, then y and z
           // Row 2 has x and y but still lacks z, so the reader passes over the empty and the
           // blank record until it finds 102.0.
           file.record(x + " 2.0,").record("").record("  ").record("102.0");
           // Row 3 is complete at 103.0; the rest of that record is dropped and does not become
           // the start of another row.
           file.record(x + ",").record("3.0,103.0 ignored rest");
         }
         return file.bytes();
       }(),
       plain_results(1, block_count)},
  };
  for (const scenario& s : scenarios)
    check_run(s);
}

}  // namespace
