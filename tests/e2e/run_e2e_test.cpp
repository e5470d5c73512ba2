// SPDX-License-Identifier: Apache-2.0
// The built program run on real files: what it writes, byte for byte.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/expected_run.h"
#include "support/input_file.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using test_support::block_count;
using test_support::expected_for;
using test_support::header_record;
using test_support::input_file;
using test_support::input_file_name;
using test_support::output_file_name;
using test_support::point;
using test_support::read_file;
using test_support::resampled_records;
using test_support::run_binary;
using test_support::run_result;
using test_support::summary_record;
using test_support::temp_dir;
using test_support::write_file;

// Coordinates follow from the block number i, counted from 1, and the row number j, counted from
// 0. Block 1, row 2 is X 512000.125 + 10 + 1 = 512011.125, Y 4120000.25 - 7 - 0.5 = 4119992.75 and
// Z -1500 + 1 + 40.25 = -1458.75. The constants are whole eighths, which a double holds exactly,
// so no rounding enters here. Tests change single blocks or rows of the result to build their
// cases.
input_file eleven_blocks(int rows_per_block) {
  input_file file("TITLE = \"test\"", "VARIABLES = \"X\" \"Y\" \"Z\"");
  for (int i = 1; i <= block_count; ++i) {
    file.block("ZONE T=\"line " + std::to_string(i) + "\"");
    for (int j = 0; j < rows_per_block; ++j) {
      file.row(
          {512000.125 + i * 10 + j * 0.5, 4120000.25 - i * 7 - j * 0.25, -1500.0 + i + j * 20.125});
    }
  }
  return file;
}

// GoogleTest builds a new fixture object for each test, so each test starts in its own temp_dir
// and files cannot leak from one test to another. Within one test the directory is shared by
// successive runs.
class RunTest : public ::testing::Test {
 protected:
  // The input must be on disk before the program starts, as it is looked up in the working
  // directory. Calling this again in one test replaces the input but leaves the previous output
  // file in place for the next run to deal with.
  run_result run(const std::string& input) {
    write_file(dir_ / input_file_name, input);
    return run_binary(test_support::resample_lines_binary(),
                      test_support::in_directory(dir_.path()));
  }
  std::string output() const { return read_file(dir_ / output_file_name); }
  // The program's messages name the input by its full path. Resolving symbolic links first keeps
  // the comparison valid where the temporary directory is reached through a link. canonical()
  // needs the directory to exist.
  std::string joined_path(const char* name) const {
    return std::filesystem::canonical(dir_.path()).string() + "/" + name;
  }

  temp_dir dir_;
};

// The expected text comes from stored files here, not from expected_for, so this test does not
// depend on the helper's own calculation.
TEST_F(RunTest, BundledExampleMatchesItsGoldenFiles) {
  const run_result r = run(test_support::example_file(input_file_name));
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, test_support::example_file("expected/summary.txt"));
  EXPECT_EQ(output(), test_support::example_file(std::string("expected/") + output_file_name));
}

TEST_F(RunTest, ElevenBlocksBecomeElevenLinesOf300Points) {
  const input_file input = eleven_blocks(25);
  const run_result r = run(input.bytes());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  const test_support::expected_run e = expected_for(input);
  EXPECT_EQ(r.out, e.summary);
  EXPECT_EQ(output(), e.output);
  // Two file headers plus eleven blocks of one header and 300 points: 2 + 11 * 301 = 3313. The
  // count is taken on the expected text, so it also checks the helper that the comparisons above
  // rely on.
  EXPECT_EQ(std::count(e.output.begin(), e.output.end(), '\n'), 3313);
}

TEST_F(RunTest, ZStepsUpByOneFifthFromTheFirstPoint) {
  input_file input = eleven_blocks(3);
  // Just the first row is changed: both points checked below carry its X and Y, and Z starts from
  // its value.
  input.blocks[0].rows[0] = point{1.5, 2.5, 100.0};
  ASSERT_EQ(run(input.bytes()).exit_status, 0);
  const std::string out = output();
  // Skips the two file headers and the first block's header, each 80 columns and a line feed. A
  // point is three 20-column numbers and a line feed, 61 bytes.
  const std::size_t first = 3 * 81;
  EXPECT_EQ(out.substr(first, 61),
            "         1.500000000         2.500000000       100.000000000\n");
  // The 300th point lies 299 steps above the first: 100 + 299 * 0.2 = 159.8.
  EXPECT_EQ(out.substr(first + 299 * 61, 61),
            "         1.500000000         2.500000000       159.800000000\n");
}

