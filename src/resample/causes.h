// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string_view>

#include "base/fixed_text.h"

// What a person most likely did when a record does not read as they meant,
// told from the record's text, with the fix: for the detail of a finding
// about that record. The texts complete "...: " and say what to do.
//
//   "1,5 2,5 3,5"  -> "decimal commas ('1,5'): ..."
//   "ZONE A"       -> nullptr

namespace resample {

// A cause seen in `record`, or nullptr when it shows none of those known:
// a Unicode minus or dash where '-' belongs, numbers in quotation marks,
// thousands separators, decimal commas.
const char* likely_cause(std::string_view record);

// The text of a UTF-16 file, seen in its first record: a byte-order mark
// FF FE or FE FF, or a NUL byte beside every other letter.
bool looks_like_utf16(std::string_view first_record);

// A byte that separates values as a blank does: space, tab, carriage return.
constexpr bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// How `text` alone reads as a list of three items by the reader's own rules
// (records::read_number_list on a record's text): whether the read is done,
// and how many of the items it took are numbers (not nulls or slashes).
struct list_reading {
  bool done = false;
  int numbers = 0;
};
list_reading read_as_list(std::string_view text);

// `text` as a finding quotes it, its first `columns` bytes (not cutting a
// UTF-8 character): a control byte as '?', a character that looks like a
// blank, a dash or nothing by its code and name ("<U+00A0 no-break
// space>"), a byte that is no UTF-8 by its value ("<byte 0x96>"); other
// characters as written.
void put_quoted(base::fixed_text& out, std::string_view text, std::size_t columns);

// The detail of a file whose last record, `record` ('text', `what` it is:
// the block's last row, blanks after it), has no line feed: it may have
// been cut.
void put_maybe_cut(base::fixed_text& out, long long record, std::string_view text,
                   const char* what);

// Whether `record` holds one integer of at most six digits and blanks: a
// line number, as a header may be.
bool is_small_integer(std::string_view record);

// A UTF-8 byte-order mark at the start of the first record.
bool has_utf8_byte_order_mark(std::string_view first_record);

}  // namespace resample
