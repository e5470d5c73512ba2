// SPDX-License-Identifier: Apache-2.0
// The built program's --check, --points, --help and --version: what they
// print, their status, and that they leave every file as it was.

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/input_file.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using test_support::input_file;
using test_support::input_file_name;
using test_support::output_file_name;
using test_support::run_result;

// Eleven blocks of `rows` rows each, x = block, y = row, z = 10 * row.
input_file plain_file(int rows = 3) {
  input_file file("TITLE = \"check\"", "VARIABLES = \"X\" \"Y\" \"Z\"");
  for (int b = 1; b <= 11; ++b) {
    file.block("ZONE T=\"line " + std::to_string(b) + "\"");
    for (int j = 1; j <= rows; ++j)
      file.row({double(b), double(j), 10.0 * j});
  }
  return file;
}

// Empty fields between separators are kept, but a separator at the end adds no empty part:
// "a\t\tb\t" gives "a", "" and "b". So a text ending in a newline yields exactly its lines, which
// the size checks below rely on, and an empty text yields no parts.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator))
    parts.push_back(part);
  return parts;
}

// The output's lines of one kind, split at tabs.
std::vector<std::vector<std::string>> lines_of(const std::string& out, const std::string& kind) {
  std::vector<std::vector<std::string>> found;
  for (const std::string& l : split(out, '\n')) {
    std::vector<std::string> fields = split(l, '\t');
    // A blank line splits into no fields at all, so the emptiness test must come before fields[0]
    // is read. The first field has to equal the kind in full, not just begin with it.
    if (!fields.empty() && fields[0] == kind) found.push_back(fields);
  }
  return found;
}

// Google Test builds a new fixture object for each test, so tests do not share dir_. The cases
// looped over inside one test do share it, and each overwrites the input file of the case before.
class CheckRun : public ::testing::Test {
 protected:
  // The program is told no file names: it runs inside dir_, where the tests put the input and look
  // for the output under fixed names.
  run_result run(const std::vector<std::string>& arguments) {
    test_support::run_options o = test_support::in_directory(dir_.path());
    o.arguments = arguments;
    return test_support::run_binary(test_support::resample_lines_binary(), o);
  }

  // Every file of the directory with its bytes.
  std::map<std::string, std::string> files() const {
    // Keyed by bare file name, so comparing two of these maps shows a file that was added, removed
    // or changed in content. A rewrite with the same bytes would not show.
    std::map<std::string, std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      all[entry.path().filename()] = test_support::read_file(entry.path());
    }
    return all;
  }

  test_support::temp_dir dir_;
};

