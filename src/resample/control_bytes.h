// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace resample {

// Whether `text` holds no byte below 0x20 (tab and carriage return among
// them) and no 0x7F. Every record read for rows is looked at, and most hold
// neither: sixteen bytes at a time where the processor has SSE2 (every
// x86-64 does), eight at a time otherwise.
inline bool holds_no_control_byte(std::string_view text) {
  const std::size_t size = text.size();
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i highest_control = _mm_set1_epi8(0x1F);
    const __m128i rubout = _mm_set1_epi8(0x7F);
    const auto plain_block = [&](std::size_t at) {
      __m128i block;
      std::memcpy(&block, text.data() + at, 16);
      // A byte at most 0x1F is the unsigned minimum of itself and 0x1F.
      const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(block, highest_control), block);
      return _mm_movemask_epi8(_mm_or_si128(control, _mm_cmpeq_epi8(block, rubout))) == 0;
    };
    for (std::size_t at = 0; at + 16 <= size; at += 16) {
      if (!plain_block(at)) return false;
    }
    // The last sixteen bytes, over the blocks before them.
    return plain_block(size - 16);
  }
#endif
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
  if (size < 8) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  }
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    if (!plain_word(at)) return false;
  }
  // The last eight bytes, over the words before them.
  return plain_word(size - 8);
}

}  // namespace resample
