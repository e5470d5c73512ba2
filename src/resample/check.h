// SPDX-License-Identifier: Apache-2.0
#pragma once

// The check: reads "extract_lines_forvelocity.dat" as the run does, with the
// same reading code, and prints on standard output what it found, one
// tab-separated line each, the first field naming the kind of line:
//
//   block  number record rows first_z last_z ended_by header   (one per block)
//   point  block row x y z                                     (with points)
//   finding block record kind detail                           (after the blocks)
//
// A line that begins with '#' names the columns of the kind after it. "-"
// stands for no block or no record. Opens no other file; changes nothing.
// Returns the status once the table is written: 0 when the run would succeed
// and nothing was found, findings_status when something was. Where the run
// itself would end in a failure report, that report follows the table and
// ends the process with its status.

namespace resample {

inline constexpr int findings_status = 2;

[[nodiscard]] int check(bool with_points);

// --strict: the check, then the conversion only when the check found nothing
// and the run would not fail. Ends the process.
[[noreturn]] void strict_run();

}  // namespace resample