TEST_F(RunTest, ASubnormalFirstZCountsAsZero) {
  input_file input = eleven_blocks(3);
  // The smallest positive subnormal double.
  input.blocks[0].rows[0].value->z = 4.9406564584124654e-324;
  const run_result r = run(input.bytes());
  ASSERT_EQ(r.exit_status, 0);
  // The count of 3 shows that the row was accepted and did not end the block early.
  EXPECT_EQ(r.out.substr(0, 25), " n, deltaz, zmin =      3")
      << "the subnormal is read as a number";
  const std::string out = output();
  // Column 40 skips X and Y, leaving the 20 columns of Z and the line feed. The last point is then
  // 0 + 299 * 0.2 = 59.8.
  EXPECT_EQ(out.substr(3 * 81 + 40, 21), "         0.000000000\n");
  EXPECT_EQ(out.substr(3 * 81 + 299 * 61 + 40, 21), "        59.800000000\n");
}

TEST_F(RunTest, HeaderFollowedByHeaderGivesAnEmptyBlock) {
  // The first block has no rows: it is resampled from the zeros the arrays
  // start with. The second has one row: its Z(2) is still zero.
  input_file input = eleven_blocks(4);
  input.blocks[0].rows.clear();
  std::vector<test_support::input_row>& second_rows = input.blocks[1].rows;
  second_rows.erase(second_rows.begin() + 1, second_rows.end());
  // Copied out because both the expected summary and the expected points are built from it.
  const point second_row = *second_rows[0].value;
  const run_result r = run(input.bytes());
  EXPECT_EQ(r.exit_status, 0);
  const std::string first = summary_record(0, 0.0, 0.0);
  // The last argument is Z(2) - Z(1). Block 2 starts at Z = -1500 + 2 = -1498, so with Z(2) at
  // zero it is 1498. A summary record takes 66 bytes, hence 132 for the two.
  const std::string second = summary_record(1, 0.0, 0.0 - second_row.z);
  EXPECT_EQ(r.out.substr(0, 132), first + second);
  const std::string out = output();
  EXPECT_EQ(out.substr(3 * 81, 61),
            "         0.000000000         0.000000000         0.000000000\n");
  // Block 2's points follow four header records, two of the file and two of blocks, and the 300
  // points of block 1.
  EXPECT_EQ(out.substr(4 * 81 + 300 * 61, 300 * 61), resampled_records(second_row));
}

TEST_F(RunTest, ABlockLongerThan500RowsIsLikeAnyOther) {
  input_file input = eleven_blocks(2);
  input.blocks[4].rows.clear();
  for (int j = 0; j < 700; ++j)
    input.blocks[4].rows.push_back(point{1.0 * j, 2.0 * j, 3.0 * j});
  const run_result r = run(input.bytes());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, expected_for(input).summary);
  EXPECT_EQ(output(), expected_for(input).output);
}

TEST_F(RunTest, AThousandRowsEndABlockAndTheLastIsReadAgainAsHeader) {
  input_file input = eleven_blocks(2);
  input.blocks[0].rows.clear();
  // Z is 3 * j, so the summary numbers tell which rows went into which block.
  for (int j = 1; j <= 1003; ++j)
    input.blocks[0].rows.push_back(point{1.0 * j, 2.0 * j, 3.0 * j});
  const run_result r = run(input.bytes());
  EXPECT_EQ(r.exit_status, 0);
  // Block 1 stops at 1000 rows; row 1000 is block 2's header, rows 1001 to
  // 1003 its rows; every block after that shifts by one.
  EXPECT_EQ(r.out.substr(0, 66), summary_record(1000, 2997.0, 3.0));
  // Block 1 spans Z 3 to 3000, a range of 2997. Block 2 keeps rows 1001 to 1003, Z 3003 to 3009, a
  // range of 6. The step between rows is 3 in both.
  EXPECT_EQ(r.out.substr(66, 66), summary_record(3, 6.0, 3.0));
  // The offset passes the two file headers and the whole of block 1. Index 999 is row 1000, whose
  // text is expected as an ordinary header record.
  EXPECT_EQ(output().substr(2 * 81 + 81 + 300 * 61, 81),
            header_record(input.blocks[0].rows[999].text()));
}

