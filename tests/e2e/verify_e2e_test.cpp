// SPDX-License-Identifier: Apache-2.0
// --verify over one table of outputs: the verify line, the status, the
// check's table before it, and the output file untouched in every case, its
// bytes and its modification time.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/input_file.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::input_file_name;
using test_support::output_file_name;
using test_support::run_result;

std::string example() { return test_support::example_file("extract_lines_forvelocity.dat"); }

// The run's own output of the example, made once by a run without options.
const std::string& converted() {
  static const std::string output = [] {
    test_support::temp_dir dir;
    test_support::write_file(dir / input_file_name, example());
    const run_result r = test_support::run_binary(test_support::resample_lines_binary(),
                                                  test_support::in_directory(dir.path()));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda has to
    // return a string.
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return test_support::read_file(dir / output_file_name);
  }();
  return output;
}

// The summaries the run prints for the example.
const std::string& summaries() {
  // Taken from standard output as it stands, so a file holding this string matches the run's
  // summaries byte for byte. The run is separate from the one in converted(), and is also made
  // once.
  static const std::string printed = [] {
    test_support::temp_dir dir;
    test_support::write_file(dir / input_file_name, example());
    const run_result r = test_support::run_binary(test_support::resample_lines_binary(),
                                                  test_support::in_directory(dir.path()));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.out;
  }();
  return printed;
}

// The converted output with byte `at` of record `record` (1 is the first)
// replaced by `byte`.
std::string with_byte(int record, std::size_t at, char byte) {
  // A copy, so the change stays out of the string that the other cases share.
  std::string text = converted();
  std::size_t start = 0;
  // Each pass steps over one line feed: record 1 starts at 0, record 2 at 81, after a title of 80
  // characters and its line feed. The record must exist, for past the last line feed find gives
  // npos, and npos + 1 wraps to 0, the start of the title.
  for (int r = 1; r < record; ++r)
    start = text.find('\n', start) + 1;
  // `at` counts from 0 while the verify line counts columns from 1: byte 19 of record 4 is
  // reported as column 20. `at` may also be the line feed itself, as byte 60 of a resampled record
  // is, which joins two records.
  text[start + at] = byte;
  return text;
}

// The converted output with `text` put before the line feed of record
// `record`.
std::string with_before_line_feed(int record, const std::string& text) {
  std::string out = converted();
  // Finds the line feed that ends the record, not the record's start: for record 1 that is byte
  // 80, so the inserted text begins at column 81, where the cases expect the difference.
  std::size_t feed = out.find('\n');
  for (int r = 1; r < record; ++r)
    feed = out.find('\n', feed + 1);
  return out.insert(feed, text);
}

// The example with a twelfth block, which the check finds as an error.
std::string with_error() { return example() + "ZONE T=\"line 12\"\n1 2 3\n"; }

std::vector<std::string> lines_of(const std::string& text) {
  // getline drops the line feeds, and a final line feed adds no empty element, so back() is the
  // last line printed. Text without a final line feed still yields its last line, and empty text
  // yields no lines, which callers must rule out before front() or back().
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    lines.push_back(l);
  return lines;
}

struct verify_case {
  // A function and not a string, so that the input is built when its case runs and not while the
  // table is set up.
  std::function<std::string()> input;
  // Makes the output's place in the directory.
  std::function<void(const fs::path&)> output;
  // The cases expect 0 for the same output, 2 for the same output with an error from the check, 6
  // for an output that differs or is absent, and 8 when either of those meets an error from the
  // check. The run's own failures keep their own status, here 10 and 24.
  int status;
  std::string verify_line;  // the last line of standard output; "" for none
  const char* why;
  bool as_user = false;  // run as an unprivileged user, for whom permissions bind
};

std::function<void(const fs::path&)> output_of(std::function<std::string()> bytes) {
  // `bytes` is captured by value because the returned function outlives the parameter. It is
  // called when the case sets up its directory.
  return [bytes](const fs::path& d) { test_support::write_file(d / output_file_name, bytes()); };
}

