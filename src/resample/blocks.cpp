// SPDX-License-Identifier: Apache-2.0
#include "resample/blocks.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "records/fields.h"
#include "records/number_list.h"
#include "records/unit.h"

namespace resample {

records::outcome read_header(block_data& data) {
  const std::span<char> target{data.header};
  return records::read_fields(records::input_unit, records::header_list, {&target, 1});
}

records::outcome read_trailing_record(std::string_view& record, long long& number) {
  const records::outcome read = records::read_record(records::input_unit, record);
  number = records::unit_record_number(records::input_unit) - 1;
  return read;
}

namespace {

// The row loop: one for the run and one for the check, neither testing for
// an observer on every row.
template <bool observed>
block_rows read_rows_with(block_data& data, row_observer* observer) {
  block_rows rows;
  int j = 1;
  for (; j <= max_rows; ++j) {
    double row[3] = {data.x[j - 1], data.y[j - 1], data.z[j - 1]};
    if constexpr (observed) {
      observer->read_starts_at(records::unit_record_number(records::input_unit));
    }
    const records::outcome result =
        observed ? records::read_number_list(records::input_unit, row, *observer)
                 : records::read_number_list(records::input_unit, row);
    data.x[j - 1] = row[0];
    data.y[j - 1] = row[1];
    data.z[j - 1] = row[2];
    if (result.is_done()) continue;
    rows.n = j - 1;
    if (result.kind == records::outcome_kind::end_of_file) return rows;
    // A record that does not read as a row ends the block. A failing system
    // read or a lack of memory says nothing about the data: taken as the end
    // of a block it would turn an I/O error into wrong output and status 0,
    // so it goes back to be reported like any other failure.
    if (result.name != base::message::syntax_error &&
        result.name != base::message::conversion_error) {
      rows.failure = result;
      return rows;
    }
    rows.end = rows_end::next_header;
    break;
  }
  if (j > max_rows) {
    rows.n = max_rows;
    rows.end = rows_end::row_limit;
  }
  rows.failure = records::step_back(records::input_unit);
  rows.read_again = records::unit_record_number(records::input_unit);
  return rows;
}

}  // namespace

block_rows read_rows(block_data& data, row_observer* observer) {
  return observer == nullptr ? read_rows_with<false>(data, nullptr)
                             : read_rows_with<true>(data, observer);
}

summary_values summarise(std::span<const double, max_rows> z, int n) {
  return {z[std::max(n, 1) - 1] - z[0], z[1] - z[0]};
}

}  // namespace resample
