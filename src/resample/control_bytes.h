// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace resample {

// Whether `text` holds no byte below 0x20 (tab and carriage return among
// them) and no 0x7F, looked at eight bytes at a time: every record read is
// looked at for control bytes and carriage returns, and most hold neither.
inline bool holds_no_control_byte(std::string_view text) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = 0x8080808080808080;
  const auto plain_word = [&](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    // A byte below 0x20, or a byte 0x7F (zero after the exclusive or).
    const std::uint64_t below = (word - 0x20 * ones) & ~word & highs;
    const std::uint64_t rubout = word ^ (0x7F * ones);
    return (below | ((rubout - ones) & ~rubout & highs)) == 0;
  };
  if (text.size() < 8) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  }
  for (std::size_t at = 0; at + 8 <= text.size(); at += 8) {
    if (!plain_word(at)) return false;
  }
  // The last eight bytes, over the words before them.
  return plain_word(text.size() - 8);
}

}  // namespace resample
