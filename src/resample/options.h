// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <span>
#include <string_view>

// The command line. Only these exact argument lists mean anything:
//   --help, --version                 alone
//   --check, --check --points         (the two in either order)
// Every other list, empty or not, runs the conversion, as the program always
// has: callers that pass arguments of their own keep working.

namespace resample {

enum class command { convert, check, check_points, help, version };

// The exit status when the --help or --version text cannot be written.
inline constexpr int print_failure_status = 4;

command command_of(std::span<const char* const> arguments);

// The texts --help and --version print, each ending in a line feed.
std::string_view usage_text();
std::string_view version_text();

}  // namespace resample