TEST_F(RunTest, ABlockHeaderOfAnyLengthIsSteppedBackOver) {
  // A header of the buffer's capacity less one fills the buffer with its
  // line feed, so the line feed before it is only in the file: the step back
  // at the end of block 4 reads it from there.
  struct row {
    std::size_t length;
    const char* why;
  };
  // The edge lengths are 8192 * 2^k - 1, from 8191 for k = 0 to 131071 for k = 4. 8190 and 8192
  // lie on either side of the first edge, and 100000 falls between 65536 and 131072, away from any
  // edge.
  const row rows[] = {
      {8190, "below the first capacity"},  {8191, "the first capacity less one"},
      {8192, "the first capacity"},        {16383, "after one doubling"},
      {32767, "after two doublings"},      {65535, "after three doublings"},
      {100000, "inside a doubled buffer"}, {131071, "after four doublings"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.length) + ", " + r.why);
    input_file input = eleven_blocks(20);
    // Index 4 is block 5, whose header is the record that ends block 4 and must then be read
    // again. Resizing keeps the original text at the front and pads it with dots.
    std::string& header = input.blocks[4].header;
    header.resize(r.length, '.');
    const run_result result = run(input.bytes());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    const test_support::expected_run e = expected_for(input);
    EXPECT_EQ(result.out, e.summary);
    EXPECT_EQ(output(), e.output);
  }
}

TEST_F(RunTest, FewerThanElevenBlocksEndWithEndOfFileAtTheMissingHeader) {
  input_file input = eleven_blocks(3);
  input.blocks.resize(4);
  const run_result r = run(input.bytes());
  EXPECT_TRUE(r.exited);
  // The exit status repeats the number in the forrtl message.
  EXPECT_EQ(r.exit_status, 24);
  // Only the first line is compared, so further lines may follow it. Without a line feed, npos + 1
  // wraps to 0, the substring is empty and the comparison fails.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "forrtl: severe (24): end-of-file during read, unit 2, file " +
                joined_path(input_file_name) + "\n");
  // Every block read so far is complete in both destinations.
  const std::string out = output();
  // Two file headers and four blocks of 301 records, 1206 lines. Standard output has one summary
  // line for each block.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2 + 4 * 301);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4);
}

TEST_F(RunTest, InputEndingRightAfterTheEleventhBlocksRowsEndsNormally) {
  input_file input = eleven_blocks(2);
  // The last row now runs straight into the end of the file. That ends the block normally, as no
  // twelfth header is needed, unlike a missing header before block 11.
  input.without_final_line_feed();
  const run_result r = run(input.bytes());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(output(), expected_for(input).output);
}

TEST_F(RunTest, BlocksAfterTheEleventhAreNeverRead) {
  input_file input = eleven_blocks(2);
  // The twelfth block ends in a NUL and a byte that is not text, so reading on would meet data
  // that is no row. The length 14 is given because the string would otherwise stop at its leading
  // NUL.
  input.block("ZONE T=\"line 12\"")
      .row({1, 2, 3})
      .record(std::string("\0\xff binary tail", 14))
      .without_final_line_feed();
  const run_result r = run(input.bytes());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(output(), expected_for(input).output);
}

TEST_F(RunTest, MissingInputCreatesNoOutput) {
  // Starts the program directly, since run() would create the input file.
  const run_result r =
      run_binary(test_support::resample_lines_binary(), test_support::in_directory(dir_.path()));
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 29);
  EXPECT_NE(r.err.find("forrtl: severe (29): file not found, unit 2, file " +
                       joined_path(input_file_name) + "\n"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / output_file_name));
}

