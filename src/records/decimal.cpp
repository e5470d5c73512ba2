#include "records/decimal.h"

#include <charconv>

namespace records {

// Plain decimal forms only; the full grammar replaces this.
decimal_result decimal_to_double(const char* text, std::size_t length, const char*) {
  double value = 0;
  const char* first = text;
  const char* last = text + length;
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc{} || end != last) return {0.0, decimal_status::invalid};
  return {value, decimal_status::ok};
}

}  // namespace records
