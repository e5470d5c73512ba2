// SPDX-License-Identifier: Apache-2.0
// The command line: options choose the action; -C or --directory names a
// directory; an unknown option, an argument that is not an option or a list
// that means nothing is an error with its line.

#include "command/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace command {
namespace {

// Holds only the action that parse chooses for a list of arguments. What parse keeps of a
// directory or a summary file, and the words of a usage error, are held by the tests below, so a
// new option usually needs a row in more than one table.
TEST(Parse, OptionsChooseAnActionAndAnythingElseBeginningWithADashIsAnError) {
  struct row {
    // The arguments in their order, without the program's name in front. An element may be a null
    // pointer, which one row passes and which still gives the plain conversion.
    std::vector<const char*> arguments;
    action expected;
    const char* why;
  };
  // Many accepted forms stand near a refused neighbour: "-Cd" is taken but "--directoryd" is not,
  // since the long form wants '=' or a separate argument. An option with a value takes the next
  // argument whatever it looks like, so {"-C", "--check"} converts in a directory called "--check"
  // and checks nothing. Repeating --check changes nothing, while a second directory is an error
  // even when it is the same one. The em dash and "check" are two literals because a \x escape
  // takes every hex digit after it, and 'c' is one.
  const std::vector<row> rows = {
      {{}, action::convert, "no arguments"},
      {{"--help"}, action::help, "--help alone"},
      {{"-h"}, action::help, "the short form of --help"},
      {{"--version"}, action::version, "--version alone"},
      {{"--check"}, action::check, "--check alone"},
      {{"--check", "--points"}, action::check_points, "--check --points"},
      {{"--points", "--check"}, action::check_points, "the two in the other order"},
      {{"--strict"}, action::strict, "--strict alone"},
      {{"--check", "--check"}, action::check, "an option given twice counts once"},
      {{"--check", "--points", "--points"}, action::check_points, "--points twice"},
      {{"--check", "x"}, action::usage_error, "the program takes no file names"},
      {{"x", "--help"}, action::usage_error, "also before an option"},
      {{"check"}, action::usage_error, "an option without its dashes"},
      {{"x", "y"}, action::usage_error, "arguments without a dash do not run the conversion"},
      {{""}, action::usage_error, "an empty argument is no option"},
      {{"\xE2\x80\x94"
        "check"},
       action::usage_error,
       "an em dash is not '-'"},
      {{nullptr}, action::convert, "a null argument"},
      {{"-C", "d"}, action::convert, "-C with its directory"},
      {{"-Cd"}, action::convert, "-C with its directory in the same argument"},
      {{"--directory", "d"}, action::convert, "--directory with its directory"},
      {{"--directory=d", "--strict"}, action::strict, "--directory= with another option"},
      {{"-C", "--check"}, action::convert, "the argument after -C is its directory"},
      {{"--directory", "--"}, action::convert, "also after --directory"},
      {{"--"}, action::convert, "-- alone ends the options"},
      {{"--check", "--"}, action::check, "-- after the options"},
      {{"--", "--check"}, action::usage_error, "after --, no argument is an option"},
      {{"--", "--"}, action::usage_error, "not even a second --"},
      {{"-"}, action::usage_error, "a dash alone is an option, and unknown"},
      {{"--points"}, action::usage_error, "--points without --check"},
      {{"--help", "--version"}, action::usage_error, "--help with another option"},
      {{"--strict", "--check"}, action::usage_error, "--strict with --check"},
      {{"--check", "--point"}, action::usage_error, "a typo of --points"},
      {{"--HELP"}, action::usage_error, "options are matched exactly"},
      {{"--help "}, action::usage_error, "a blank makes another option"},
      {{"--che"}, action::usage_error, "no abbreviations"},
      {{"--check=yes"}, action::usage_error, "options take no values"},
      {{"-check"}, action::usage_error, "one dash is not two"},
      {{"--directory"}, action::usage_error, "--directory without its directory"},
      {{"--directoryd"}, action::usage_error, "--directory takes its value after '=' or a blank"},
      {{"--check", "-C"}, action::usage_error, "-C without its directory"},
      {{"-C", "a", "-C", "a"}, action::usage_error, "two directories, even the same"},
      {{"--verify", "--summaries", "s.txt"}, action::verify, "--verify --summaries FILE"},
      {{"--summaries=s.txt", "--verify"}, action::verify, "--summaries=FILE, before --verify"},
      {{"--verify", "--summaries", "--check"}, action::verify, "the argument after is its file"},
      {{"--summaries", "s.txt"}, action::usage_error, "--summaries without --verify"},
      {{"--strict", "--summaries=s"}, action::usage_error, "--summaries with --strict"},
      {{"--verify", "--summaries"}, action::usage_error, "--summaries without its file"},
      {{"--verify", "--summaries=a", "--summaries=a"}, action::usage_error, "two summary files"},
      {{"--verify", "--summariess"}, action::usage_error, "--summaries matched exactly"},
  };
  for (const row& r : rows) {
    // The expectation below does not end the test when it fails, so several rows can fail in one
    // run; the trace tells which row each failure belongs to.
    SCOPED_TRACE(r.why);
    EXPECT_EQ(parse(r.arguments).what, r.expected);
  }
}

// Every way of giving a directory must yield the same bare text: "-Cdata/k7",
// "--directory=data/k7" and "--directory data/k7" all give "data/k7", with neither the option nor
// the '=' left in it.
TEST(Parse, TheDirectoryIsTheArgumentAsGiven) {
  struct row {
    std::vector<const char*> arguments;
    // Null and empty are different answers: "--directory=" gives "", a directory that was named,
    // while "--check" alone gives nullptr.
    const char* expected;  // nullptr: none
    const char* why;
  };
  // The last row has a well-formed -C before a misspelt option. The directory already read must
  // not survive the error, so the expected value is nullptr and not "d".
  const std::vector<row> rows = {
      {{"--check"}, nullptr, "none given"},
      {{"-C", "/data/k7"}, "/data/k7", "-C DIR"},
      {{"--directory=data/k7"}, "data/k7", "--directory=DIR"},
      {{"-Cdata/k7"}, "data/k7", "-CDIR"},
      {{"--directory", "data/k7"}, "data/k7", "--directory DIR"},
      {{"--directory", "-x", "--check"}, "-x", "--directory DIR beginning with '-'"},
      {{"-C-x"}, "-x", "-CDIR beginning with '-'"},
      {{"-C", "--"}, "--", "-C's directory is the next argument, -- too"},
      {{"--check", "-C", "-odd name"}, "-odd name", "a directory beginning with '-'"},
      {{"--directory="}, "", "an empty one is given, and cannot be entered"},
      {{"-C", "d", "--chek"}, nullptr, "none for a usage error: nothing is entered"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const command_line line = parse(r.arguments);
    // A null expectation is held against the pointer itself, so an empty string does not pass for
    // "none given".
    if (r.expected == nullptr) {
      EXPECT_EQ(line.directory, nullptr);
    } else {
      // ASSERT leaves the whole test at this row, so the rows after it are not tried; the text is
      // compared only once there is a pointer to read.
      ASSERT_NE(line.directory, nullptr);
      // Compares characters, not addresses: the expected text is a literal of its own, often only
      // the tail of the argument, as "-x" is of "-C-x".
      EXPECT_STREQ(line.directory, r.expected);
    }
  }
}

// Follows the same rules as the directory, with one more condition: without --verify the line is a
// usage error and no file is kept, even though "--summaries s" is complete in itself.
TEST(Parse, TheSummaryFileIsTheArgumentAsGivenAndOnlyWithVerify) {
  struct row {
    std::vector<const char*> arguments;
    const char* expected;  // nullptr: none
    const char* why;
  };
  // The second row with a file also has -C between --summaries and --verify, so the two values
  // must not be mixed up and --verify may come last.
  const std::vector<row> rows = {
      {{"--verify"}, nullptr, "none given"},
      {{"--verify", "--summaries", "k7/summary.txt"}, "k7/summary.txt", "--summaries FILE"},
      {{"--summaries=-odd", "-C", "d", "--verify"}, "-odd", "--summaries=FILE beginning with '-'"},
      {{"--verify", "--summaries="}, "", "an empty one, which is missing"},
      {{"--check", "--summaries", "s"}, nullptr, "none for a usage error"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const command_line line = parse(r.arguments);
    if (r.expected == nullptr) {
      EXPECT_EQ(line.summaries, nullptr);
    } else {
      ASSERT_NE(line.summaries, nullptr);
      EXPECT_STREQ(line.summaries, r.expected);
    }
  }
}

// When several things are wrong, one error is told. An unknown option comes before a clash, as in
// "--strict --chek", and a clash comes before a missing companion, as in "--strict --check
// --summaries=s".
TEST(Parse, AUsageErrorNamesWhatIsWrongFirst) {
  struct row {
    std::vector<const char*> arguments;
    // The leading "resample_lines: " is left out too; both ends are put on where the text is
    // compared.
    std::string expected;  // without " (see resample_lines --help)\n"
    const char* why;
  };
  // 72 bytes with its dashes. The message shows the first 64, the two dashes and 62 of the x's,
  // and then "...". It has a name because the row keeps only its c_str(), which must stay valid
  // while the rows are used.
  const std::string long_option = "--" + std::string(70, 'x');
  // Follows the quoted argument, so each row supplies the quotes itself.
  const std::string no_file_names =
      ": the program takes no file names; -C DIR runs it in another directory";
  // The argument is quoted before this with its dash bytes as typed, and the ASCII spelling and a
  // '?' follow it.
  const std::string unicode_dash = " begins with a Unicode dash, not '-': did you mean ";
  // The suggestion replaces all leading dashes together: '-' and an em dash before "chek" give
  // "--chek", not three dashes. It is not checked against the known options. U+2010 to U+2015 and
  // the minus sign U+2212 count as dashes, and the rows for U+200F and U+2016 hold both ends of
  // that range. In a clash, the pair named is the first that cannot go together: "--check --points
  // -h" names --check and -h, as --points goes with --check.
  const std::vector<row> rows = {
      {{"--chek"}, "unknown option '--chek'", "a misspelt option as typed"},
      {{"-"}, "unknown option '-'", "a dash alone"},
      {{"--check", "--chek", "--x"}, "unknown option '--chek'", "the first unknown one"},
      {{"--strict", "--chek"}, "unknown option '--chek'", "an unknown option before a clash"},
      {{"--a\tb\x7f"}, "unknown option '--a?b?'", "control characters as '?'"},
      {{long_option.c_str()},
       "unknown option '--" + std::string(62, 'x') + "...'",
       "cut at 64 bytes"},
      {{"k7"}, "unexpected argument 'k7'" + no_file_names, "a directory without -C"},
      {{"--check", "check"}, "unexpected argument 'check'" + no_file_names, "a word"},
      {{""}, "unexpected argument ''" + no_file_names, "an empty argument"},
      {{"--", "--check"}, "unexpected argument '--check'" + no_file_names, "one after --"},
      {{"a\tb"}, "unexpected argument 'a?b'" + no_file_names, "control characters as '?'"},
      {{"x", "--chek"}, "unexpected argument 'x'" + no_file_names, "the first wrong one"},
      // The typographic dashes each stand for '-'; a word takes two, a letter one.
      {{"\xE2\x80\x94"
        "check"},
       "'\xE2\x80\x94"
       "check'" +
           unicode_dash + "--check?",
       "em dash"},
      {{"\xE2\x80\x93strict"}, "'\xE2\x80\x93strict'" + unicode_dash + "--strict?", "en dash"},
      {{"\xE2\x80\x90\xE2\x80\x90help"},
       "'\xE2\x80\x90\xE2\x80\x90help'" + unicode_dash + "--help?",
       "two hyphens (U+2010)"},
      {{"\xE2\x80\x95version"},
       "'\xE2\x80\x95version'" + unicode_dash + "--version?",
       "horizontal bar (U+2015), the last of the range"},
      {{"\xE2\x88\x92"
        "C",
        "k7"},
       "'\xE2\x88\x92"
       "C'" +
           unicode_dash + "-C?",
       "minus sign, one letter"},
      {{"-\xE2\x80\x94"
        "chek"},
       "'-\xE2\x80\x94"
       "chek'" +
           unicode_dash + "--chek?",
       "'-' and an em dash; what was typed, misspelt or not"},
      {{"-C", "k7",
        "\xE2\x80\x94"
        "check"},
       "'\xE2\x80\x94"
       "check'" +
           unicode_dash + "--check?",
       "after a directory"},
      {{"\xE2\x80\x8F"
        "check"},
       "unexpected argument '\xE2\x80\x8F"
       "check'" +
           no_file_names,
       "U+200F, just before the range, is no dash"},
      {{"\xE2\x80\x96"
        "check"},
       "unexpected argument '\xE2\x80\x96"
       "check'" +
           no_file_names,
       "U+2016, just after it, neither"},
      {{"--check", "-C"}, "-C needs a directory", "-C last"},
      {{"--directory"}, "--directory needs a directory", "--directory last"},
      {{"-C", "a", "--directory=b"}, "a second directory: --directory=b", "two directories"},
      {{"--points"}, "--points needs --check", "--points alone"},
      {{"--verify", "--summaries"}, "--summaries needs a file", "--summaries last"},
      {{"--summaries", "s"}, "--summaries needs --verify", "--summaries alone"},
      {{"--strict", "--check", "--summaries=s"},
       "--strict does not go with --check",
       "a clash before the missing --verify"},
      {{"--verify", "--summaries=a", "--summaries", "b"},
       "a second summary file: --summaries",
       "two summary files"},
      {{"--points", "--points"}, "--points needs --check", "--points twice"},
      {{"--strict", "--check"}, "--strict does not go with --check", "in the order given"},
      {{"--check", "--points", "-h"}, "--check does not go with -h", "the earliest of the pair"},
      {{"--version", "-C", "d", "--version", "--help"},
       "--version does not go with --help",
       "an option repeated before the clash"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const command_line line = parse(r.arguments);
    EXPECT_EQ(line.what, action::usage_error);
    // The whole text is compared, line feed included, so a change to the wording around the
    // message fails every row.
    EXPECT_EQ(line.error(), "resample_lines: " + r.expected + " (see resample_lines --help)\n");
  }
  // The other side of the rule: a list that parses leaves the error text empty.
  EXPECT_EQ(parse(std::vector<const char*>{"--check"}).error(), "") << "no error, no text";
}

}  // namespace
}  // namespace command
