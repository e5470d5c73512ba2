// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "resample/check.h"
#include "resample/kept_output.h"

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

class strict_sink final : public keeping_check_sink {
 public:
  [[noreturn]] void finish() override;

 private:
  // The block part of the table, kept until it is known whether the table
  // goes out at all; the rest goes to standard error.
  void table_line(std::string_view line) override;
  void put_line(std::string_view line) override;
  void end_table() override;

  std::array<base::fixed_text_buffer<400>, block_count + 1> table_;
  std::size_t table_lines_ = 0;
};

}  // namespace resample
