// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <span>
#include <string_view>

// The command line. An argument that begins with '-' (other than "-" alone)
// is an option; these are the lists of options that mean something:
//   (none)                            the conversion
//   --check, --check --points         (in either order)
//   --strict
//   --help (or -h), --version
// An option given twice counts once. Any other option, or any other list of
// them, is a usage error: one line on standard error, no file opened, status
// usage_status. A misspelt option must not run the conversion, which would
// overwrite the output. Arguments that do not begin with '-' are ignored, as
// the program always has, so that callers passing arguments of their own keep
// working.

namespace resample {

enum class command { convert, check, check_points, strict, help, version, usage_error };

// The status of a usage error: no message number and no other ending uses it.
inline constexpr int usage_status = 3;

// The exit status when the --help or --version text cannot be written.
inline constexpr int print_failure_status = 4;

command command_of(std::span<const char* const> arguments);

// For a usage error: the line that names what is wrong, with its line feed,
// built in `room` (cut at its size). The first unknown option is named, else
// the options that do not go together:
//   resample_lines: unknown option '--chek' (see resample_lines --help)
//   resample_lines: --points needs --check (see resample_lines --help)
//   resample_lines: --strict does not go with --check (see resample_lines --help)
std::string_view usage_error_text(std::span<const char* const> arguments, std::span<char> room);

// Writes the usage error's line on standard error and ends the process with
// usage_status, before anything is opened.
[[noreturn]] void refuse(std::span<const char* const> arguments);

// The texts --help and --version print, each ending in a line feed.
std::string_view usage_text();
std::string_view version_text();

}  // namespace resample
