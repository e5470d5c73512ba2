// SPDX-License-Identifier: Apache-2.0
// decimal_to_double on arbitrary bytes, under the run's floating-point mode.
// Where the text is a plain decimal that strtod reads the same way, the bits
// must be strtod's; everywhere, the value must fit its status, and the end
// must say where the conversion stopped. libFuzzer hands over exactly `size`
// bytes, so AddressSanitizer catches a read past the text.

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "records/decimal.h"
#include "records/exact_paths.h"
#include "support/fp_mode.h"

namespace {

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
bool is_plain_decimal(const std::string& text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Set per input, not in LLVMFuzzerInitialize: the corpus replay calls only
  // this function. strtod, the oracle, runs under the mode too.
  const test_support::scoped_run_fp_mode mode;
  const char* text = reinterpret_cast<const char*>(data);
  const records::decimal_result result = records::decimal_to_double(text, size);
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(result.value);
  const char* last = text + size;

  fuzz_check(result.end >= text && result.end <= last, "the end lies within the text");
  if (result.status != records::decimal_status::invalid) {
    fuzz_check(result.end == last, "a number is the whole text");
  } else if (result.end != last) {
    // The stop depends on the bytes up to it and on nothing after: the text
    // cut just after the offending byte stops at the same byte, the same way.
    const std::size_t kept = static_cast<std::size_t>(result.end - text) + 1;
    const records::decimal_result cut = records::decimal_to_double(text, kept);
    fuzz_check(cut.status == records::decimal_status::invalid && cut.end == result.end &&
                   std::bit_cast<std::uint64_t>(cut.value) == bits,
               "an invalid text stops at the same byte when cut just after it");
  }

  switch (result.status) {
    case records::decimal_status::overflow:
      fuzz_check(std::isinf(result.value), "overflow gives an infinity");
      break;
    case records::decimal_status::invalid:
      fuzz_check(bits == 0 || std::isinf(result.value) || std::isnan(result.value),
                 "invalid gives +0 unless the text is an infinity or NaN word");
      break;
    case records::decimal_status::ok: break;
  }

  // The fast path against the exact conversion it bypasses, on the whole
  // text and, as the list reader takes it, up to a terminator.
  const records::decimal_result exact = records::decimal_to_double_exact(text, size);
  fuzz_check(std::bit_cast<std::uint64_t>(exact.value) == bits && exact.status == result.status &&
                 exact.end == result.end,
             "the fast path gives the exact conversion's result");
  const records::plain_decimal plain = records::read_plain_decimal({text, size}, 0);
  if (plain.taken) {
    const records::decimal_result number = records::decimal_to_double_exact(text, plain.end);
    fuzz_check(
        number.status == records::decimal_status::ok &&
            std::bit_cast<std::uint64_t>(number.value) == std::bit_cast<std::uint64_t>(plain.value),
        "a plain decimal taken from a record is the exact conversion's value");
    fuzz_check(plain.end == size ||
                   std::string_view(" \t,/)").find(text[plain.end]) != std::string_view::npos,
               "a plain decimal ends at a terminator or the record end");
  }

  const std::string copy(text, size);
  if (is_plain_decimal(copy)) {
    errno = 0;
    const double expected = std::strtod(copy.c_str(), nullptr);
    fuzz_check(bits == std::bit_cast<std::uint64_t>(expected), "the bits are strtod's");
    fuzz_check((result.status == records::decimal_status::overflow) == std::isinf(expected),
               "overflow exactly when the nearest double is infinite");
  }
  return 0;
}
