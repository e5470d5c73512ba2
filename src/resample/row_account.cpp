// SPDX-License-Identifier: Apache-2.0
#include "resample/row_account.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/fixed_text.h"
#include "records/number_grammar.h"
#include "records/unit.h"
#include "resample/causes.h"
#include "resample/control_bytes.h"
#include "resample/findings.h"

namespace resample {
namespace {

using records::list_fault;
using records::value_kind;

using records::grammar::is_digit;

bool gives_a_number(value_kind kind) {
  return kind != value_kind::null && kind != value_kind::slash;
}

// Text after a row's third value that a person would take for more values:
// a digit first, a sign or point before a digit, or a value the reader
// takes (a NaN or infinity word, a repeat count).
bool begins_like_a_number(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  if (at < text.size() && text[at] == '.') ++at;
  if (at < text.size() && is_digit(text[at])) return true;
  return read_as_list(text.substr(0, text.find_first_of(" \t,"))).numbers > 0;
}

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

// Keeps the first of a kind; counts them all.
template <class Set>
void first_of(row_account::rows_of_a_kind& kind, Set set) {
  if (kind.count++ == 0) set(kind);
}

// ", the first row 4 ('<its record>')".
void put_first_row(base::fixed_text& out, const row_account::rows_of_a_kind& k) {
  out.put(", the first row ").decimal(k.row).put(" ('");
  put_quoted(out, k.text.view(), 40);
  out.put("')");
}

}  // namespace

void row_account::note_control_bytes(int block, long long record, std::string_view text) {
  if (control_bytes_noted_ || holds_no_control_byte(text)) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte >= 0x20 && byte != 0x7F) || byte == '\t' || byte == '\r') continue;
    control_bytes_noted_ = true;
    finding& f = table_.add_note(block, record, finding_kind::not_text);
    f.what.put("byte 0x").hex(byte, 2, base::hex_case::upper).put(" at byte ");
    f.what.decimal(static_cast<long long>(i + 1)).put(" of the record");
    f.what.put(byte == 0x1A ? ", an end-of-file mark (Ctrl-Z) of old editors" : "");
    f.what.put(": a control byte, kept as it is where copied");
    return;
  }
}

void row_account::record_start::set(std::string_view text) {
  length = static_cast<unsigned>(std::min(text.size(), sizeof bytes));
  std::copy_n(text.begin(), length, bytes);
}

void row_account::start_block(int block, long long header_record) {
  block_ = block;
  header_record_ = header_record;
  rows_ = 0;
  for (rows_of_a_kind* kind :
       {&row_text_note_, &row_text_error_, &row_values_, &row_incomplete_, &row_pair_, &row_repeat_,
        &odd_number_, &odd_form_, &header_row_, &spans_, &lost_, &not_finite_, &not_finite_used_,
        &last_z_not_finite_, &carriage_return_}) {
    *kind = {};
  }
  z_rose_ = false;
  longest_ = 0;
  steps_ = 0;
  step_count_ = 0;
  ending_cause_ = nullptr;
}

void row_account::read_starts_at(long long record) { next_first_record_ = record; }

void row_account::fetched(std::string_view record) {
  if (new_read_) {
    new_read_ = false;
    first_record_ = next_first_record_;
    records_ = 0;
    values_ = 0;
    first_lost_ = -1;
    last_lost_ = -1;
  } else {
    close_record();
    // The record the row's first value was taken in goes: keep its start.
    if (values_ > 0 && row_start_record_ == records_ - 1) row_start_text_ = last_text_;
  }
  ++records_;
  // Most records are rows, which begin with a number's text.
  record_blank_ = record.empty() || (is_blank_byte(record.front()) &&
                                     std::all_of(record.begin() + 1, record.end(), is_blank_byte));
  record_has_value_ = false;
  last_text_.set(record);
  // A record without control bytes holds no carriage return either.
  if (holds_no_control_byte(record)) return;
  note_control_bytes(block_, first_record_ + records_ - 1, record);
  if (record.find('\r') != std::string_view::npos) {
    first_of(carriage_return_, [&](rows_of_a_kind& k) {
      k.record = first_record_ + records_ - 1;
      k.text = last_text_;
    });
  }
}

void row_account::close_record() {
  if (record_blank_ || record_has_value_) return;
  if (first_lost_ < 0) {
    first_lost_ = records_ - 1;
    first_lost_text_ = last_text_;
  }
  last_lost_ = records_ - 1;
}

void row_account::took(value_kind kind, double value, int record) {
  if (values_ == 0) row_start_record_ = records_ - 1;
  if (values_ < 3) {
    kinds_[values_] = kind;
    values_read_[values_] = value;
    value_records_[values_] = record;
  }
  ++values_;
  if (record == records_ - 1) record_has_value_ = true;
}

