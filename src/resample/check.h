// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "base/exit_status.h"
#include "base/fixed_text.h"
#include "records/open_forecast.h"
#include "records/replace.h"
#include "resample/findings.h"
#include "resample/pass.h"
#include "resample/row_account.h"

// The check: reads "extract_lines_forvelocity.dat" as the run does, in the
// same pass, and prints on standard output what it found, one tab-separated
// line each, the first field naming the kind of line:
//
//   block  number record rows first_z last_z ended_by header   (one per block)
//   point  block row x y z                                     (with points)
//   finding block record kind detail                           (the errors)
//   note   block record kind detail                            (the notes)
//
// A line that begins with '#' names the columns of the kind after it. "-"
// stands for no block or no record. Opens no other file; changes nothing.
// Ends with status 0 when the run would succeed and no error was found,
// findings_status when one was. Where the run itself would end in a failure
// report, that report follows the table and ends the process with its
// status: the first failure the run would meet, on either side.

namespace resample {

inline constexpr int findings_status = base::exit_status::findings;

class check_sink : public sink, protected line_out {
 public:
  explicit check_sink(bool with_points = false) : with_points_(with_points) {}

  void open_output() override;
  records::list_observer* observer() override { return &account_; }
  void header(int block) override;
  void rows(int block, const block_rows& rows) override;
  [[noreturn]] void input_failed(int block, records::outcome failure) override;
  [[noreturn]] void finish() override;

 protected:
  // A line of the table's block part (#block, block, point): on standard
  // output as it comes.
  virtual void table_line(std::string_view line);
  // A line of the findings and notes, and of the block part when it was
  // kept: on standard output.
  void put_line(std::string_view line) override;
  // The end of the table: the findings, then the notes.
  virtual void end_table() { findings_.write(*this); }
  // Whether the failures that only the run's writing meets (a file it may
  // only read, 47) count: not for a mode that never writes the output.
  virtual bool meets_writes() const { return true; }

  // After the eleventh block: what follows it, looked at; the failure the
  // run would meet on the output side, kept for report_first_failure.
  void finish_reading();
  // The first failure the run would meet, on the output side, if any.
  bool output_fails() const { return !first_failure_.is_done(); }
  // Its report, and the end of the process.
  [[noreturn]] void report_output_failure() const;
  // The status of a check that found what it found.
  int status() const {
    return findings_.errors() == 0 ? base::exit_status::success : findings_status;
  }
  const finding_table& findings() const { return findings_; }
  const records::open_forecast& forecast() const { return output_; }
  // Whether --strict could put a new output in place all at once, as
  // forecast after the reading.
  const records::replace_forecast& replacement() const { return replacement_; }
  // The note line that says why the output cannot be replaced at once, and
  // the end of the process with status no_replacement.
  [[noreturn]] void refuse_replacement(const records::replace_forecast& refused);

 private:
  void check_header(int block, long long record, std::string_view header);
  void check_header_as_row(int block, long long record, std::string_view header);
  void check_first_record(std::string_view record);
  void add_missing_blocks(int block, std::string_view what);
  void check_field(int block, const char* name, double value, int width, int digits);
  void check_short_block(int block, const block_rows& rows);
  void check_block(int block, const block_rows& rows);
  void write_block_line(int block, const block_rows& rows);
  void check_unread_text();

  bool with_points_;
  finding_table findings_;
  row_account account_{findings_};
  // Where the run would fail on the output side, as forecast before any
  // record is read.
  records::open_forecast output_;
  records::replace_forecast replacement_;
  // The first failure the run would meet on the output side: at the open,
  // or at the first write for a file it may only read. Done when none.
  records::outcome first_failure_ = records::outcome::done();
  int first_failure_unit_ = 0;
  int titles_ = 0;
  long long header_record_ = 0;
  long long announced_ = -1;
  // The first title or header that holds a carriage return before its end.
  long long carriage_return_record_ = 0;
  // The last block with a row, whose first row a block of 0 rows repeats.
  int row1_block_ = 0;
  double row1_[3] = {};
  bool last_end_at_file_end_ = true;
};

}  // namespace resample
