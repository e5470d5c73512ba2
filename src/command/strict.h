// SPDX-License-Identifier: Apache-2.0
#pragma once

// --strict: the conversion of a clean input only, all or nothing, in one
// pass. The input is read once, by the check, which keeps what the run would
// write. Findings, or a failure the run would meet: the check's table on
// standard error and its status (2, or the run's report and status), and no
// file written. A clean pass: the summaries on standard output, then the
// output file put in place at once (records/replace.h), or written in place
// as the run writes it where that cannot be done. Ends the process.

namespace command {

[[noreturn]] void strict_run();

}  // namespace command
