// SPDX-License-Identifier: Apache-2.0
#pragma once

// The plain reading of an input file, as a person would read it, written
// apart from the program's own reader (it never calls it): the oracle that
// the check's errors are held to. Free of GoogleTest, for the fuzz targets.
//
// - Records end at line feeds; one carriage return before a line feed is
//   dropped. The first two records are titles.
// - A record's tokens are split at blanks, tabs and
//   commas (a carriage return inside a record is none of them). A value is a number that
//   std::from_chars reads whole (an exponent letter D or Q read as E, one leading '+' allowed;
//   an exponent's sign without its letter, "1.0+5", and a letter without digits, "1e",
//   taken as the program's reader takes them), or
//   r*number with r a count of 1 or more, giving r values.
// - A data record holds values only (none, for a blank record), or three
//   values or more followed by a token that does not begin like a number
//   (a digit, or a sign or point before a digit): a comment or a unit.
// - Each block is a header record and the data records after it; the first
//   record that is not a data record is the next block's header. The values
//   of a block's data records, in order, make its rows, three each, and
//   every row begins at the start of a record: a record either starts rows
//   (three values) or completes the row the records before it began.
//   Anything else is irregular, and the plain reading of that block is not
//   defined.
// - After the eleventh block, a data record with three values or more is a
//   row the program never reads.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct plain_block {
  std::string header;
  std::vector<std::array<double, 3>> rows;
  bool regular = true;
  std::string irregular;  // why, when it is not regular
};

struct plain_reading {
  std::vector<std::string> titles;  // up to two
  std::vector<plain_block> blocks;  // up to eleven
  bool rows_after = false;          // a row after the eleventh block
};

plain_reading read_plainly(std::string_view file);

}  // namespace test_support
