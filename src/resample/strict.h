// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "records/outcome.h"
#include "resample/blocks.h"
#include "resample/judgement.h"
#include "resample/kept_output.h"
#include "resample/line_sinks.h"
#include "resample/pass.h"

// --strict: the conversion of an input without errors only, all or nothing,
// in one pass. The check reads the input once and keeps what the run would
// write. An error, or a failure the run would meet: the check's table on
// standard error and its status (2, or the run's report and status), and no
// file written. Otherwise: the notes on standard error, one line each, the
// summaries on standard output, and then the output file put in place at
// once (records/replace.h), or written in place as the run writes it where
// that cannot be done. The summaries go out first, so that a standard
// output that is closed or full ends the run with the old output as it was;
// a replacement that then fails (38) ends it after them, the old output
// still whole.

namespace resample {

class strict_sink final : public sink {
 public:
  void open_output() override { judge_.open_output(); }
  row_observer* observer() override { return judge_.observer(); }
  void header(const header_view& header) override {
    judge_.header(header);
    kept_.keep_header(header);
  }
  void rows(const block_view& rows) override {
    kept_.keep_block(rows);
    judge_.rows(rows);
  }
  [[noreturn]] void input_failed(int block, records::outcome failure) override {
    table_.release();
    judge_.report_input_failure(block, failure);
  }
  [[noreturn]] void finish() override;

 private:
  standard_error_lines errors_;
  // The block part of the table (its column line and a line per block),
  // held until it is known whether the table goes out at all; the rest goes
  // to standard error.
  held_lines<block_count + 1> table_{errors_};
  judgement judge_{table_, false, true};
  kept_output kept_;
};

}  // namespace resample
