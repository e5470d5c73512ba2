// SPDX-License-Identifier: Apache-2.0
// How the check tells what a record holds as a row: rows the list reader
// reads in full, and the ones where it drops text, keeps earlier values or
// stops.

#include "resample/row_reading.h"

#include <string>

#include <gtest/gtest.h>

namespace resample {
namespace {

TEST(ReadAsRow, NamesTheShapeTheTokenAndTheRule) {
  struct row {
    const char* record;
    row_shape shape;
    std::string token;   // "" when none is given
    std::string reason;  // a part of it; "" for three_numbers
    const char* why;
  };
  const row rows[] = {
      {"510702.437 4118716.235 -1829.887", row_shape::three_numbers, "", "", "blanks"},
      {"509645.91,4118563.01,-2082.65", row_shape::three_numbers, "", "", "commas"},
      {"\t1 , 2 ,3 ,", row_shape::three_numbers, "", "", "a comma after the third value separates"},
      {"1 2 NaN", row_shape::three_numbers, "", "", "a NaN word is a number"},
      {"3 4 5 line 5", row_shape::text_after, "line 5", "not read", "a header read as a row"},
      {"1 2 3 4", row_shape::text_after, "4", "not read", "a fourth column"},
      {"/ line 5", row_shape::too_few_values, "/ line 5", "slash", "a slash keeps all three"},
      {"1,,3", row_shape::too_few_values, "", "null values", "two commas"},
      {",2,3", row_shape::too_few_values, "", "null values", "a comma before the first value"},
      {"1 2", row_shape::too_few_values, "", "next record", "the row goes on"},
      {"1;2;3", row_shape::not_a_row, "1;2;3", "separates nothing", "semicolons"},
      {"1 2 1e999", row_shape::not_a_row, "1e999", "out of range", "overflow"},
      {"1 2 3text", row_shape::not_a_row, "3text", "non-number", "a letter after a number"},
      {"1-2-3 4 5", row_shape::not_a_row, "1-2-3", "non-number", "the conversion refuses it"},
      {"3*1.5", row_shape::not_a_row, "3*1.5", "repeat count", "read, but not plain"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const row_reading got = read_as_row(r.record);
    EXPECT_EQ(got.shape, r.shape);
    EXPECT_EQ(std::string(got.token), r.token);
    if (r.reason.empty()) {
      EXPECT_EQ(got.reason, nullptr);
    } else {
      ASSERT_NE(got.reason, nullptr);
      EXPECT_NE(std::string(got.reason).find(r.reason), std::string::npos) << got.reason;
    }
  }
}

}  // namespace
}  // namespace resample
