// SPDX-License-Identifier: Apache-2.0
#include "resample/lines.h"

#include <cstdint>

namespace resample {

// Pairs a header's or a block's values with a field list and lets records::edit_line build the
// record in the caller's buffer.
std::size_t header_line(const header_view& header, std::span<char> line) {
  const records::field_value text{std::span<const char>{header.field}};
  return records::edit_line(records::header_list, {&text, 1}, line);
}

std::size_t summary_line(const block_view& rows, std::span<char> line) {
  const summary_values summary = summarise(rows.z, rows.n);
  // The order must match summary_list: row count, deltaz, first step.
  const records::field_value values[] = {std::int32_t{rows.n}, summary.deltaz, summary.first_step};
  return records::edit_line(records::summary_list, values, line);
}

}  // namespace resample