// The record and block numbers expected below fit two records ahead of the blocks and 301 records
// to a block, a header and 300 rows: 2 + 11 * 301 = 3313. Block 2 thus has its header at record
// 304 and its first row at 305.
TEST(Verify, SaysWhetherTheOutputIsWhatTheInputGivesAndTouchesNothing) {
  // A differs line gives record, block ("-" for a title), field, the expected text, the text
  // found, and the column. The texts are windows of up to 40 bytes that start 15 before the
  // difference, or at column 1 if that is nearer: column 51 shows columns 36 to 75, column 11
  // shows 1 to 40. A line feed ends a window, and a blank at the window's end is written \x20 so
  // that it can be seen.
  const verify_case cases[] = {
      {example, output_of(converted), 0, "verify\tsame\t3313", "the run's own output"},
      {with_error, output_of(converted), 2, "verify\tsame\t3313",
       "the same, while the check finds an error (a twelfth block)"},
      {example, output_of([] { return with_byte(1, 0, 't'); }), 6,
       "verify\tdiffers\t1\t-\ttitle\tTITLE = \"Velocity extraction lines, surv\t"
       "tITLE = \"Velocity extraction lines, surv\t1",
       "a title"},
      {example, output_of([] { return with_byte(1, 50, '8'); }), 6,
       "verify\tdiffers\t1\t-\ttitle\t survey block K7\"                      \\x20\t"
       " survey block K8\"                      \\x20\t51",
       "a title past column 40: the window around the difference"},
      {example, output_of([] { return with_before_line_feed(1, "\r"); }), 6,
       "verify\tdiffers\t1\t-\tline_end\t               \\n\t               \\r\\n\t81",
       "a carriage return in a title: line_end, and shown"},
      {example, output_of([] { return with_before_line_feed(3, "\r"); }), 6,
       "verify\tdiffers\t3\t1\tline_end\t               \\n\t               \\r\\n\t81",
       "a carriage return in a block header: line_end, as in a title"},
      {example, output_of([] { return with_before_line_feed(4, "  "); }), 6,
       "verify\tdiffers\t4\t1\tline_end\t-1829.887000000\\n\t-1829.887000000  \\n\t61",
       "trailing blanks after a resampled record"},
      {example, output_of([] { return with_byte(3, 79, '\n'); }), 6,
       "verify\tdiffers\t3\t1\theader\t                \\n\t               \\n\t80",
       "a header's last blank missing"},
      {example, output_of([] { return with_byte(3, 0, 'z'); }), 6,
       "verify\tdiffers\t3\t1\theader\tZONE T=\"line 1\", I=24, F=POINT         \\x20\t"
       "zONE T=\"line 1\", I=24, F=POINT         \\x20\t1",
       "a block header"},
      {example, output_of([] { return with_byte(4, 19, '8'); }), 6,
       "verify\tdiffers\t4\t1\tx\t510702.437000000   4118716.235000000   \\x20\t"
       "510702.437000008   4118716.235000000   \\x20\t20",
       "an x field"},
      {example, output_of([] { return with_byte(305, 25, '9'); }), 6,
       "verify\tdiffers\t305\t2\ty\t.940000000   4118175.058000000     -1319\t"
       ".940000000   4198175.058000000     -1319\t26",
       "a y field in block 2"},
      {example, output_of([] { return with_byte(3313, 59, '1'); }), 6,
       "verify\tdiffers\t3313\t11\tz\t -1592.077000000\\n\t -1592.077000001\\n\t60",
       "the last record's z field"},
      {example, output_of([] { return with_byte(4, 60, ' '); }), 6,
       "verify\tdiffers\t4\t1\tline_end\t-1829.887000000\\n\t"
       "-1829.887000000     510702.437000000   4\t61",
       "a blank where the line ends: the next record runs on"},
      {example, output_of([] { return with_byte(4, 10, '\t'); }), 6,
       "verify\tdiffers\t4\t1\tx\t    510702.437000000   4118716.235000000\t"
       "    510702\\t437000000   4118716.235000000\t11",
       "a tab, shown"},
      {example, output_of([] { return converted().substr(0, converted().size() - 61); }), 6,
       "verify\tshorter\t3313\t3312", "a record short"},
      {example, output_of([] { return converted() + "more\n"; }), 6, "verify\tlonger\t3313\t3314",
       "a record too many"},
      {example, output_of([] { return converted() + "tail without a line feed"; }), 6,
       "verify\tlonger\t3313\t3314", "bytes past the last record: one more record"},
      {example, [](const fs::path&) {}, 6, "verify\tmissing", "no output"},
      {with_error, [](const fs::path&) {}, 8, "verify\trefused",
       "no output, and the check finds errors: refused, which --strict would not mend"},
      {with_error, output_of([] { return with_byte(4, 19, '8'); }), 8,
       "verify\tdiffers\t4\t1\tx\t510702.437000000   4118716.235000000   \\x20\t"
       "510702.437000008   4118716.235000000   \\x20\t20",
       "an output that differs, and the check finds errors: refused (8)"},
      {example,
       [](const fs::path& d) { ASSERT_EQ(mkfifo((d / output_file_name).c_str(), 0644), 0); }, 6,
       "verify\tnot_a_file", "a FIFO, which is not read"},
      {example,
       [](const fs::path& d) { fs::create_symlink(input_file_name, d / output_file_name); }, 10, "",
       "a link to the input: the run's own failure"},
      {[] { return example().substr(0, example().find("ZONE T=\"line 10\"")); },
       output_of(converted), 24, "", "nine blocks: the run's own failure"},
      {example,
       [](const fs::path& d) {
         // The file has to be written before its permissions are cut down to reading, or a test
         // process without root's rights could not fill it.
         test_support::write_file(d / output_file_name, converted());
         fs::permissions(d / output_file_name, fs::perms::owner_read);
       },
       0, "verify\tsame\t3313", "a file the run could not write is verified all the same", true},
      {example,
       [](const fs::path& d) {
         // The user may read and search the directory but not write it.
         fs::permissions(d, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
       },
       6, "verify\tmissing",
       "a missing output in a directory the run could not create it in: missing, not 9", true},
  };
  std::optional<uid_t> user;
  // Root passes over permission checks, so the as_user cases need another user when the tests run
  // as root. Otherwise `user` stays empty and the current user serves, for whom permissions bind
  // already.
  if (geteuid() == 0) user = test_support::unprivileged_user();
  std::vector<std::string> skipped;
  for (const verify_case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.as_user && geteuid() == 0 && !user) {
      skipped.push_back(std::string(c.why) + ": no unprivileged user to run as");
      continue;
    }
    test_support::temp_dir dir;
    test_support::write_file(dir / input_file_name, c.input());
    if (c.as_user) {
      // The user must reach the directory and read the input (a case may
      // take the directory's write permission away).
      fs::permissions(dir.path(), fs::perms::all);
      fs::permissions(dir / input_file_name, fs::perms::others_read, fs::perm_options::add);
    }
    // Comes after the directory is opened to all, so that a case which takes write permission away
    // has the last word. An ASSERT that fails inside a case's function leaves that function alone,
    // not the test.
    c.output(dir.path());
    // Asked first because fs::permissions throws on a path that does not exist, and one as_user
    // case makes no output. Adding the read bit keeps the file closed to writing.
    if (c.as_user && fs::exists(dir / output_file_name))
      fs::permissions(dir / output_file_name, fs::perms::others_read, fs::perm_options::add);
    const fs::path output = dir / output_file_name;
    struct stat before {};
    // lstat looks at the name itself, so a link counts as an output of its own and is not followed
    // to the input.
    const bool exists = lstat(output.c_str(), &before) == 0;
    // Only a regular file is read: opening a FIFO for reading would block, as nothing writes to
    // it.
    const std::string bytes = exists && fs::is_regular_file(fs::symlink_status(output))
                                  ? test_support::read_file(output)
                                  : "";
    // A modification time in the past, which any write would move.
    if (exists && S_ISREG(before.st_mode)) {
      // Access time, then modification time, in seconds since the epoch. This has to follow every
      // write of the set-up, since a later write would set the time to now.
      const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, output.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    test_support::run_options o = test_support::in_directory(dir.path());
    o.arguments = {"--verify"};
    if (c.as_user) o.user = user;
    const run_result r = test_support::run_binary(test_support::resample_lines_binary(), o);
    EXPECT_EQ(r.exit_status, c.status) << r.out << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    // An ASSERT here, as front() and back() on an empty vector are undefined; a failure ends the
    // whole test, with the cases still to come.
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().starts_with("#block\t")) << "the check's table comes first";
    if (c.verify_line.empty()) {
      // The leading line feed restricts the search to the start of a line. The first line needs no
      // search, as it was just held to begin with "#block".
      EXPECT_FALSE(r.out.find("\nverify\t") != std::string::npos) << r.out;
      EXPECT_NE(r.err.find("severe (" + std::to_string(c.status) + ")"), std::string::npos)
          << r.err;
    } else {
      EXPECT_EQ(lines.back(), c.verify_line);
      // A stale or refused output is a result and not a failure, so standard error stays empty for
      // status 6 and 8 too.
      EXPECT_EQ(r.err, "");
    }

    struct stat after {};
    // Compares existence before and after, which catches an output created where there was none as
    // well as one removed.
    EXPECT_EQ(lstat(output.c_str(), &after) == 0, exists) << "nothing created or removed";
    if (exists && S_ISREG(before.st_mode)) {
      EXPECT_EQ(test_support::read_file(output), bytes);
      EXPECT_EQ(after.st_mtim.tv_sec, 1000000000) << "the output is not written";
      EXPECT_EQ(after.st_size, before.st_size);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      names.push_back(entry.path().filename());
    // The input, and the output if the case made one. A temporary file left behind would raise the
    // count even with the output unchanged.
    EXPECT_EQ(names.size(), exists ? 2u : 1u) << "no other file";
  }
  // Skipping after the loop lets the other cases run and report first. The message names the first
  // case left out, though more than one may have been.
  if (!skipped.empty()) GTEST_SKIP() << "not run: " << skipped.front();
}

// --verify --summaries over a table of kept summary files, with the output
// current or not: the summaries line after the verify line, the status, and
// the summary file untouched.
TEST(Verify, HoldsAKeptSummaryFileAgainstTheRunsSummaries) {
  // The example with block 1's second z changed: the same output, for it
  // takes the first row alone, but another last summary field (z2 - z1).
  const auto second_z_changed = [] {
    std::string text = example();
    const std::size_t at = text.find("-1810.929");
    // One digit changes and the length stays the same. With z1 at -1829.887, z2 - z1 goes from
    // 18.958 to 18.957, the two values in the expected summaries line. If the text were not found,
    // replace would throw.
    return text.replace(at, 9, "-1810.930");
  };
  struct summaries_case {
    std::function<std::string()> input;
    std::optional<std::string> output;   // none: no output file
    // No value and an empty string are different cases: the first gives "missing", the second an
    // existing file of no lines, "shorter" with 11 expected and 0 found.
    std::optional<std::string> summary;  // none: no summary file
    int status;
    std::string verify_line;
    std::string summaries_line;
    const char* why;
  };
  // One summary for each of the example's eleven blocks; the block added by with_error leaves the
  // count at 11.
  const std::string lines_11 = "summaries\tsame\t11";
  std::string stale = summaries();
  // Changes the first digit of block 1's last field, so 18.958 becomes 78.958 and the difference
  // falls at column 53, the start of the number, not at 58 as with a changed third decimal.
  stale[stale.find("18.958")] = '7';
  const summaries_case cases[] = {
      {example, converted(), summaries(), 0, "verify\tsame\t3313", lines_11, "both current"},
      {second_z_changed, converted(), summaries(), 6, "verify\tsame\t3313",
       "summaries\tdiffers\t1\t000       18.9570000000\\n\t000       18.9580000000\\n\t58",
       "the output current, the summary file stale: stale, with its own line"},
      {example, converted(), std::nullopt, 6, "verify\tsame\t3313", "summaries\tmissing",
       "no summary file"},
      {example, converted(), "", 6, "verify\tsame\t3313", "summaries\tshorter\t11\t0",
       "an empty summary file, as a refused --strict run leaves"},
      {example, converted(), summaries() + "\n", 6, "verify\tsame\t3313",
       "summaries\tlonger\t11\t12", "a line more"},
      {example, std::nullopt, summaries(), 6, "verify\tmissing", lines_11,
       "the summary file current, the output missing"},
      {with_error, converted(), summaries(), 2, "verify\tsame\t3313", lines_11,
       "both current, and the check finds errors"},
      {with_error, std::nullopt, "", 8, "verify\trefused", "summaries\tshorter\t11\t0",
       "a directory --strict refused: refused"},
      {with_error, converted(), stale, 8, "verify\tsame\t3313",
       "summaries\tdiffers\t1\t60000000       18.9580000000\\n\t60000000       "
       "78.9580000000\\n\t53",
       "a stale summary file, and the check finds errors: refused"},
  };
  for (const summaries_case& c : cases) {
    SCOPED_TRACE(c.why);
    test_support::temp_dir dir;
    test_support::write_file(dir / input_file_name, c.input());
    if (c.output) test_support::write_file(dir / output_file_name, *c.output);
    const fs::path summary = dir / "summary.txt";
    if (c.summary) {
      test_support::write_file(summary, *c.summary);
      // Set after the write, as in the test above, so that any later write shows in the
      // modification time.
      const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, summary.c_str(), times, 0), 0);
    }
    test_support::run_options o = test_support::in_directory(dir.path());
    // The name is relative and is resolved in the run's working directory, so it means the same
    // file as `summary`.
    o.arguments = {"--verify", "--summaries", "summary.txt"};
    const run_result r = test_support::run_binary(test_support::resample_lines_binary(), o);
    EXPECT_EQ(r.exit_status, c.status) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = lines_of(r.out);
    // Needed before the index below: size() is unsigned, and size() - 2 would wrap round with
    // fewer than two lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], c.verify_line);
    EXPECT_EQ(lines.back(), c.summaries_line);
    // Without a kept summary file the run must report it as missing and not make one.
    EXPECT_EQ(fs::exists(summary), c.summary.has_value()) << "nothing created";
    if (c.summary) {
      EXPECT_EQ(test_support::read_file(summary), *c.summary);
      struct stat after {};
      ASSERT_EQ(stat(summary.c_str(), &after), 0);
      EXPECT_EQ(after.st_mtim.tv_sec, 1000000000) << "the summary file is not written";
    }
  }
}

