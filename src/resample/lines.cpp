// SPDX-License-Identifier: Apache-2.0
#include "resample/lines.h"

#include <cstdint>

namespace resample {

std::size_t header_line(std::span<char> line) {
  const records::field_value text{std::span<const char>{FILE1}};
  return records::edit_line(records::header_list, {&text, 1}, line);
}

std::size_t summary_line(int n, std::span<char> line) {
  const summary_values summary = summarise(n);
  // The order is that of the summary's fields: row count, deltaz, first_step. The count goes in as
  // a 32-bit integer whatever the width of int.
  const records::field_value values[] = {std::int32_t{n}, summary.deltaz, summary.first_step};
  return records::edit_line(records::summary_list, values, line);
}

}  // namespace resample
