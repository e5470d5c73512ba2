// SPDX-License-Identifier: Apache-2.0
// The command line: options choose the action; -C or --directory= names a
// directory; an unknown option or a list that means nothing is an error
// with its line; other arguments are ignored.

#include "command/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace command {
namespace {

TEST(Parse, OptionsChooseAnActionAndAnythingElseBeginningWithADashIsAnError) {
  struct row {
    std::vector<const char*> arguments;
    action expected;
    const char* why;
  };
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
      {{"--check", "x"}, action::check, "an argument without a dash is ignored"},
      {{"x", "--help"}, action::help, "also before an option"},
      {{"x", "y"}, action::convert, "arguments without a dash run the conversion"},
      {{""}, action::convert, "one empty argument"},
      {{nullptr}, action::convert, "a null argument"},
      {{"-C", "d"}, action::convert, "-C with its directory"},
      {{"--directory=d", "--strict"}, action::strict, "--directory= with another option"},
      {{"-C", "--check"}, action::convert, "the argument after -C is its directory"},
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
      {{"--directory", "d"}, action::usage_error, "--directory takes its value after '='"},
      {{"-Cd"}, action::usage_error, "-C takes its directory as the next argument"},
      {{"--check", "-C"}, action::usage_error, "-C without its directory"},
      {{"-C", "a", "-C", "a"}, action::usage_error, "two directories, even the same"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(parse(r.arguments).what, r.expected);
  }
}

TEST(Parse, TheDirectoryIsTheArgumentAsGiven) {
  struct row {
    std::vector<const char*> arguments;
    const char* expected;  // nullptr: none
    const char* why;
  };
  const std::vector<row> rows = {
      {{"--check"}, nullptr, "none given"},
      {{"-C", "/data/k7"}, "/data/k7", "-C DIR"},
      {{"--directory=data/k7"}, "data/k7", "--directory=DIR"},
      {{"--check", "-C", "-odd name"}, "-odd name", "a directory beginning with '-'"},
      {{"--directory="}, "", "an empty one is given, and cannot be entered"},
      {{"-C", "d", "--chek"}, nullptr, "none for a usage error: nothing is entered"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const command_line line = parse(r.arguments);
    if (r.expected == nullptr) {
      EXPECT_EQ(line.directory, nullptr);
    } else {
      ASSERT_NE(line.directory, nullptr);
      EXPECT_STREQ(line.directory, r.expected);
    }
  }
}

TEST(Parse, AUsageErrorNamesWhatIsWrongFirst) {
  struct row {
    std::vector<const char*> arguments;
    std::string expected;  // without " (see resample_lines --help)\n"
    const char* why;
  };
  const std::string long_option = "--" + std::string(70, 'x');
  const std::vector<row> rows = {
      {{"--chek"}, "unknown option '--chek'", "a misspelt option as typed"},
      {{"-"}, "unknown option '-'", "a dash alone"},
      {{"--check", "--chek", "--x"}, "unknown option '--chek'", "the first unknown one"},
      {{"--strict", "--chek"}, "unknown option '--chek'", "an unknown option before a clash"},
      {{"--a\tb\x7f"}, "unknown option '--a?b?'", "control characters as '?'"},
      {{long_option.c_str()},
       "unknown option '--" + std::string(62, 'x') + "...'",
       "cut at 64 bytes"},
      {{"--check", "-C"}, "-C needs a directory", "-C last"},
      {{"-C", "a", "--directory=b"}, "a second directory: --directory=b", "two directories"},
      {{"--points"}, "--points needs --check", "--points alone"},
      {{"--points", "--points"}, "--points needs --check", "--points twice"},
      {{"--strict", "--check"}, "--strict does not go with --check", "in the order given"},
      {{"--check", "--points", "-h"}, "--check does not go with -h", "the earliest of the pair"},
      {{"--version", "x", "--version", "--help"},
       "--version does not go with --help",
       "an option repeated before the clash"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const command_line line = parse(r.arguments);
    EXPECT_EQ(line.what, action::usage_error);
    EXPECT_EQ(line.error(), "resample_lines: " + r.expected + " (see resample_lines --help)\n");
  }
  EXPECT_EQ(parse(std::vector<const char*>{"--check"}).error(), "") << "no error, no text";
}

}  // namespace
}  // namespace command
