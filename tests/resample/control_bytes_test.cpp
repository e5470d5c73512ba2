// SPDX-License-Identifier: Apache-2.0
#include "resample/control_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The byte-by-byte reading the fast check stands for.
bool holds_no_control_byte_slowly(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// Every byte value at every place of texts of every length up to 48, over
// the word and block edges of both fast paths, against the slow reading.
TEST(HoldsNoControlByte, AgreesWithTheByteByByteReadingAtEveryPlace) {
  for (std::size_t length = 0; length <= 48; ++length) {
    const std::string plain(length, '7');
    ASSERT_TRUE(resample::holds_no_control_byte(plain)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string text = plain;
        text[at] = static_cast<char>(byte);
        ASSERT_EQ(resample::holds_no_control_byte(text), holds_no_control_byte_slowly(text))
            << "length " << length << ", byte " << byte << " at " << at;
      }
    }
  }
}

}  // namespace
