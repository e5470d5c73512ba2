// SPDX-License-Identifier: Apache-2.0
#include "resample/row_reading.h"

#include <cstddef>

#include "records/decimal.h"
#include "records/number_grammar.h"

namespace resample {
namespace {

namespace grammar = records::grammar;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Why a token is not a plain number, or nullptr when it is one.
const char* fault_of(std::string_view token) {
  // Looks at the characters before converting, so that the reason can name what is wrong: "3*1.5"
  // stops at its asterisk and "1;2;3" at the first semicolon, where the conversion would have no
  // such detail.
  for (const char c : token) {
    const grammar::char_class kind = grammar::class_of(c);
    if (kind == grammar::char_class::word)
      break;  // an infinity or NaN word: the conversion decides
    if (kind == grammar::char_class::asterisk) return "a repeat count, not a plain number";
    if (kind != grammar::char_class::other) continue;
    if (c == ';' || c == ':' || c == '|') {
      return "split by a character that separates nothing (values are separated by blanks or "
             "commas)";
    }
    if (c == '(') return "a parenthesised pair, not a plain number";
    return "a non-number";
  }
  // "1e999" has nothing to object to in its characters; the conversion finds that it is out of
  // range.
  const records::decimal_result converted = records::decimal_to_double(token.data(), token.size());
  switch (converted.status) {
    case records::decimal_status::ok: return nullptr;
    case records::decimal_status::overflow: return "a value out of range for a double";
    case records::decimal_status::invalid: return "a non-number";
  }
  return "a non-number";
}

}  // namespace

row_reading read_as_row(std::string_view record) {
  std::size_t at = 0;
  int values = 0;
  int nulls = 0;
  bool after_value = false;  // a comma right after a value only separates
  // Null values count towards the three as well, so a record is judged as a row even when commas
  // stand in for numbers.
  while (values < 3) {
    while (at < record.size() && is_blank(record[at]))
      ++at;
    if (at == record.size()) {
      return {row_shape::too_few_values,
              {},
              "fewer than three values: the row goes on in the next record"};
    }
    const char c = record[at];
    if (c == '/')
      return {row_shape::too_few_values, record.substr(at),
              "a slash ends the row: the values after it keep earlier ones"};
    // In "1,,3" the first comma closes the 1 and clears the flag, and the second counts as a null;
    // a comma at the start of the record is a null too.
    if (c == ',') {
      if (!after_value) {
        ++values;
        ++nulls;
      }
      after_value = false;
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < record.size() && !grammar::is_terminator(record[end]))
      ++end;
    const std::string_view token = record.substr(at, end - at);
    if (const char* fault = fault_of(token)) return {row_shape::not_a_row, token, fault};
    ++values;
    after_value = true;
    at = end;
  }
  // Tested after the loop, so a bad token that follows a null is reported as not_a_row first.
  if (nulls > 0) {
    return {row_shape::too_few_values,
            {},
            "null values (commas with nothing between) keep earlier values"};
  }
  // One comma after the third number is passed over as its separator: "1 2 3, end" leaves "end",
  // while in "1,2,3,," the second comma is already text after the row.
  while (at < record.size() && (is_blank(record[at]) || (record[at] == ',' && after_value))) {
    if (record[at] == ',') after_value = false;
    ++at;
  }
  if (at == record.size()) return {row_shape::three_numbers, {}, nullptr};
  return {row_shape::text_after, record.substr(at),
          "text after the three numbers, which is not read"};
}

}  // namespace resample
