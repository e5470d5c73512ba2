// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string_view>

// The shape of what a run writes, written out here as the tests' own
// numbers rather than taken from the program, so that a change in the
// program's shows. Free of any test framework: the fuzz targets use it too.

namespace test_support {

inline constexpr int block_count = 11;        // blocks a run reads
inline constexpr int file_headers = 2;        // header records before the first block
inline constexpr int resampled_points = 300;  // records written for each block
inline constexpr int max_rows = 1000;         // rows a block can have before it is split
inline constexpr std::size_t header_length = 80;
inline constexpr std::size_t resampled_length = 60;  // three fields of 20
inline constexpr std::size_t summary_length = 65;
inline constexpr std::string_view summary_label = " n, deltaz, zmin = ";

}  // namespace test_support
