// SPDX-License-Identifier: Apache-2.0
#pragma once

// The exit statuses that are no message number. Every other status the
// program ends with is the number of the severe message reported before it
// (message_names.h): 9 to 108 for the files, 70, 71, 138, 154, 168 and 174
// for the severe faults. None of these numbers is a message number.

namespace base::exit_status {

// All eleven blocks written; the check found no error; --help or --version.
inline constexpr int success = 0;
// Interrupted (SIGINT) or terminated (SIGTERM), after the signal's report.
inline constexpr int interrupted = 1;
// --check, --strict and --verify: errors, where the run itself would end with 0.
inline constexpr int findings = 2;
// An unknown option, or options that do not go together; nothing opened.
inline constexpr int usage_error = 3;
// The --help or --version text could not be written.
inline constexpr int print_failure = 4;
// The directory of -C or --directory cannot be entered; nothing opened.
inline constexpr int no_directory = 5;
// --verify: the output file is not what the input gives now (it differs, is
// missing, or is no regular file), and the check finds no error.
inline constexpr int output_differs = 6;
// --strict: the output cannot be replaced all at once (it has other hard
// links, or its directory takes no new file or is append-only), where a
// plain run would write it in place; nothing written.
inline constexpr int no_replacement = 7;
// --verify: the output file is not what the input gives now, and the check
// finds errors, so that --strict would refuse to convert it: the input is to
// be mended first.
inline constexpr int refused = 8;

}  // namespace base::exit_status
