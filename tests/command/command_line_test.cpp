// SPDX-License-Identifier: Apache-2.0
// The command line: options choose the command; an unknown option or a list
// that means nothing is an error; other arguments are ignored.

#include "resample/options.h"

#include <vector>

#include <gtest/gtest.h>

namespace resample {
namespace {

TEST(CommandOf, OptionsChooseACommandAndAnythingElseBeginningWithADashIsAnError) {
  struct row {
    std::vector<const char*> arguments;
    command expected;
    const char* why;
  };
  const std::vector<row> rows = {
      {{}, command::convert, "no arguments"},
      {{"--help"}, command::help, "--help alone"},
      {{"-h"}, command::help, "the short form of --help"},
      {{"--version"}, command::version, "--version alone"},
      {{"--check"}, command::check, "--check alone"},
      {{"--check", "--points"}, command::check_points, "--check --points"},
      {{"--points", "--check"}, command::check_points, "the two in the other order"},
      {{"--strict"}, command::strict, "--strict alone"},
      {{"--check", "--check"}, command::check, "an option given twice counts once"},
      {{"--check", "--points", "--points"}, command::check_points, "--points twice"},
      {{"--check", "x"}, command::check, "an argument without a dash is ignored"},
      {{"x", "--help"}, command::help, "also before an option"},
      {{"x", "y"}, command::convert, "arguments without a dash run the conversion"},
      {{"-"}, command::convert, "a dash alone is not an option"},
      {{""}, command::convert, "one empty argument"},
      {{nullptr}, command::convert, "a null argument"},
      {{"--points"}, command::usage_error, "--points without --check"},
      {{"--help", "--version"}, command::usage_error, "--help with another option"},
      {{"--strict", "--check"}, command::usage_error, "--strict with --check"},
      {{"--check", "--point"}, command::usage_error, "a typo of --points"},
      {{"--HELP"}, command::usage_error, "options are matched exactly"},
      {{"--help "}, command::usage_error, "a blank makes another option"},
      {{"--che"}, command::usage_error, "no abbreviations"},
      {{"--check=yes"}, command::usage_error, "options take no values"},
      {{"-check"}, command::usage_error, "one dash is not two"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(command_of(r.arguments), r.expected);
  }
}

}  // namespace
}  // namespace resample
