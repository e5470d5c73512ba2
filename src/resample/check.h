// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "base/exit_status.h"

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

inline constexpr int findings_status = base::exit_status::findings;

[[nodiscard]] int check(bool with_points);

// The check for --strict, in the same one pass: the table is kept and goes
// to standard error only when the status is not 0, and the lines the run
// would write are kept (run.h's keep_header and keep_block). Returns 0 or
// findings_status as check does; where the run would fail, the table and the
// run's report, then the end of the process with its status.
[[nodiscard]] int strict_check();

}  // namespace resample
