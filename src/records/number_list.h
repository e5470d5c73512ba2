// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "records/outcome.h"

// Reads one free-form list of numbers from a unit into `items`: values
// separated by blanks, tabs, commas or record ends, spread over as many
// records as needed; null values (commas) and a slash leave items as they
// are; "r*value" repeats a value. The rest of the last record fetched is
// dropped.
//
// Outcomes: done; end of file when the file ends before every item has a
// value; error 59 (syntax) or 64 (conversion) with the unit standing after
// the offending record, which step_back then delivers again; 39 or 98 from
// the record layer. Items before the failing one keep what they received.
//
//   "1.5 2.5 3.5" -> done, 1.5 2.5 3.5     "ZONE A" -> error 59, untouched

namespace records {

outcome read_number_list(int unit, std::span<double> items);

// How an item got its value.
enum class value_kind : std::uint8_t {
  number,  // a number's text
  pair,    // the first number of a parenthesised pair "(a, b)"
  repeat,  // a value given by "r*value", the first of them included
  null,    // a null value (two commas, or "r*" with nothing after it): the item is unchanged
  slash,   // a slash: the list ends here, this item and the rest unchanged
  // A number in a form that few readers take, given directly, in a pair or
  // repeated: an exponent with a sign but no letter ("1.0+5" is 100000), an
  // exponent letter without digits ("1e").
  odd_number,
  // A value after a repeat count of 0 ("0*5", which gives one value).
  zero_repeat,
};

// Why a read ended with error 59 or 64.
enum class list_fault : std::uint8_t {
  none,           // the read did not end with 59 or 64
  not_a_number,   // a word or a character that begins no value ("ZONE", "#")
  broken_number,  // a number's text with a character no number holds ("1.2.3", "12abc")
  separator,      // a number followed by ; : or |, which separate nothing ("1;2;3")
  out_of_range,   // a number beyond the largest double ("1e999")
  logical,        // a logical constant (".true.", "T")
  character,      // a character constant ("'text'")
  parenthesis,    // a right parenthesis without its pair
  pair,           // a parenthesised pair that is not two numbers
  repeat_count,   // a repeat count below 0 or beyond 2147483647, or one repeated
};

// The fault in words, completing "'<token>' is ...":
//   out_of_range -> "a value out of range for a double"
const char* fault_text(list_fault fault);

// How a read ended, for an observer.
struct list_end {
  static list_end of(outcome result) {
    list_end end;
    end.result = result;
    return end;
  }

  outcome result;
  // done: what the last record holds after the last value, past blanks and a
  // comma that only separates ("" when nothing; after a slash, what follows
  // the slash). Error 59 or 64: the token that failed, up to the next blank,
  // comma, slash or parenthesis. Any other outcome: "".
  std::string_view text{};
  list_fault fault = list_fault::none;  // error 59 or 64: why; none otherwise
  // Error 59 or 64: the record (numbered as the observer's) where the
  // failing value begins; for a character constant, the record of its
  // opening quotation mark, which may lie records before the one it failed
  // in. 0 otherwise.
  int fault_record = 0;
  // done: `text` follows the last value with no blank, tab or comma between
  // ("1 2 3/" leaves "/" joined), so that it belongs to the value's token.
  bool text_joined = false;
  // done: values that a repeat count still had to give when the items were
  // full ("2*1 2*3" gives 1 1 3 and leaves one 3), which the read drops.
  std::int64_t repeats_left = 0;
};

// What a read took, told as it goes: the account of a read, for a caller that
// must say what the reader made of the text (the check). The reader calls it
// at these points and nowhere else; a read without an observer does no work
// for it. Texts are valid only during the call.
class list_observer {
 public:
  // Each record the read fetched, the first included; the records of one
  // read are numbered from 0 in this order.
  virtual void fetched(std::string_view record) = 0;
  // An item's value: how it was given, the value the item holds now, and the
  // record (numbered as above) where its text was.
  virtual void took(value_kind kind, double value, int record) = 0;
  // The end of the read, after every took.
  virtual void ended(const list_end& end) = 0;

 protected:
  ~list_observer() = default;
};

// read_number_list with an observer: the same reading, told to `observer`.
outcome read_number_list(int unit, std::span<double> items, list_observer& observer);

// The same reading of one record's text alone, as if the file ended after it
// (end of file where the list would go on into another record), from no
// unit: how a record would read as a row, by the reader's own rules.
//   "1 2 3" -> done     "1 2" -> end of file     "ZONE" -> error 59
outcome read_number_list(std::string_view record, std::span<double> items, list_observer& observer);

}  // namespace records
