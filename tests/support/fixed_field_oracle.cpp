// SPDX-License-Identifier: Apache-2.0
#include "support/fixed_field_oracle.h"

#include <bit>
#include <cstdint>
#include <cstdio>

namespace test_support {
namespace {

// The field rules applied to a correctly rounded decimal text with exactly
// `digits` places ("%.*f" style: optional minus, digits, point unless digits is 0).
std::string field_text(std::string decimal, int width, int digits) {
  bool minus = decimal[0] == '-';
  if (minus) decimal.erase(0, 1);
  if (digits == 0) decimal += '.';
  if (decimal.find_first_not_of("0.") == std::string::npos) minus = false;
  const std::size_t sign = minus ? 1 : 0;
  if (decimal.starts_with("0.") && sign + decimal.size() > static_cast<std::size_t>(width)) {
    decimal.erase(0, 1);
  }
  if (minus) decimal.insert(0, 1, '-');
  if (decimal.size() > static_cast<std::size_t>(width)) return std::string(width, '*');
  return std::string(width - decimal.size(), ' ') + decimal;
}

// Adds one unit of the last place to an unsigned decimal text.
std::string increment_last_digit(std::string decimal) {
  for (std::size_t i = decimal.size(); i-- > 0;) {
    if (decimal[i] == '.') continue;
    if (decimal[i] != '9') {
      ++decimal[i];
      return decimal;
    }
    decimal[i] = '0';
  }
  return "1" + decimal;
}

}  // namespace

std::string printed(double value, int digits) {
  const int length = std::snprintf(nullptr, 0, "%.*f", digits, value);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.*f", digits, value);
  return text;
}

bool exactly_halfway(double value, int digits) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value) & ~(1ull << 63);
  const int biased_exponent = static_cast<int>(bits >> 52);
  if (biased_exponent == 0x7FF) return false;
  std::uint64_t significand = bits & ((1ull << 52) - 1);
  int exponent = -1074;
  if (biased_exponent != 0) {
    significand |= 1ull << 52;
    exponent = biased_exponent - 1075;
  }
  if (significand == 0) return false;
  return exponent + std::countr_zero(significand) == -(digits + 1);
}

fixed_field_expectation expected_fixed_field(double value, int width, int digits) {
  fixed_field_expectation expected;
  expected.rounded = field_text(printed(value, digits), width, digits);
  if (exactly_halfway(value, digits)) {
    // "%.*f" with one more place is exact here and ends in 5; the two
    // neighbours are that text cut before the 5 and the cut plus one unit.
    std::string exact = printed(value, digits + 1);
    exact.pop_back();
    if (digits == 0) exact.pop_back();
    const bool minus = exact[0] == '-';
    const std::string magnitude = minus ? exact.substr(1) : exact;
    expected.down = field_text(exact, width, digits);
    expected.up = field_text((minus ? "-" : "") + increment_last_digit(magnitude), width, digits);
  }
  return expected;
}

}  // namespace test_support