void row_account::ended(const records::list_end& end) {
  if (new_read_) {
    // Not even its first record could be fetched.
    records_ = 0;
    values_ = 0;
    first_lost_ = -1;
  }
  new_read_ = true;
  end_fault_ = end.fault;
  end_text_.set(end.text);
  const bool row_error = end.fault != list_fault::none;
  // A read that fails on a row's text leaves its last record to be read
  // again as the next header; every other ending has used all it fetched.
  if (!row_error && records_ > 0) close_record();
  account_lost(end, row_error);
  if (end.result.is_done()) account_row(end);
}

void row_account::account_lost(const records::list_end& end, bool last_is_header) {
  const bool quotation = end.fault == list_fault::character && end.fault_record < records_ - 1;
  if (first_lost_ < 0 && !quotation) return;
  first_of(lost_, [&](rows_of_a_kind& k) {
    k.record = first_record_ + (first_lost_ < 0 ? end.fault_record : first_lost_);
    k.last_record = first_record_ + (first_lost_ < 0 ? end.fault_record : last_lost_);
    k.text = first_lost_ < 0 ? row_start() : first_lost_text_;
    if (quotation) {
      k.quote_open = first_record_ + end.fault_record;
      k.quote_close = first_record_ + records_ - 1;
      k.record = std::min(k.record, k.quote_open);
      k.last_record = std::max(k.last_record, k.quote_close - (last_is_header ? 1 : 0));
    }
    k.why = end.fault == list_fault::pair ? "inside a parenthesised pair, which gives one value"
                                          : "read as part of a row but gave it no value";
  });
}

const row_account::record_start& row_account::row_start() const {
  return values_ > 0 && row_start_record_ == records_ - 1 ? last_text_ : row_start_text_;
}

void row_account::account_row(const records::list_end& end) {
  ++rows_;
  last_row_record_ = first_record_ + records_ - 1;
  // Most rows: three finite numbers from one record and nothing after them,
  // which only take their place on the line.
  if (records_ == 1 && values_ == 3 && kinds_[0] == value_kind::number &&
      kinds_[1] == value_kind::number && kinds_[2] == value_kind::number &&
      std::isfinite(values_read_[0]) && std::isfinite(values_read_[1]) &&
      std::isfinite(values_read_[2]) && end.text.empty() && end.repeats_left == 0 &&
      !end.text_joined) {
    last_z_not_finite_.count = 0;
    account_path();
    return;
  }
  const row_shape shape = shape_of_row();
  account_not_finite(shape.taken);
  account_reading(end, shape);
  if (shape.taken == 3 && std::all_of(kinds_, kinds_ + 3, gives_a_number)) account_path();
}

row_account::row_shape row_account::shape_of_row() const {
  row_shape shape;
  // Most rows: three numbers from one record.
  if (records_ == 1 && values_ >= 3 && kinds_[0] == value_kind::number &&
      kinds_[1] == value_kind::number && kinds_[2] == value_kind::number) {
    shape.taken = 3;
    return shape;
  }
  shape.taken = std::min(values_, 3);
  shape.last_record = records_ - 1;
  shape.first_value = shape.last_record;
  for (int i = 0; i < shape.taken; ++i) {
    shape.first_value = std::min(shape.first_value, value_records_[i]);
    shape.last_value = std::max(shape.last_value, value_records_[i]);
    const value_kind kind = kinds_[i];
    shape.slash_or_null = shape.slash_or_null || !gives_a_number(kind);
    shape.pair = shape.pair || kind == value_kind::pair;
    shape.odd = shape.odd || kind == value_kind::odd_number;
    shape.zero_repeat = shape.zero_repeat || kind == value_kind::zero_repeat;
    shape.repeat = shape.repeat || kind == value_kind::repeat;
  }
  shape.spans = shape.first_value != shape.last_value || shape.first_value != shape.last_record;
  return shape;
}

