// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string_view>

namespace base {

// A dash that a word processor or a web page puts where '-' was typed:
// U+2010 to U+2015 (hyphen to horizontal bar) and U+2212 (minus sign), as
// UTF-8. 3 for one at the start of `text`, else 0.
constexpr std::size_t typographic_dash_at(std::string_view text) {
  if (text.size() < 3 || text[0] != '\xE2') return 0;
  const auto second = static_cast<unsigned char>(text[1]);
  const auto third = static_cast<unsigned char>(text[2]);
  if (second == 0x80 && third >= 0x90 && third <= 0x95) return 3;
  if (second == 0x88 && third == 0x92) return 3;
  return 0;
}

}  // namespace base