TEST_F(RunTest, AnExistingOutputIsCutToTheRunsRecords) {
  // The run's own output is 2 * 81 + 11 * 18381 = 202353 bytes, so a file of 500000 would keep a
  // tail of x if it were not cut.
  write_file(dir_ / output_file_name, std::string(500000, 'x'));
  const input_file input = eleven_blocks(2);
  ASSERT_EQ(run(input.bytes()).exit_status, 0);
  EXPECT_EQ(output(), expected_for(input).output);
}

TEST_F(RunTest, StandardOutputOnAnExistingFileIsCutAfterTheFirstSummary) {
  // Opened without truncation, as "1<>file" does in a shell.
  const auto summary_file = dir_ / "summary.txt";
  // Longer than the eleven summary records of 66 bytes, 726 in all, so old text would remain
  // visible after them.
  write_file(summary_file, std::string(5000, 'o') + "\n");
  const int descriptor = open(summary_file.c_str(), O_RDWR);
  ASSERT_GE(descriptor, 0);
  const input_file input = eleven_blocks(2);
  write_file(dir_ / input_file_name, input.bytes());
  test_support::run_options options = test_support::in_directory(dir_.path());
  // The summary goes to this descriptor, so the check below reads the file and not the captured
  // output.
  options.stdout_descriptor = descriptor;
  const run_result r = run_binary(test_support::resample_lines_binary(), options);
  close(descriptor);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(read_file(summary_file), expected_for(input).summary);
}

// A shared summary log: every run, in each mode, appends to one file as
// "resample_lines ... >> all.txt" does, all at once. The log must end up with
// every line of every run, as each run writes alone.
TEST_F(RunTest, ManyRunsAppendingToOneFileLoseNoLine) {
  const input_file input = eleven_blocks(3);
  const char* const modes[] = {"--strict", "--check", "--verify"};
  constexpr int runs_per_mode = 60;
  const auto log = dir_ / "all.txt";
  // The log must exist before the children start, as they open it without O_CREAT.
  write_file(log, "");

  std::vector<std::string> expected_lines;
  // Adds each whole line as many times as there are runs of the mode. Copies of one line stand
  // together, which does not matter because both lists are sorted before they are compared.
  const auto add_lines = [&](const std::string& text, int times) {
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      for (int i = 0; i < times; ++i)
        expected_lines.push_back(text.substr(start, end - start));
  };
  std::vector<pid_t> children;
  for (const char* mode : modes) {
    // What one run of the mode writes alone, in a directory of its own.
    const auto alone = dir_ / (std::string("alone") + mode);
    std::filesystem::create_directory(alone);
    write_file(alone / input_file_name, input.bytes());
    test_support::run_options options = test_support::in_directory(alone);
    options.arguments = {mode};
    const run_result lone = run_binary(test_support::resample_lines_binary(), options);
    ASSERT_TRUE(lone.exit_status == 0 || lone.exit_status == 6) << mode << ": " << lone.err;
    add_lines(lone.out, runs_per_mode);
    for (int i = 0; i < runs_per_mode; ++i) {
      // mode + 2 skips the two dashes, giving names such as strict0. Each run has its own
      // directory, so the log is the one file they share.
      const auto each = dir_ / (std::string(mode + 2) + std::to_string(i));
      std::filesystem::create_directory(each);
      write_file(each / input_file_name, input.bytes());
      // Children are not waited for in this loop, so the runs overlap, including those of
      // different modes.
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // Each child opens the log itself. O_APPEND places every write at the current end of the
        // file, whatever the other runs have added meanwhile.
        const int out = open(log.c_str(), O_WRONLY | O_APPEND);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(120);
        const std::string program = test_support::resample_lines_binary().string();
        execl(program.c_str(), program.c_str(), "-C", each.c_str(), mode, nullptr);
        // Reached only if execl fails. _exit ends the child without running the test's destructors
        // or exit handlers, which would act on the parent's directory and report. Statuses 120 and
        // 121 fail the parent's check for 0 or 6.
        _exit(121);
      }
      children.push_back(child);
    }
  }
  // All children must have ended before the log is read, or lines still to be written would count
  // as lost.
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 6))
        << "status " << status;
  }
  std::vector<std::string> found;
  const std::string all = read_file(log);
  std::size_t start = 0;
  for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
    found.push_back(all.substr(start, end - start));
  // start is one past the last line feed, so it equals the size only when nothing follows that
  // line feed.
  EXPECT_EQ(start, all.size()) << "the log ends with a whole line";
  // The runs finish in no fixed order, so the lines are compared as sorted lists: a lost, doubled
  // or broken line still shows.
  std::sort(found.begin(), found.end());
  std::sort(expected_lines.begin(), expected_lines.end());
  EXPECT_EQ(found.size(), expected_lines.size());
  // Compared as a bool so that a mismatch does not print both long lists.
  EXPECT_TRUE(found == expected_lines);
}

