// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "records/fields.h"
#include "resample/blocks.h"

// The lines the run writes, built from FILE1 and X, Y, Z as the run holds
// them, each with its line feed: the conversion writes them, --strict and
// --verify keep them.

namespace resample {

// The bytes of a whole output: the two titles and eleven block headers, and
// 300 resampled records a block.
inline constexpr std::size_t output_length =
    (2 + block_count) * records::header_line_length +
    std::size_t{block_count} * resampled_points * records::resampled_line_length;

// The header in FILE1 as an 80-column record, into `line` (room for
// records::max_line_length bytes); its length.
std::size_t header_line(std::span<char> line);

// The summary of a block of n rows, into `line`; its length.
std::size_t summary_line(int n, std::span<char> line);

// The 300 resampled records of the block in X, Y, Z, each handed to `put`.
// Editing numbers is most of the run's work, and every record of a block
// repeats x and y: their fields are edited once, z's for each record.
template <class Put>
void put_resampled(Put put) {
  constexpr int width = records::resampled_width;
  constexpr int digits = records::resampled_digits;
  std::array<char, records::resampled_line_length> line;
  records::edit_fixed_out(X[0], width, digits, line.data());
  records::edit_fixed_out(Y[0], width, digits, line.data() + width);
  line.back() = '\n';
  for (int k = 1; k <= resampled_points; ++k) {
    records::edit_fixed_out<width, digits>(resampled_z(k), line.data() + 2 * width);
    put(std::string_view{line.data(), line.size()});
  }
}

}  // namespace resample
