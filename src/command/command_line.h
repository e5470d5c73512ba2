// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

// The command line, read once into what the program is to do. An argument
// that begins with '-' is an option; these are the lists of options that
// mean something, each with -C DIR or --directory=DIR or without:
//   (none)                            the conversion
//   --check, --check --points         (in either order)
//   --strict
//   --verify
//   --help (or -h), --version
// An option given twice counts once. Any other option ('-' alone included),
// any other list of them, -C without its directory or a second directory is
// a usage error: one line on standard error, no file opened, status 3. A
// misspelt option must not run the conversion, which would overwrite the
// output. Arguments that do not begin with '-' are ignored, as the program
// always has, so that callers passing arguments of their own keep working;
// the one after -C is its directory, whatever it begins with.

namespace command {

enum class action { convert, check, check_points, strict, verify, help, version, usage_error };

struct command_line {
  action what = action::convert;
  // The directory to enter before anything else, as given (nullptr: none).
  const char* directory = nullptr;
  // For a usage error, the line that names what is wrong, with its line
  // feed; else empty. The first unknown option, or -C without its directory,
  // or the second directory, is named; else the options that do not go
  // together:
  //   resample_lines: unknown option '--chek' (see resample_lines --help)
  //   resample_lines: -C needs a directory (see resample_lines --help)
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
