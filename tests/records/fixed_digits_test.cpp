// SPDX-License-Identifier: Apache-2.0
// The digit routine of the fixed fields' fast path against snprintf: every
// value below 10^6, the ends of each digit count up to 10^8 and random values.
// The routine's constants were checked for every value below 10^8 once; this
// keeps the routine itself honest after a change.

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/fixed_field_fast.h"

namespace records {
namespace {

std::string as_text(std::uint64_t word) {
  std::string text(8, ' ');
  for (int i = 0; i < 8; ++i)
    text[i] = static_cast<char>((word >> (8 * i)) & 0xFF);
  return text;
}

TEST(EightDigitValues, GivesTheEightDigitsOfEveryValueTried) {
  std::vector<std::uint64_t> values;
  for (std::uint64_t v = 0; v < 1000000; ++v)
    values.push_back(v);
  for (std::uint64_t power = 10; power <= 100000000; power *= 10) {
    values.push_back(power - 1);
    if (power < 100000000) values.push_back(power);
  }
  std::mt19937_64 random(8);
  for (int i = 0; i < 200000; ++i)
    values.push_back(random() % 100000000);
  for (const std::uint64_t v : values) {
    char expected[9];
    std::snprintf(expected, sizeof expected, "%08llu", static_cast<unsigned long long>(v));
    const std::string got = as_text(fixed_fast::eight_digit_values(v) | fixed_fast::zero_bytes);
    if (got != expected) {
      ADD_FAILURE() << v << " gave " << got;
      return;
    }
  }
}

}  // namespace
}  // namespace records
