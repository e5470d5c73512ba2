// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>

#include "records/outcome.h"
#include "resample/blocks.h"
#include "resample/judgement.h"
#include "resample/kept_output.h"
#include "resample/line_sinks.h"
#include "resample/pass.h"

// --verify: is the output file exactly what the input gives now? The check
// reads the input once, as the run does, and keeps what the run would write;
// the output file is then opened for reading only (never created, cut or
// written) and compared with it. Standard output: the check's table, then
// one line
//
//   verify same     3313                           the records compared
//   verify differs  record block part expected found column
//   verify missing | refused | shorter n m | longer n m | not_a_file
//
// and, with a summary file named, one more:
//
//   summaries same 11 | differs line expected found column
//   summaries missing | shorter n m | longer n m | not_a_file
//
// For the first byte that differs: its record (1 is the first), block ("-"
// for a title), the part (title, header, x, y, z, or line_end where the
// expected record's text has ended: one rule for every kind of record), a
// window of the expected and of the found record around it with every byte
// made visible (\r, \t, \\, the record's line feed \n, other bytes \xHH),
// and its column (1 is the first). n is the records the run writes, m those
// the file holds. refused: no file, and the check finds errors.
// Status output_differs (6) when the file (or the summary file) is not the
// run's and the check finds no error; refused (8) when it is not and the
// check finds errors,
// which --strict refuses to convert; else findings_status when the check
// found an error, else 0.
// Where the run itself would fail, the check's table and the run's report
// and status, as --check; but a file that the run could only read (which
// would end it with 47), or a missing one that it could not create (9), is
// verified all the same, as nothing is written.

namespace resample {

class verify_sink final : public sink {
 public:
  // `summaries`: the file to hold against the summaries the run prints, as
  // named on the command line (nullptr: none).
  explicit verify_sink(const char* summaries = nullptr) : summaries_(summaries) {}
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
    judge_.report_input_failure(block, failure);
  }
  [[noreturn]] void finish() override;

 private:
  standard_output_lines out_;
  // Nothing is written: a file the run could only read is verified all the
  // same.
  judgement judge_{out_, false, false};
  kept_output kept_;
  // What the file holds, read up to one byte past what the run writes.
  std::array<char, kept_output::output_size + 1> found_;
  const char* summaries_;
  std::array<char, kept_output::summaries_size + 1> found_summaries_;
};

}  // namespace resample
