// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

// The command line, read once into what the program is to do. An argument
// that begins with '-' is an option; these are the lists of options that
// mean something, each with a directory (-C DIR, -CDIR, --directory DIR,
// --directory=DIR) or without:
//   (none)                            the conversion
//   --check, --check --points         (in either order)
//   --strict
//   --verify, --verify --summaries FILE (or --summaries=FILE)
//   --help (or -h), --version
// An option given twice counts once; "--" ends the options. The program
// takes no file names, so any argument that is not an option (one that does
// not begin with '-', or any after "--") is a usage error, as is any other
// option ('-' alone included), any other list of them, -C or --directory
// without its directory, or a second directory, --summaries without its file
// or a second one, or --summaries without --verify: one line on standard error,
// no file opened, status 3. A misspelt option or a stray word must not run
// the conversion, which would overwrite the output in the current
// directory. The argument after -C or --directory is its directory, whatever
// it begins with.

namespace command {

enum class action { convert, check, check_points, strict, verify, help, version, usage_error };

struct command_line {
  action what = action::convert;
  // The directory to enter before anything else, as given (nullptr: none).
  const char* directory = nullptr;
  // --verify's summary file to hold against the summaries the run prints,
  // as given, in the directory entered (nullptr: none).
  const char* summaries = nullptr;
  // For a usage error, the line that names what is wrong, with its line
  // feed; else empty. The first argument that is wrong by itself (not an
  // option, an unknown option, -C without its directory, the second
  // directory) is named; else the options that do not go together. Each is
  // one line, the argument shown as typed, cut at 64 bytes, with control
  // characters as '?':
  //   resample_lines: unknown option '--chek' (see resample_lines --help)
  //   resample_lines: unexpected argument 'k7': the program takes no file names;
  //     -C DIR runs it in another directory (see resample_lines --help)
  //   resample_lines: '—check' begins with a Unicode dash, not '-': did you
  //     mean --check? (see resample_lines --help)
  //   resample_lines: -C needs a directory (see resample_lines --help)
  //   resample_lines: --summaries needs a file (see resample_lines --help)
  //   resample_lines: --summaries needs --verify (see resample_lines --help)
  //   resample_lines: --points needs --check (see resample_lines --help)
  //   resample_lines: --strict does not go with --check (see resample_lines --help)
  std::string_view error() const { return {error_bytes.data(), error_size}; }

  std::array<char, 256> error_bytes{};
  std::size_t error_size = 0;
};

command_line parse(std::span<const char* const> arguments);

// The texts --help and --version print, each ending in a line feed.
std::string_view usage_text();
std::string_view version_text();

}  // namespace command
