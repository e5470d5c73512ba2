// SPDX-License-Identifier: Apache-2.0
#include "resample/line_sinks.h"

#include "records/outcome.h"
#include "records/unit.h"
#include "report/failure.h"

namespace resample {

// Hands each line on at once, holding nothing back; only the standard output side looks at the
// outcome of its write.
void standard_output_lines::put_line(std::string_view line) {
  const records::outcome written = records::write_record(records::standard_output_unit, line);
  if (!written.is_done()) report::report_record_failure(records::standard_output_unit, written);
}

void standard_error_lines::put_line(std::string_view line) {
  // Line and line feed are joined first, so both go out in one call.
  line_text out;
  out.put(line).put('\n');
  report::write_standard_error(out.view());
}

}  // namespace resample
