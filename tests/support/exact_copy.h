// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstring>
#include <memory>
#include <string>

namespace test_support {

// The text's bytes in a block of exactly their size, with no terminator
// after them, so that AddressSanitizer catches a read past the text.
inline std::unique_ptr<char[]> exact_copy(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size());
  std::memcpy(copy.get(), text.data(), text.size());
  return copy;
}

}  // namespace test_support