TEST_F(CheckRun, CleanFilesAreSilentAndTouchNoFile) {
  const struct {
    std::function<std::string()> input;
    const char* why;
  } cases[] = {
      {[] { return test_support::example_file("extract_lines_forvelocity.dat"); },
       "the bundled example"},
      {[] { return plain_file().crlf().bytes(); }, "CR LF line ends"},
      {[] {
         input_file f = plain_file();
         for (auto& b : f.blocks) {
           // The values sit at the same z step of 10 as in the plain rows (3.5, 13.5, 23.5); only
           // the separators vary, including one before the first value and one after the last.
           b.rows[0] = test_support::input_row("1.5,2.5,3.5");
           b.rows[1] = test_support::input_row("1.5 , 2.5 , 13.5,");
           b.rows[2] = test_support::input_row("\t1.5\t2.5\t23.5\t");
         }
         return f.bytes();
       },
       "commas and tabs between values"},
      {[] {
         input_file f = plain_file();
         for (auto& b : f.blocks) {
           // Read as 1500, -0.25, 3.5 and then 1500, 0.25, 13.5. The third row stays the plain
           // one, so each block mixes the spellings.
           b.rows[0] = test_support::input_row("1.5E+3 -2.5e-1 3.5D0");
           b.rows[1] = test_support::input_row("+1.5d3 2.5Q-1 1.35E1");
         }
         return f.bytes();
       },
       "E, D and Q exponents"},
      {[] { return plain_file(999).bytes(); }, "blocks of 999 rows"},
      {[] {
         input_file f = plain_file();
         // The literal is broken before the "d" because a \x escape takes in every hexadecimal
         // digit that follows, and d is one. Joined up, it would no longer be the two bytes of the
         // character and then a letter.
         f.blocks[2].header =
             "ZONE T=\"Linie 3 \xe2\x80\x93 S\xc3\xbc"
             "d\", I=3";
         f.blocks[3].header = "ZONE T=\"\xc3\x89tang \xe2\x88\x92 2 km\"";
         return f.bytes();
       },
       "UTF-8 header text, an en dash and a minus sign among it"},
      {[] {
         input_file f = plain_file();
         f.blocks[2].header =
             "ZONE T=\"Linie 3 \x96 S\xfc"
             "d\"";
         // The text itself is 14 bytes and the blanks bring it to 94. Only blanks lie past byte
         // 80, so no note is expected, unlike the header of 85 letters in the next test.
         f.blocks[3].header = "ZONE T=\"\xc9tang\"" + std::string(80, ' ');
         return f.bytes();
       },
       "Latin-1 header text, a header with blanks past its 80 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    test_support::write_file(dir_ / input_file_name, c.input());
    // Taken after the input is written, so that any difference found later comes from the
    // program's run.
    const auto before = files();
    const run_result r = run({"--check"});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    // Without this count a run that printed nothing would also pass the two checks for empty lists
    // below.
    EXPECT_EQ(lines_of(r.out, "block").size(), 11u);
    EXPECT_TRUE(lines_of(r.out, "finding").empty()) << r.out;
    EXPECT_TRUE(lines_of(r.out, "note").empty()) << r.out;
    EXPECT_EQ(files(), before) << "no output file is created";
  }
}

// Each row builds an input with one fault and names the finding it must give.
struct finding_case {
  std::function<std::string()> input;
  // 2 where the input gives a finding, 0 where it gives notes alone, 24 where the run itself would
  // fail. A row that names a note can still expect 2, since the same input may give findings as
  // well.
  int status;
  // "-" where the line belongs to no single block.
  std::string block;  // of the finding
  std::string kind;   // of a finding (an error), or of a note where it begins "note:"
  // Only the start is compared, so the rest of the detail text can change without breaking the
  // row.
  std::string detail_start;
  const char* why;
};

TEST_F(CheckRun, EachFaultOfTheInputIsFoundAndNothingIsWritten) {
  const finding_case cases[] = {
      {[] {
         input_file f = plain_file();
         f.blocks[3].rows.insert(f.blocks[3].rows.begin() + 1, test_support::input_row("1;2;3"));
         return f.bytes();
       },
       2, "4", "note:row_ends_block", "1;2;3", "a semicolon-separated row ends its block"},
      {[] {
         // The same input as the case before, seen from its other end. Two file headers and three
         // blocks of four records make 14; block 4's header is 15, its first row 16 and the
         // inserted row 17. The blocks after it move along by one, so the rows of the last one,
         // starting with 11 1 10, come after the eleventh block.
         input_file f = plain_file();
         f.blocks[3].rows.insert(f.blocks[3].rows.begin() + 1, test_support::input_row("1;2;3"));
         return f.bytes();
       },
       2, "-", "unread_rows",
       "11 1 10: a row after the eleventh block, never read; the blocks may "
       "have shifted at record 17",
       "and the blocks after it shift: a row is never read"},
      {[] {
         // 1e999 is beyond the largest double, so the row does not count as three numbers and ends
         // the block as a text row would.
         input_file f = plain_file();
         f.blocks[2].rows.insert(f.blocks[2].rows.begin() + 1,
                                 test_support::input_row("1 2 1e999"));
         return f.bytes();
       },
       2, "3", "note:row_ends_block", "1 2 1e999", "a number out of range"},
      {[] {
         // Adds 999 rows to the three already there, which makes 1002, two more than are read into
         // one block.
         input_file f = plain_file();
         for (int j = 4; j <= 1002; ++j)
           f.blocks[10].rows.push_back(test_support::point{1, 2, 3});
         return f.bytes();
       },
       2, "11", "row_limit", "1000 rows read", "a block of more than 1000 rows is split"},
      {[] {
         // Keeps only the first row; a z step needs the difference between two.
         input_file f = plain_file();
         f.blocks[4].rows.erase(f.blocks[4].rows.begin() + 1, f.blocks[4].rows.end());
         return f.bytes();
       },
       2, "5", "short_block", "1 row", "one row: no z step"},
      {[] {
         input_file f = plain_file();
         f.blocks[6].rows.clear();
         return f.bytes();
       },
       2, "7", "short_block", "0 rows", "no rows"},
      {[] {
         // Eleven digits, the point and nine decimals need 21 characters, one more than the
         // field's 20.
         input_file f = plain_file();
         f.blocks[1].rows[0] = test_support::point{12345678901.0, 1, 10};
         return f.bytes();
       },
       2, "2", "field_overflow", "x 12345678901 does not fit", "x too wide for F20.9"},
      {[] {
         // The first z is 10, so the step is 2000000000 - 10 = 1999999990. Its ten digits, the
         // point and ten decimals need 21 characters, although the test is about the difference
         // and not about z itself.
         input_file f = plain_file();
         f.blocks[7].rows[1] = test_support::point{8, 2, 2e9};
         return f.bytes();
       },
       2, "8", "field_overflow", "zstep 1999999990 does not fit", "z2 - z1 too wide for F20.10"},
      {[] {
         // The two-byte character takes bytes 80 and 81, so a cut after byte 80 keeps only its
         // first half. 79 + 2 + 9 bytes make the 90 of the message.
         input_file f = plain_file();
         f.blocks[0].header = std::string(79, 'h') + "\xc3\xa9 and more";
         return f.bytes();
       },
       2, "1", "long_header", "90 bytes, cut at 80 bytes, inside a UTF-8 character",
       "a header cut in the middle of a character"},
      {[] {
         input_file f = plain_file();
         f.first_header = std::string(85, 't');
         return f.bytes();
       },
       0, "-", "note:long_header", "85 bytes, cut at 80 bytes", "a file header"},
      {[] { return plain_file().bytes() + "ZONE T=\"line 12\"\n1 2 3\n"; }, 2, "-", "unread_rows",
       "1 2 3", "a twelfth block is never read"},
      {[] { return plain_file().bytes() + "ZONE T=\"line 12\"\n"; }, 0, "-", "note:unread_text",
       "ZONE T=\"line 12\"", "a header alone after the eleventh block"},
      {[] {
         input_file f = plain_file();
         f.blocks.resize(9);
         return f.bytes();
       },
       24, "10", "missing_blocks", "the input ends before block 10 of 11",
       "fewer than eleven blocks: the run's own failure"},
  };
  for (const finding_case& c : cases) {
    SCOPED_TRACE(c.why);
    test_support::write_file(dir_ / input_file_name, c.input());
    const auto before = files();
    const run_result r = run({"--check"});
    EXPECT_EQ(r.exit_status, c.status) << r.out << r.err;
    EXPECT_EQ(files(), before) << "no file is created or changed";
    const bool note = c.kind.starts_with("note:");
    // Drops the five characters of "note:", which mark the row in this table and are not part of
    // what the program prints.
    const std::string kind = note ? c.kind.substr(5) : c.kind;
    const auto found = lines_of(r.out, note ? "note" : "finding");
    ASSERT_FALSE(found.empty()) << r.out;
    // One fault can give several lines, so it is enough that one of them matches in block, kind
    // and detail together.
    bool listed = false;
    for (const auto& f : found) {
      // Stops the test before the indexes below could run past a shorter line. The third field is
      // not compared.
      ASSERT_EQ(f.size(), 5u) << r.out;
      listed = listed || (f[1] == c.block && f[3] == kind && f[4].starts_with(c.detail_start));
    }
    EXPECT_TRUE(listed) << r.out;
    // With status 24 the run's own report goes to standard error; in the other cases nothing may
    // appear there.
    if (c.status != 24) {
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST_F(CheckRun, WhereTheRunWouldFailItsReportFollowsTheTable) {
  // The conversion's own report, for the same input, is the independent check.
  input_file f = plain_file();
  f.blocks.resize(9);
  test_support::write_file(dir_ / input_file_name, f.bytes());
  const run_result checked = run({"--check"});
  const run_result converted = run({});
  EXPECT_EQ(checked.exit_status, 24);
  EXPECT_EQ(converted.exit_status, 24);
  // Compares the reports up to the first newline only. Where there is no newline, find gives npos
  // and substr keeps the whole text.
  const auto message_line = [](const std::string& err) { return err.substr(0, err.find('\n')); };
  EXPECT_EQ(message_line(checked.err), message_line(converted.err));
  EXPECT_EQ(lines_of(checked.out, "block").size(), 9u) << "the blocks found up to the end";

  // Both files go: the input so that opening it fails, and the output so that the last check can
  // tell whether this run created one.
  std::filesystem::remove(dir_ / input_file_name);
  std::filesystem::remove(dir_ / output_file_name);
  const run_result missing = run({"--check"});
  EXPECT_EQ(missing.exit_status, 29);
  EXPECT_TRUE(
      missing.err.starts_with("forrtl: No such file or directory\n"
                              "forrtl: severe (29): file not found, unit 2, file "))
      << missing.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / output_file_name));
}

TEST_F(CheckRun, PointsAreTheValuesTheRunWrites) {
  input_file f = plain_file(4);
  // Block 3 keeps a single row, which the check reports with status 2 while the conversion still
  // ends with 0. The two programs' values can therefore be compared for a faulty block too.
  f.blocks[2].rows.erase(f.blocks[2].rows.begin() + 1, f.blocks[2].rows.end());
  f.blocks[5].rows[0] = test_support::point{0.1, -2.5e-7, 1e-310};  // a subnormal z
  test_support::write_file(dir_ / input_file_name, f.bytes());
  const run_result checked = run({"--check", "--points"});
  ASSERT_EQ(checked.exit_status, 2) << checked.out << checked.err;  // block 3's single row
  const run_result converted = run({});
  ASSERT_EQ(converted.exit_status, 0);
  const std::string output = test_support::read_file(dir_ / output_file_name);

  const auto points = lines_of(checked.out, "point");
  const auto blocks = lines_of(checked.out, "block");
  const auto summaries = split(converted.out, '\n');
  ASSERT_EQ(blocks.size(), 11u);
  ASSERT_EQ(summaries.size(), 11u);
  const auto records = split(output, '\n');
  for (int b = 1; b <= 11; ++b) {
    SCOPED_TRACE(b);
    // n from the summary: columns 20 to 25.
    const int n = std::stoi(summaries[b - 1].substr(19, 6));
    EXPECT_EQ(std::stoi(blocks[b - 1][3]), n);
    int listed = 0;
    const std::vector<std::string>* first = nullptr;
    // Counts the block's points and remembers the one numbered 1. The pointer stays valid because
    // points is not changed after this.
    for (const auto& p : points) {
      if (p[1] != std::to_string(b)) continue;
      ++listed;
      if (p[2] == "1") first = &p;
    }
    EXPECT_EQ(listed, n);
    ASSERT_NE(first, nullptr);
    // x1 and y1 of the block's first resampled record, F20.9, from snprintf.
    const std::string& resampled = records[2 + (b - 1) * 301 + 1];
    char expected[64];
    // Two fields of 20 characters make the 40 compared below. The numbers come from the table's
    // text, so that text must carry enough digits to give the same nine decimals.
    std::snprintf(expected, sizeof expected, "%20.9f%20.9f",
                  std::strtod((*first)[3].c_str(), nullptr),
                  std::strtod((*first)[4].c_str(), nullptr));
    EXPECT_EQ(resampled.substr(0, 40), expected);
  }
}

TEST_F(CheckRun, SubnormalPointsAndZAreShownAsTheRunReadsThem) {
  // The run reads these exactly and then works with subnormals flushed; the
  // table shows each value read, which a flushed print would show as 0 or -0.
  struct row {
    const char* text;
    const char* why;
  };
  const row rows[] = {
      {"5e-324", "the smallest subnormal"},
      {"-2.2250738585072009e-308", "the largest subnormal, negative"},
      {"1e-310", "a subnormal that is not a power of two"},
  };
  input_file f = plain_file(3);
  f.blocks[0].rows.clear();
  // The rows are built from text, not from doubles, so the file holds the numbers exactly as
  // spelled above. The second row holds the same three in another order, so each column gets two
  // different ones.
  f.blocks[0].rows.emplace_back(std::string(rows[0].text) + " " + rows[1].text + " " +
                                rows[2].text);
  f.blocks[0].rows.emplace_back(std::string(rows[2].text) + " " + rows[0].text + " " +
                                rows[1].text);
  test_support::write_file(dir_ / input_file_name, f.bytes());
  const run_result checked = run({"--check", "--points"});
  ASSERT_EQ(checked.exit_status, 0) << checked.out << checked.err;
  const auto points = lines_of(checked.out, "point");
  const auto blocks = lines_of(checked.out, "block");
  ASSERT_GE(points.size(), 2u);
  ASSERT_EQ(blocks.size(), 11u);
  // Shown text against the input's text, compared as bits.
  const auto expect_shown = [](const std::string& shown, const row& r) {
    SCOPED_TRACE(std::string(r.text) + ", " + r.why + ": shown " + shown);
    const double read = std::strtod(r.text, nullptr);
    const double back = std::strtod(shown.c_str(), nullptr);
    // Bits tell 0 from -0, which == would call equal, and show a difference in the last place.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(read));
  };
  const std::vector<std::string> first = {"1", "1"}, second = {"1", "2"};
  // Fields 1 and 2 are the block and the row number. Checking them first makes sure that the
  // values below are compared with the right input row.
  ASSERT_EQ(std::vector<std::string>(points[0].begin() + 1, points[0].begin() + 3), first);
  ASSERT_EQ(std::vector<std::string>(points[1].begin() + 1, points[1].begin() + 3), second);
  for (int k = 0; k < 3; ++k) {
    expect_shown(points[0][3 + k], rows[k]);
    // The second row was written in the order 2, 0, 1, and (k + 2) % 3 gives just that for k = 0,
    // 1, 2.
    expect_shown(points[1][3 + k], rows[(k + 2) % 3]);
  }
  expect_shown(blocks[0][4], rows[2]);  // first z
  expect_shown(blocks[0][5], rows[1]);  // last z
}

TEST_F(CheckRun, HelpAndVersionPrintAndOpenNothing) {
  const std::string existing = "an existing output file\n";
  // There is no input file in the directory, so these options must work without one, and the
  // existing output would show an overwrite.
  test_support::write_file(dir_ / output_file_name, existing);
  for (const char* help_option : {"--help", "-h"}) {
    const run_result help = run({help_option});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: resample_lines\n")) << help.out;
    EXPECT_NE(help.out.find("--strict"), std::string::npos);
  }
  const run_result version = run({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, "resample_lines " RESAMPLE_LINES_VERSION "\n");
  EXPECT_EQ(test_support::read_file(dir_ / output_file_name), existing);
}

TEST_F(CheckRun, HelpAndVersionThatCannotBeWrittenSaySoAndEndWithStatus4) {
  // Three ways for a write to standard output to fail: a device that reports no space left, a
  // descriptor 1 that is not open, and a pipe whose reading end is closed.
  enum class output { full, closed, reader_gone };
  struct row {
    const char* argument;
    output where;
    const char* err;
  };
  const row rows[] = {
      {"--help", output::full,
       "resample_lines: cannot write the help text: No space left on device\n"},
      {"--version", output::full,
       "resample_lines: cannot write the version: No space left on device\n"},
      {"--help", output::closed,
       "resample_lines: cannot write the help text: Bad file descriptor\n"},
      // Not a death by SIGPIPE: the text's failure has its own status.
      {"--version", output::reader_gone, "resample_lines: cannot write the version: Broken pipe\n"},
  };
  const std::string existing = "an existing output file\n";
  test_support::write_file(dir_ / output_file_name, existing);
  for (const row& r : rows) {
    SCOPED_TRACE(r.argument + std::to_string(static_cast<int>(r.where)));
    test_support::run_options o = test_support::in_directory(dir_.path());
    o.arguments = {r.argument};
    // -1 means that no pipe was made, which the close after the run tests for.
    int pipe_ends[2] = {-1, -1};
    switch (r.where) {
      case output::full: o.stdout_path = "/dev/full"; break;
      case output::closed: o.closed_descriptors = {1}; break;
      case output::reader_gone:
        ASSERT_EQ(pipe(pipe_ends), 0);
        // Closed before the program starts, so that no reader is left and its write fails at once
        // instead of filling the pipe.
        close(pipe_ends[0]);
        o.stdout_descriptor = pipe_ends[1];
        break;
    }
    const run_result result = test_support::run_binary(test_support::resample_lines_binary(), o);
    // The writing end has to stay open until the run is over, as it serves as the program's
    // standard output.
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    // Tells a normal exit from an end by a signal, which is what SIGPIPE would cause by default.
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 4);
    EXPECT_EQ(result.err, r.err);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{output_file_name, existing}}));
  }
}

}  // namespace
