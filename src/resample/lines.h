// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "records/fields.h"
#include "resample/blocks.h"

// The lines the run writes, built from the views the pass hands the modes
// (blocks.h), each with its line feed: the conversion writes them, --strict and
// --verify keep them.

namespace resample {

// The bytes of a whole output: the two titles and eleven block headers, and
// 300 resampled records a block.
inline constexpr std::size_t output_length =
    (2 + block_count) * records::header_line_length +
    std::size_t{block_count} * resampled_points * records::resampled_line_length;

// The header's 80-column field as a record, into `line` (room for
// records::max_line_length bytes); its length.
std::size_t header_line(const header_view& header, std::span<char> line);

// The block's summary, into `line`; its length.
std::size_t summary_line(const block_view& rows, std::span<char> line);

// The block's 300 resampled records, each handed to `put`.
// Editing numbers is most of the run's work, and every record of a block
// repeats x and y: their fields are edited once, z's for each record.
template <class Put>
void put_resampled(const block_view& rows, Put put) {
  constexpr int width = records::resampled_width;
  constexpr int digits = records::resampled_digits;
  std::array<char, records::resampled_line_length> line;
  const double z1 = rows.z[0];
  records::edit_fixed_out(rows.x[0], width, digits, line.data());
  records::edit_fixed_out(rows.y[0], width, digits, line.data() + width);
  line.back() = '\n';
  for (int k = 1; k <= resampled_points; ++k) {
    records::edit_fixed_out<width, digits>(resampled_z(z1, k), line.data() + 2 * width);
    put(std::string_view{line.data(), line.size()});
  }
}

}  // namespace resample
