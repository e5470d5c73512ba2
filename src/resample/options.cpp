// SPDX-License-Identifier: Apache-2.0
#include "resample/options.h"

#include "resample_version.h"

namespace resample {

// The list holds the options without the program's name, so a lone --help has size 1. Matching is
// on the whole list: --points alone, --check twice, or --help followed by --check all fall through
// to the conversion.
command command_of(std::span<const char* const> arguments) {
  const auto is = [&](std::size_t i, std::string_view option) {
    // The null test comes first because comparing a null pointer with a string_view would read
    // through it.
    return arguments[i] != nullptr && arguments[i] == option;
  };
  if (arguments.size() == 1) {
    if (is(0, "--help")) return command::help;
    if (is(0, "--version")) return command::version;
    if (is(0, "--check")) return command::check;
  }
  // Both orders are spelled out, so that one of each option is required and a repeated one does
  // not match.
  if (arguments.size() == 2 &&
      ((is(0, "--check") && is(1, "--points")) || (is(0, "--points") && is(1, "--check")))) {
    return command::check_points;
  }
  return command::convert;
}

// The view refers to a string literal, which lives as long as the process, so callers may keep it.
std::string_view usage_text() {
  return "Usage: resample_lines\n"
         "       resample_lines --check [--points]\n"
         "       resample_lines --help | --version\n"
         "\n"
         "Run without arguments in a directory holding extract_lines_forvelocity.dat, it\n"
         "rewrites each of the file's eleven lines as 300 points stepping up in z by 0.2\n"
         "into extract_lines_forvelocitynew.dat, and prints one summary line per line.\n"
         "\n"
         "  --check          read the input as the conversion would and report, one\n"
         "                   tab-separated line each, its blocks and anything that would\n"
         "                   make the output wrong; writes no file. Status 0: nothing\n"
         "                   found; 2: findings; else the conversion's own failure status\n"
         "  --check --points also list every row as read: block, row, x, y, z\n"
         "  --help           show this text\n"
         "  --version        show the version\n"
         "\n"
         "Any other arguments are ignored: the program runs the conversion.\n"
         "See resample_lines(1) for the files, the check's columns and the exit statuses.\n";
}

// The version macro must expand to a string literal, since the three pieces are joined at compile
// time.
std::string_view version_text() { return "resample_lines " RESAMPLE_LINES_VERSION "\n"; }

}  // namespace resample