TEST_F(RunTest, HeadersAreCopiedAs80Columns) {
  input_file input = eleven_blocks(2);
  // The four headers cover an empty one, one of 104 characters cut to 80, tabs kept as single
  // characters, and a carriage return that is dropped before the header is padded.
  input.blocks[0].header = "";
  input.blocks[1].header = std::string(100, 'h') + "tail";
  input.blocks[2].header = "ZONE\tT=\"tabs\"\tstay";
  input.blocks[3].header = "ZONE T=\"crlf\"\r";
  const run_result r = run(input.bytes());
  EXPECT_EQ(r.exit_status, 0);
  const std::string out = output();
  // One block header and 300 points, 81 + 18300 = 18381 bytes. Block 4's header therefore starts
  // at 162 + 3 * 18381 = 55305.
  const std::size_t block_size = 81 + 300 * 61;
  EXPECT_EQ(out.substr(2 * 81, 81), header_record(""));
  EXPECT_EQ(out.substr(2 * 81 + block_size, 81), header_record(std::string(80, 'h')));
  EXPECT_EQ(out.substr(2 * 81 + 2 * block_size, 81), header_record("ZONE\tT=\"tabs\"\tstay"));
  EXPECT_EQ(out.substr(2 * 81 + 3 * block_size, 81), header_record("ZONE T=\"crlf\""));
}

TEST_F(RunTest, MalformedInputEndsInASpecifiedOutcomeWithWholeRecords) {
  std::string random_bytes;
  // A fixed seed gives the same bytes on each run, so a failure can be repeated. The unsigned
  // arithmetic wraps at 2^32, and the top byte is taken because the low bits of such a generator
  // repeat after short periods.
  std::uint32_t state = 12345;
  for (int i = 0; i < 300000; ++i) {
    state = state * 1664525u + 1013904223u;
    random_bytes += static_cast<char>(state >> 24);
  }
  std::string rows_without_line_feeds;
  for (int i = 0; i < 5000; ++i)
    rows_without_line_feeds += "1.5 2.5 3.5 ";
  struct row {
    std::string input;
    const char* why;
  };
  const row rows[] = {
      {random_bytes, "random binary bytes"},
      {std::string(100000, '\0'), "NUL bytes only"},
      {input_file("h1", "h2").block(std::string(3000000, 'x')).row("1", "2", "3").bytes(),
       "a gigantic line"},
      {input_file("h1", "h2")
           .block("ZONE")
           .row("1", "2", "3")
           .record(std::string(100000, '7'))
           .block("ZONE")
           .bytes(),
       "a gigantic number"},
      {rows_without_line_feeds, "no line feed at all"},
      {"", "an empty file"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const run_result result = run(r.input);
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
    // Either outcome is accepted, but it must be consistent: success leaves the error stream
    // empty, and a failure starts with a message that carries the exit status. rfind with position
    // 0 matches only at the start.
    if (result.exit_status == 0) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(
          result.err.rfind("forrtl: severe (" + std::to_string(result.exit_status) + "): ", 0), 0u)
          << result.err;
    }
    // Every record is a whole header (80 columns) or resampled record (60).
    const test_support::record_list out = test_support::split_records(output());
    for (const std::string& record : out.records) {
      ASSERT_TRUE(record.size() == test_support::header_length ||
                  record.size() == test_support::resampled_length)
          << "record of " << record.size() << " bytes";
    }
    // rest holds what follows the last line feed, so a record cut off midway by an error would
    // show here.
    EXPECT_EQ(out.rest.size(), 0u) << "the file ends with a whole record";
  }
}

}  // namespace
