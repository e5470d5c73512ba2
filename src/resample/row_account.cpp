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

// A null value and a slash leave their item as it was, so what the item then holds was not read
// from this row; pairs, repeats and odd forms do count as numbers.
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

// Keeps the first of a kind; counts them all.
template <class Set>
void first_of(row_account::rows_of_a_kind& kind, Set set) {
  // The count goes up on every call, but set runs just for the call that finds it at 0, so the
  // details stay those of the first row until start_block clears the kind.
  if (kind.count++ == 0) set(kind);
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
  // A record of 70 bytes is cut to its first 64, so likely_cause too sees no more than that when
  // it is given a kept text. The bytes have no terminating zero; length bounds them.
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
  // A null value counts as a value here, since took sets the flag for whatever kind it is given.
  if (record_blank_ || record_has_value_) return;
  if (first_lost_ < 0) {
    first_lost_ = records_ - 1;
    // last_text_ still holds the record being closed, because fetched calls this before it stores
    // the new one.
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

}  // namespace resample
