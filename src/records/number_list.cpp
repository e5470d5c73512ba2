#include "records/number_list.h"

#include <string_view>

#include "records/decimal.h"
#include "records/unit.h"

namespace records {
namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

}  // namespace

// Plain version: blank- or comma-separated numbers only; the full free-form
// rules replace this.
outcome read_number_list(int unit, std::span<double> items) {
  std::string_view record;
  outcome fetched = read_record(unit, record);
  if (!fetched.is_done()) return fetched;
  std::size_t cursor = 0;
  for (double& item : items) {
    while (true) {
      while (cursor < record.size() && is_separator(record[cursor])) ++cursor;
      if (cursor < record.size()) break;
      fetched = read_record(unit, record);
      if (!fetched.is_done()) return fetched;
      cursor = 0;
    }
    const std::size_t start = cursor;
    while (cursor < record.size() && !is_separator(record[cursor])) ++cursor;
    const decimal_result converted = decimal_to_double(record.data() + start, cursor - start);
    if (converted.status != decimal_status::ok) return outcome::error(59);
    item = converted.value;
  }
  return outcome::done();
}

}  // namespace records
