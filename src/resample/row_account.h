// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

#include "records/number_list.h"
#include "resample/blocks.h"
#include "resample/findings.h"
#include "resample/shift.h"

// One block's reads of rows as the reader told them, judged by what they do
// to the output: each read's records and values, each row's shape, and the
// read that ended the block. Its findings go to the check's table.

namespace resample {

class row_account final : public row_observer {
 public:
  // The findings go to `table`.
  explicit row_account(finding_table& table) : table_(table) {}

  // A NUL or another control byte (tab and carriage return are blanks) in a
  // record: a note, for the first such record of the input only.
  void note_control_bytes(int block, long long record, std::string_view text);

  // The shape of the file's block headers, which a row's text after its
  // numbers is held to: a row whose text has it is a header read as a row.
  void hold_rows_to(const header_shape* shape) { header_shape_ = shape; }

  // Before the block's rows are read; the header was record `header_record`.
  void start_block(int block, long long header_record);

  // Once the rows have ended: the findings of the rows read and of the read
  // that ended them, among them the errors and notes of short blocks that
  // the ending record explains.
  void finish_block(const block_view& rows);

  // Where a block header may be missing, over all blocks so far: the row
  // whose step across from the row before is far the longest of its block
  // (the rows of the next line follow on), or else the first row whose z
  // falls back to or below its block's first z after rising. Block 0 when
  // there is none.
  struct missing_header {
    int block = 0;
    int row = 0;
    long long record = 0;
    bool jump = false;  // a step across, not a fall in z
    double ratio = 0;   // the step against the block's other steps
  };
  missing_header likely_missing_header() const { return jump_.block != 0 ? jump_ : fall_back_; }

  // The record of the last row read with text after its third value that
  // does not begin like a number (a header read as a row, "3 4 5 line 5",
  // or a comment), or 0.
  long long last_row_with_text() const { return last_text_row_record_; }

  // The cause that the record which ended the block's rows shows, or nullptr.
  const char* ending_cause() const { return ending_cause_; }

 private:
  void read_starts_at(long long record) override;
  void fetched(std::string_view record) override;
  void took(records::value_kind kind, double value, int record) override;
  void ended(const records::list_end& end) override;

  void close_record();
  // What a row's read shows, found before it is accounted.
  struct row_shape {
    int taken = 0;        // the values the row took, at most 3
    int first_value = 0;  // the read's records of its first and last value
    int last_value = 0;
    int last_record = 0;  // the read's last record
    bool slash_or_null = false;
    bool pair = false;
    bool odd = false;  // an exponent without its letter or digits
    bool zero_repeat = false;
    bool repeat = false;
    bool spans = false;  // its values come from more than one record
  };
  void account_row(const records::list_end& end);
  row_shape shape_of_row() const;
  void account_not_finite(int taken);
  void account_reading(const records::list_end& end, const row_shape& row);
  void account_path();
  void account_lost(const records::list_end& end, bool last_is_header);
  void ending_findings(const block_view& rows);
  void rows_findings(const block_view& rows);
  void record_findings();
  void reading_findings();
  void not_finite_finding(const block_view& rows);
  void note_findings();

 public:
  // The start of a record, kept for a finding's detail after it has gone.
  struct record_start {
    char bytes[64] = {};
    unsigned length = 0;
    void set(std::string_view text);
    std::string_view view() const { return {bytes, length}; }
  };

  // Rows of one kind in a block: how many, and the first of them.
  struct rows_of_a_kind {
    int count = 0;
    int row = 0;
    long long record = 0;
    long long last_record = 0;  // a range's last record
    char item = 0;              // x, y or z
    long long quote_open = 0;   // records_lost: a quotation's first and last record
    long long quote_close = 0;
    record_start text;
    record_start unread;
    const char* why = nullptr;
  };

 private:
  finding_table& table_;
  const header_shape* header_shape_ = nullptr;
  bool control_bytes_noted_ = false;
  int block_ = 0;
  long long header_record_ = 0;
  int rows_ = 0;  // rows done in this block

  rows_of_a_kind row_text_note_;
  rows_of_a_kind row_text_error_;
  rows_of_a_kind row_values_;
  rows_of_a_kind row_incomplete_;
  rows_of_a_kind row_pair_;
  rows_of_a_kind row_repeat_;
  rows_of_a_kind odd_number_;  // a repeat count of 0
  rows_of_a_kind odd_form_;
  rows_of_a_kind header_row_;  // a row whose text has the block headers' shape    // an exponent
                               // without its letter or digits
  rows_of_a_kind spans_;
  rows_of_a_kind lost_;
  rows_of_a_kind not_finite_;
  rows_of_a_kind not_finite_used_;
  rows_of_a_kind last_z_not_finite_;  // the block's last row so far, when its z is not finite
  rows_of_a_kind carriage_return_;    // a record read for rows that holds one

  missing_header fall_back_;
  missing_header jump_;
  double block_first_z_ = 0;
  double previous_z_ = 0;
  bool z_rose_ = false;
  double previous_x_ = 0;
  double previous_y_ = 0;
  missing_header longest_step_;  // of this block
  double longest_ = 0;
  double steps_ = 0;  // their sum, the longest included
  int step_count_ = 0;
  long long last_text_row_record_ = 0;
  long long last_row_record_ = 0;  // the last record of the last row read
  const char* ending_cause_ = nullptr;

  // The read under way, or the last one once it has ended.
  bool new_read_ = true;
  long long next_first_record_ = 0;  // as told before the next read
  long long first_record_ = 0;       // the number of the read's record 0
  int records_ = 0;
  int values_ = 0;
  records::value_kind kinds_[3] = {};
  double values_read_[3] = {};
  int value_records_[3] = {};
  bool record_blank_ = true;
  bool record_has_value_ = false;
  int first_lost_ = -1;  // the read's records that hold text and gave nothing
  int last_lost_ = -1;
  record_start first_lost_text_;
  // The record that was the last fetched when the read took its first value:
  // its index, and its start once a later record has been fetched.
  int row_start_record_ = 0;
  record_start row_start_text_;
  const record_start& row_start() const;
  record_start last_text_;
  record_start end_text_;
  records::list_fault end_fault_ = records::list_fault::none;  // of the last read
};

}  // namespace resample
