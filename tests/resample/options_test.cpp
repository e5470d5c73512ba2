// SPDX-License-Identifier: Apache-2.0
// The command line: only a few exact argument lists choose something other
// than the conversion.

#include "resample/options.h"

#include <vector>

#include <gtest/gtest.h>

namespace resample {
namespace {

// Runs command_of over a table of argument lists and compares each answer with the command its row
// expects. The first six rows hold the empty list and the five lists that select another command.
// The rest are near misses, such as a repeated, extra or shortened option, and must fall back to
// command::convert.
TEST(CommandOf, OnlyTheExactListsChooseAnotherCommand) {
  struct row {
    // Pointers rather than strings, so that a row can hold a null argument.
    std::vector<const char*> arguments;
    command expected;
    const char* why;
  };
  const std::vector<row> rows = {
      {{}, command::convert, "no arguments"},
      {{"--help"}, command::help, "--help alone"},
      {{"--version"}, command::version, "--version alone"},
      {{"--check"}, command::check, "--check alone"},
      {{"--check", "--points"}, command::check_points, "--check --points"},
      {{"--points", "--check"}, command::check_points, "the two in the other order"},
      {{"--points"}, command::convert, "--points without --check"},
      {{"--check", "--check"}, command::convert, "--check twice"},
      {{"--check", "--points", "--points"}, command::convert, "a third argument"},
      {{"--help", "--version"}, command::convert, "--help with another argument"},
      {{"--check", "x"}, command::convert, "--check with an argument of its own"},
      {{"x", "--help"}, command::convert, "--help after another argument"},
      {{"-h"}, command::convert, "no short options"},
      {{"--HELP"}, command::convert, "options are matched exactly"},
      {{"--help "}, command::convert, "a blank makes another argument"},
      {{"--che"}, command::convert, "no abbreviations"},
      {{""}, command::convert, "one empty argument"},
      {{nullptr}, command::convert, "a null argument"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all failing rows.
    EXPECT_EQ(command_of(r.arguments), r.expected);
  }
}

}  // namespace
}  // namespace resample
