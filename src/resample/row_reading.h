// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

// How one record reads as a data row, told in words for the check: whether it
// holds exactly three numbers and nothing else, and if not, what is there
// instead. It follows the list reader's rules (blanks, tabs and commas
// separate; a slash ends the list; two commas give a null value; a number's
// text ends at a blank, tab, comma, slash or right parenthesis) for the plain
// rows a line file holds; repeat counts and parenthesised pairs count as
// something other than a plain number.
//
// `reason` completes a sentence about the token for not_a_row ("'1e999' is
// ...") and stands alone otherwise:
//
//   "1.5 2.5 3.5"   -> three_numbers
//   "3 4 5 line 5"  -> text_after, token "line 5"
//   "/ line 5"      -> too_few_values, token "/ line 5"
//   "1,,3"          -> too_few_values (a null value)
//   "1;2;3"         -> not_a_row, token "1;2;3", "split by a character that separates nothing ..."
//   "1 2 1e999"     -> not_a_row, token "1e999", "a value out of range for a double"

namespace resample {

enum class row_shape {
  three_numbers,   // three plain numbers, nothing after them
  text_after,      // three numbers, then text that the reader drops
  too_few_values,  // a slash or null values: some of the row keep earlier values
  not_a_row,       // a token that is not a plain number
};

struct row_reading {
  row_shape shape;
  std::string_view token;  // text_after: the rest of the record; not_a_row: the token
  const char* reason;      // why, in words (nullptr for three_numbers)
};

row_reading read_as_row(std::string_view record);

}  // namespace resample
