// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "resample/pass.h"

// The conversion: reads "extract_lines_forvelocity.dat" in the working
// directory and writes "extract_lines_forvelocitynew.dat", each of its eleven
// blocks rewritten as 300 points stepping up in z by 0.2 from the block's
// first point, with one summary line per block on standard output, each
// record as the run meets it. Ends the process: status 0 after the eleventh
// block, or a failure report.

namespace resample {

class convert_sink final : public sink {
 public:
  void open_output() override;
  void header(const header_view& header) override;
  void rows(const block_view& rows) override;
  [[noreturn]] void input_failed(int block, records::outcome failure) override;
  [[noreturn]] void finish() override;
};

}  // namespace resample
