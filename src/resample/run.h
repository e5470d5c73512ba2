// SPDX-License-Identifier: Apache-2.0
#pragma once

// The resampling run: reads "extract_lines_forvelocity.dat" in the working
// directory and writes "extract_lines_forvelocitynew.dat", each of its eleven
// blocks rewritten as 300 points stepping up in z by 0.2 from the block's
// first point, with one summary line per block on standard output. Ends the
// process: status 0 after the eleventh block, or a failure report.

#include <string_view>

namespace resample {

[[noreturn]] void run();

// For --strict, which writes nothing until the whole input has been read:
// the lines the run would write, kept in memory, byte for byte as it writes
// them. keep_header after each header read into FILE1 (the two titles and
// each block's), keep_block after each block's rows.
void keep_header();
void keep_block(int n);
// All the kept lines for the output file (at most 202,353 bytes), and for
// standard output.
std::string_view kept_output();
std::string_view kept_summaries();

// Ends the process with report 10 for unit 6, naming the file, when standard
// output is the regular file connected to `unit`, and with status 10 and no
// report (it would go into that file) when standard error is: call it once
// the unit is open and before anything is read or written, so that neither
// is touched. Report 108 for unit 6 when standard output's status cannot be
// queried.
void refuse_standard_output_on(int unit);

}  // namespace resample