// A NaN or an infinity among the row's values, and whether what the run
// writes carries it.
void row_account::account_not_finite(int taken) {
  last_z_not_finite_.count = 0;
  if (taken == 3 && std::isfinite(values_read_[0]) && std::isfinite(values_read_[1]) &&
      std::isfinite(values_read_[2])) {
    return;
  }
  for (int i = 0; i < taken; ++i) {
    if (!gives_a_number(kinds_[i]) || std::isfinite(values_read_[i])) continue;
    const auto set = [&](rows_of_a_kind& k) {
      k.row = rows_;
      k.record = first_record_ + value_records_[i];
      k.item = "xyz"[i];
      base::fixed_text_buffer<32> shown;
      put_shortest(shown, values_read_[i]);
      k.text.set(shown.view());
    };
    first_of(not_finite_, set);
    // Row 1 gives every resampled point its x, y and z; row 2's z is the
    // summary's z step.
    if (rows_ == 1 || (rows_ == 2 && i == 2)) first_of(not_finite_used_, set);
  }
  // The last row's z is the summary's deltaz.
  if (taken == 3 && gives_a_number(kinds_[2]) && !std::isfinite(values_read_[2])) {
    last_z_not_finite_.count = 1;
    last_z_not_finite_.row = rows_;
    last_z_not_finite_.record = first_record_ + value_records_[2];
    last_z_not_finite_.item = 'z';
    base::fixed_text_buffer<32> shown;
    put_shortest(shown, values_read_[2]);
    last_z_not_finite_.text.set(shown.view());
  }
}

// How the row was read against how it is written: items left as they were,
// values unread, text after them, a row over several records.
void row_account::account_reading(const records::list_end& end, const row_shape& row) {
  const long long row_record = first_record_ + row.first_value;
  const auto shape = [&](const char* why) {
    return [&, why](rows_of_a_kind& k) {
      k.row = rows_;
      k.record = row_record;
      k.last_record = first_record_ + row.last_record;
      k.text = last_text_;
      k.unread = end_text_;
      k.why = why;
    };
  };
  if (row.slash_or_null) {
    const bool slash = std::any_of(kinds_, kinds_ + row.taken,
                                   [](value_kind k) { return k == value_kind::slash; }) ||
                       row.taken < 3;
    first_of(row_incomplete_,
             shape(slash ? "a slash ends the row, and its items keep the values of an earlier row"
                         : "null values (commas with nothing between) keep the values of an "
                           "earlier row"));
  }
  if (row.pair) first_of(row_pair_, shape("a parenthesised pair gives only its first number"));
  if (row.odd) {
    first_of(odd_form_, shape("a number in a form few readers take: an exponent without its "
                              "letter (1.0+5 is 100000) or without digits (1e is 1), read as "
                              "the plain reading reads it"));
  }
  if (row.zero_repeat) {
    first_of(odd_number_, shape("a repeat count of 0 (0*5), which gives one value where a "
                                "count gives none"));
  }
  const std::string_view unread = end_text_.view();
  if (end.repeats_left > 0) {
    first_of(row_values_, shape("a repeat count gives more values than the row takes"));
  } else if (end.text_joined) {
    first_of(row_values_, shape("text holds on to the third value"));
  } else if (!unread.empty() && begins_like_a_number(unread)) {
    first_of(row_values_, shape(row.spans ? "the row has fewer than three values in its first "
                                            "record and takes the rest from the next"
                                          : "values after the third are dropped"));
    // Item 1 where the first record is a lone small integer, as a header may be.
    if (row_values_.count == 1 && rows_ > 1 && is_small_integer(row_start().view())) {
      row_values_.item = static_cast<char>(
          std::count(value_records_, value_records_ + row.taken, row.first_value));
    }
  } else if (!unread.empty()) {
    if (row.spans) {
      first_of(row_text_error_, shape("the row's values come from more than one record, and the "
                                      "last ends in text"));
    } else {
      first_of(row_text_note_, shape("text after the three numbers, not read"));
      last_text_row_record_ = first_record_ + row.last_record;
      if (header_shape_ != nullptr && header_shape_->shared_by(unread))
        first_of(header_row_, shape(""));
    }
  }
  if (row.repeat && !row.spans) {
    first_of(row_repeat_, shape("a repeat count gives several of its values"));
  }
  if (row.spans) first_of(spans_, shape(""));
}

// The place on its line of a row of three numbers: where z falls back, the
// step across from the row before, for where a block header may be missing.
void row_account::account_path() {
  const double x = values_read_[0];
  const double y = values_read_[1];
  const double z = values_read_[2];
  if (rows_ == 1) {
    block_first_z_ = z;
  } else {
    z_rose_ = z_rose_ || z > previous_z_;
    if (z_rose_ && z <= block_first_z_ && z < previous_z_ && fall_back_.block == 0) {
      fall_back_ = {block_, rows_, first_record_ + value_records_[0], false, 0};
    }
    const double step = std::hypot(x - previous_x_, y - previous_y_);
    if (std::isfinite(step)) {
      if (step > longest_) {
        longest_ = step;
        longest_step_ = {block_, rows_, first_record_ + value_records_[0], true, 0};
      }
      steps_ += step;
      ++step_count_;
    }
  }
  previous_x_ = x;
  previous_y_ = y;
  previous_z_ = z;
}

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
