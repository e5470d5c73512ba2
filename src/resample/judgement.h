// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>

#include "base/exit_status.h"
#include "records/fields.h"
#include "records/open_forecast.h"
#include "records/outcome.h"
#include "records/replace.h"
#include "resample/blocks.h"
#include "resample/findings.h"
#include "resample/line_sinks.h"
#include "resample/row_account.h"
#include "resample/shift.h"

// The check's judgement of a run, the one component that every checking mode
// owns: it reads what the pass hands it (pass.h), forecasts the output's
// open, keeps the account of the rows (row_account.h) and the findings
// (findings.h), and writes its table, one tab-separated line each, the first
// field naming the kind of line, to the line sink its mode gives it:
//
//   block  number record rows first_z last_z ended_by header   (one per block)
//   point  block row x y z                                     (with points)
//   finding block record kind detail                           (the errors)
//   note   block record kind detail                            (the notes)
//
// A line that begins with '#' names the columns of the kind after it. "-"
// stands for no block or no record. The block lines go out as the blocks
// come; the findings and notes at the end of the check. It writes no file
// and changes nothing; besides the input it looks at the output's status,
// its directory, and /proc for a --strict run that may still hold a
// temporary file there. Its status is 0 when the run would succeed and no
// error was found, findings_status when one was. Where the run itself would
// end in a failure report, that report follows the table and ends the
// process with its status: the first failure the run would meet, on either
// side.

namespace resample {

inline constexpr int findings_status = base::exit_status::findings;

class judgement final {
 public:
  // The table goes to `table`. `meets_writes`: whether the failures that
  // only the run's writing meets (a file it may only read, 47; a file system
  // without room; a missing output that cannot be created) count: not for a
  // mode that never writes the output.
  judgement(line_sink& table, bool with_points, bool meets_writes)
      : table_(table), with_points_(with_points), meets_writes_(meets_writes) {
    account_.hold_rows_to(&shift_.shape());
  }

  // The sink's statements (pass.h), judged.
  void open_output();
  row_observer* observer() { return &account_; }
  void header(const header_view& header);
  void rows(const block_view& rows);

  // After the eleventh block: what follows it, looked at; the failure the
  // run would meet on the output side, kept for end_check_or_report.
  void finish_reading();
  // The one ending of a check, for every mode: the findings and notes after
  // the block lines; then, where the run would fail on the output side, its
  // report, which ends the process. Returns otherwise, for the mode to end
  // its own way.
  void end_check_or_report();
  // end_check_or_report, then the end of the process with status().
  [[noreturn]] void end_run_after_check();
  // Reading the input failed at block `block` (0 among the titles): the
  // blocks it lacks, end_check_or_report, then the input's failure report.
  [[noreturn]] void report_input_failure(int block, records::outcome failure);

  // Whether the run would fail on the output side.
  bool output_fails() const { return !first_failure_.is_done(); }
  // The status of a check that found what it found.
  int status() const {
    return findings_.errors() == 0 ? base::exit_status::success : findings_status;
  }
  const finding_table& findings() const { return findings_; }
  const records::open_forecast& forecast() const { return output_; }
  // Whether --strict could put a new output in place all at once, as
  // forecast after the reading.
  const records::replace_forecast& replacement() const { return replacement_; }
  // The note line that says why the output cannot be replaced at once, to
  // `to`, and the end of the process with status no_replacement.
  [[noreturn]] static void refuse_replacement_and_end(const records::replace_forecast& refused,
                                                      line_sink& to);

 private:
  // Its report, and the end of the process.
  [[noreturn]] void report_output_failure() const;

  void check_header(int block, long long record, std::string_view header);
  void check_header_as_row(int block, long long record, std::string_view header);
  void check_first_record(std::string_view record);
  void add_missing_blocks(int block, std::string_view what);
  void check_field(int block, const char* name, double value, int width, int digits);
  void check_short_block(const block_view& rows);
  void check_block(const block_view& rows);
  void write_block_line(const block_view& rows);
  void check_unread_text();

  line_sink& table_;
  bool with_points_;
  bool meets_writes_;
  finding_table findings_;
  row_account account_{findings_};
  shift_account shift_;
  // Where the run would fail on the output side, as forecast before any
  // record is read.
  records::open_forecast output_;
  records::replace_forecast replacement_;
  // The first failure the run would meet on the output side: at the open,
  // or at the first write for a file it may only read. Done when none.
  records::outcome first_failure_ = records::outcome::done();
  int first_failure_unit_ = 0;
  int titles_ = 0;
  // The block's header field, for its block line.
  std::array<char, records::header_width> header_field_{};
  long long announced_ = -1;
  // The first title or header that holds a carriage return before its end.
  long long carriage_return_record_ = 0;
  // The last block with a row, whose first row a block of 0 rows repeats.
  int row1_block_ = 0;
  double row1_[3] = {};
  bool last_end_at_file_end_ = true;
};

}  // namespace resample
