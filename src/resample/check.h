// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "records/outcome.h"
#include "resample/blocks.h"
#include "resample/judgement.h"
#include "resample/line_sinks.h"
#include "resample/pass.h"

// --check and --check --points: reads "extract_lines_forvelocity.dat" as the
// run does, in the same pass, and prints the judgement's table
// (judgement.h) on standard output as it comes. Writes no file. Ends with
// the judgement's status, or the report of the first failure the run would
// meet.

namespace resample {

class check_sink final : public sink {
 public:
  explicit check_sink(bool with_points = false) : judge_(out_, with_points, true) {}

  void open_output() override { judge_.open_output(); }
  row_observer* observer() override { return judge_.observer(); }
  void header(const header_view& header) override { judge_.header(header); }
  void rows(const block_view& rows) override { judge_.rows(rows); }
  [[noreturn]] void input_failed(int block, records::outcome failure) override {
    judge_.report_input_failure(block, failure);
  }
  [[noreturn]] void finish() override {
    judge_.finish_reading();
    judge_.end_run_after_check();
  }

 private:
  standard_output_lines out_;
  judgement judge_;
};

}  // namespace resample
