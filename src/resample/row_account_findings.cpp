// SPDX-License-Identifier: Apache-2.0
// The findings of a block's account, written once its rows have ended.
#include "resample/row_account.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "base/fixed_text.h"
#include "records/number_list.h"
#include "records/unit.h"
#include "resample/causes.h"
#include "resample/findings.h"

namespace resample {
namespace {

using records::list_fault;

// A fault on a number's text, not on a word: the record was meant as a row.
bool number_like(list_fault fault) {
  switch (fault) {
    case list_fault::broken_number:
    case list_fault::separator:
    case list_fault::out_of_range:
    case list_fault::repeat_count:
    case list_fault::pair:
    case list_fault::parenthesis: return true;
    default: return false;
  }
}

void put_cause(base::fixed_text& out, const char* cause) {
  if (cause != nullptr) out.put(": ").put(cause);
}

// "'<token>' is <why>", the token shown as it stands.
void put_fault(base::fixed_text& out, std::string_view token, list_fault fault) {
  out.put('\'');
  put_quoted(out, token, 24);
  out.put("' is ").put(records::fault_text(fault));
}

void put_rows(base::fixed_text& out, int count, const char* one, const char* more) {
  out.decimal(count).put(count == 1 ? " row " : " rows ").put(count == 1 ? one : more);
}

// ", the first row 4 ('<its record>')".
void put_first_row(base::fixed_text& out, const row_account::rows_of_a_kind& k) {
  out.put(", the first row ").decimal(k.row).put(" ('");
  put_quoted(out, k.text.view(), 40);
  out.put("')");
}

}  // namespace

void row_account::finish_block(const block_view& rows) {
  // One step far longer than all the others of the block: the rows of
  // another line follow on from it.
  constexpr double jump_ratio = 20;
  if (step_count_ >= 3) {
    const double others = (steps_ - longest_) / (step_count_ - 1);
    const double ratio = others > 0 ? longest_ / others : longest_ > 0 ? HUGE_VAL : 0;
    if (ratio > jump_ratio && ratio > jump_.ratio) {
      jump_ = longest_step_;
      jump_.ratio = ratio;
    }
  }
  if (rows.end == rows_end::next_header) ending_findings(rows);
  if (rows.end == rows_end::end_of_file && values_ > 0) {
    finding& f =
        table_.add_error(block_, first_record_ + value_records_[0], finding_kind::row_dropped);
    f.what.put("the values of row ").decimal(rows_ + 1).put(" from record ");
    f.what.decimal(first_record_ + value_records_[0]).put(" are lost: the file ends before ");
    f.what.put("the row's third value; the block has ").decimal(rows.n).put(" rows, one short");
  }
  // The file's last record, the block's last row or blanks after it, has
  // no line feed: an editor left it out, or the file was cut inside it.
  if (rows.end == rows_end::end_of_file && values_ == 0 &&
      records::ended_without_line_feed(records::input_unit)) {
    const bool blanks = records_ > 0 && record_blank_;
    if ((records_ == 0 && rows_ > 0) || blanks) {
      const long long record = blanks ? first_record_ + records_ - 1 : last_row_record_;
      put_maybe_cut(table_.add_note(block_, record, finding_kind::no_final_line_feed).what, record,
                    last_text_.view(),
                    blanks ? "blanks after the block's rows" : "the block's last row");
    }
  }
  rows_findings(rows);
}

// The read that failed at the record which is read again as the next header.
void row_account::ending_findings(const block_view& rows) {
  const int ending = records_ - 1;
  bool from_ending = false;
  bool from_earlier = false;
  for (int i = 0; i < std::min(values_, 3); ++i) {
    from_ending = from_ending || value_records_[i] == ending;
    from_earlier = from_earlier || value_records_[i] < ending;
  }
  const long long ending_record = first_record_ + ending;
  const char* cause = likely_cause(last_text_.view());
  ending_cause_ = cause;
  if (from_ending || number_like(end_fault_) || cause != nullptr) {
    // The plain reading takes such a record for a header too: a note. Where
    // it was meant as a row the blocks after it shift, which shows as rows
    // after the eleventh block or a block too few.
    finding& f = table_.add_note(block_, ending_record, finding_kind::row_ends_block);
    put_quoted(f.what, last_text_.view(), 40);
    f.what.put(": ");
    put_fault(f.what, end_text_.view(), end_fault_);
    f.what.put("; read as the header of block ").decimal(block_ + 1);
    put_cause(f.what, cause);
  }
  if (from_earlier) {
    finding& f =
        table_.add_error(block_, first_record_ + value_records_[0], finding_kind::row_dropped);
    f.what.put("the values of row ").decimal(rows_ + 1).put(" from record ");
    f.what.decimal(first_record_ + value_records_[0])
        .put(" are lost: the row goes on into record ");
    f.what.decimal(ending_record).put(", where ");
    put_fault(f.what, end_text_.view(), end_fault_);
    f.what.put("; the block has ").decimal(rows.n).put(" rows, one short");
    put_cause(f.what, likely_cause(row_start().view()));
  }
}

void row_account::rows_findings(const block_view& rows) {
  record_findings();
  reading_findings();
  not_finite_finding(rows);
  note_findings();
}

// What happened to the block's records: mixed line ends, records lost.
void row_account::record_findings() {
  if (carriage_return_.count > 0) {
    // The reader takes a carriage return for a blank between values but
    // for the end of a number's text: no plain reading of such a record.
    finding& f = table_.add_error(block_, carriage_return_.record, finding_kind::carriage_return);
    f.what.decimal(carriage_return_.count);
    f.what.put(carriage_return_.count == 1 ? " record read for rows holds"
                                           : " records read for rows hold");
    f.what.put(" a carriage return inside, the first '");
    put_quoted(f.what, carriage_return_.text.view(), 40);
    f.what.put("': the line ends are mixed; end every line with a line feed alone or with ");
    f.what.put("CR LF");
  }
  if (lost_.count > 0) {
    finding& f = table_.add_error(block_, lost_.record, finding_kind::records_lost);
    f.what.put("records ").decimal(lost_.record).put(" to ").decimal(lost_.last_record);
    f.what.put(" are read as nothing: ");
    if (lost_.quote_open != 0) {
      f.what.put("a quotation mark in record ").decimal(lost_.quote_open);
      f.what.put(" opens a quoted text that runs on to record ").decimal(lost_.quote_close);
      f.what.put(
          ", taking every record between; put a comment after a row's three numbers, "
          "or remove the quotation mark");
    } else {
      f.what.put(lost_.why).put(" ('");
      put_quoted(f.what, lost_.text.view(), 40);
      f.what.put("')");
    }
  }
}

// The rows that are not read as written.
void row_account::reading_findings() {
  if (row_values_.count > 0) {
    const rows_of_a_kind& k = row_values_;
    finding& f = table_.add_error(block_, k.record, finding_kind::row_values);
    put_rows(f.what, k.count, "leaves", "leave");
    f.what.put(" values unread, the first row ").decimal(k.row).put(": ").put(k.why);
    if (k.record != k.last_record) {
      f.what.put(" (record ").decimal(k.last_record).put(" '");
      put_quoted(f.what, k.text.view(), 40);
      f.what.put("', dropping '");
      put_quoted(f.what, k.unread.view(), 24);
      const list_reading alone = read_as_list(k.text.view());
      if (k.item == 1 && alone.done && alone.numbers == 3) {
        // The rest came from a whole row: the first record is a header.
        f.what.put("'): record ").decimal(k.last_record).put(" is a whole row, so record ");
        f.what.decimal(k.record).put(" is likely a block header that reads as a number; give ");
        f.what.put("it a word, such as ZONE T=\"...\"");
      } else {
        f.what.put("'): is a number missing in record ").decimal(k.record).put('?');
      }
    } else {
      f.what.put(" ('");
      put_quoted(f.what, k.unread.view(), 24);
      f.what.put("' of '");
      put_quoted(f.what, k.text.view(), 40);
      f.what.put("')");
    }
    put_cause(f.what, likely_cause(k.text.view()));
  }
  if (header_row_.count > 0) {
    const rows_of_a_kind& k = header_row_;
    finding& f = table_.add_error(block_, k.record, finding_kind::row_holds_header);
    f.what.put("record ").decimal(k.record).put(" ('");
    put_quoted(f.what, k.text.view(), 40);
    f.what.put("') is read as row ").decimal(k.row).put(", but its text after the numbers has ");
    f.what.put("the shape of the file's block headers: a header whose line begins with numbers, ");
    f.what.put("and its block merges into block ").decimal(block_);
    f.what.put("; remove the numbers before the header, or put them on a line of their own");
  }
  if (row_text_error_.count > 0) {
    const rows_of_a_kind& k = row_text_error_;
    finding& f = table_.add_error(block_, k.record, finding_kind::row_text);
    put_rows(f.what, k.count, "ends", "end");
    f.what.put(" in text after values from more than one record, the first row ").decimal(k.row);
    f.what.put(" (records ").decimal(k.record).put(" to ").decimal(k.last_record);
    f.what.put("): a record with fewer than three numbers and text is a header");
  }
  for (const rows_of_a_kind* k : {&row_incomplete_, &row_pair_, &odd_number_}) {
    if (k->count == 0) continue;
    const finding_kind kind = k == &row_incomplete_ ? finding_kind::row_incomplete
                              : k == &row_pair_     ? finding_kind::row_pair
                                                    : finding_kind::odd_number;
    finding& f = table_.add_error(block_, k->record, kind);
    put_rows(f.what, k->count, "is", "are");
    f.what.put(" not read as written");
    put_first_row(f.what, *k);
    f.what.put(": ").put(k->why);
  }
}

// A NaN or an infinity in the block: an error where the output carries it.
void row_account::not_finite_finding(const block_view& rows) {
  const bool last_z_used = last_z_not_finite_.count > 0 && rows.n >= 1;
  if (not_finite_.count > 0) {
    const bool used = not_finite_used_.count > 0 || last_z_used;
    const rows_of_a_kind& k = not_finite_used_.count > 0 ? not_finite_used_
                              : last_z_used              ? last_z_not_finite_
                                                         : not_finite_;
    finding& f = used ? table_.add_error(block_, k.record, finding_kind::not_finite)
                      : table_.add_note(block_, k.record, finding_kind::not_finite);
    put_rows(f.what, not_finite_.count, "holds", "hold");
    f.what.put(" a NaN or an infinity");
    f.what.put(used ? ", row " : ", the first row ").decimal(k.row).put(": ").put(k.item);
    f.what.put(" = ").put(k.text.view());
    if (!used) {
      f.what.put(", which nothing written uses");
    } else if (k.row == 1) {
      f.what.put(", which every resampled point of the block carries");
    } else {
      f.what.put(", which the block's summary carries");
    }
  }
}

// The rows read as written all the same, in an unusual way.
void row_account::note_findings() {
  if (row_text_note_.count > 0) {
    const rows_of_a_kind& k = row_text_note_;
    finding& f = table_.add_note(block_, k.record, finding_kind::row_text);
    put_rows(f.what, k.count, "has", "have");
    f.what.put(" text after the three numbers (a comment or a unit), not read, the first row ");
    f.what.decimal(k.row).put(": '");
    put_quoted(f.what, k.unread.view(), 24);
    f.what.put('\'');
  }
  if (odd_form_.count > 0) {
    finding& f = table_.add_note(block_, odd_form_.record, finding_kind::odd_number);
    put_rows(f.what, odd_form_.count, "holds", "hold");
    f.what.put(" a number in an unusual form");
    put_first_row(f.what, odd_form_);
    f.what.put(": ").put(odd_form_.why);
  }
  if (row_repeat_.count > 0) {
    finding& f = table_.add_note(block_, row_repeat_.record, finding_kind::row_repeat);
    put_rows(f.what, row_repeat_.count, "gives", "give");
    f.what.put(" several values by a repeat count (r*value)");
    put_first_row(f.what, row_repeat_);
  }
  if (spans_.count > 0) {
    finding& f = table_.add_note(block_, spans_.record, finding_kind::row_spans_records);
    put_rows(f.what, spans_.count, "takes", "take");
    f.what.put(" values from more than one record, the first row ").decimal(spans_.row);
    f.what.put(" from records ").decimal(spans_.record).put(" to ").decimal(spans_.last_record);
    f.what.put("; every row still begins at a record's start");
  }
}

}  // namespace resample