// A terabyte's hole after the run's output: longer at once, as nothing
// past its first byte is read (a processor-time limit ends a run that reads
// on).
TEST(Verify, AFileThatGoesOnIsLongerWithoutBeingReadToItsEnd) {
  test_support::temp_dir dir;
  test_support::write_file(dir / input_file_name, example());
  const fs::path output = dir / output_file_name;
  test_support::write_file(output, converted());
  // The shift is done in uintmax_t, as 1 << 40 would overflow an int.
  constexpr std::uintmax_t size = std::uintmax_t{1} << 40;
  // Growing the file adds zero bytes without writing them, so on a file system with sparse files
  // the terabyte takes almost no space.
  fs::resize_file(output, size);
  test_support::run_options o = test_support::in_directory(dir.path());
  o.arguments = {"--verify"};
  o.limits = {{RLIMIT_CPU, 10}};
  const run_result r = test_support::run_binary(test_support::resample_lines_binary(), o);
  // No signal means that the ten seconds of processor time did not run out; this is checked apart
  // from the status so that a run which reads on can be told from a wrong answer.
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 6) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_FALSE(lines.empty());
  // The hole has no line feed, yet its bytes count as one more record, 3314, just like a short
  // tail after the last record.
  EXPECT_EQ(lines.back(), "verify\tlonger\t3313\t3314");
  EXPECT_EQ(fs::file_size(output), size);
}

}  // namespace
