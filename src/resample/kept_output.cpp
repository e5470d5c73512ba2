// SPDX-License-Identifier: Apache-2.0
#include "resample/kept_output.h"

#include <algorithm>
#include <cassert>
#include <span>

#include "resample/lines.h"

namespace resample {

// Appends every line at the end of what its fixed buffer already holds, so headers and blocks must
// arrive in the order the run would write them.
void kept_output::keep_header(const header_view& header) {
  assert(output_length_ + records::header_line_length <= output_size);
  output_length_ += header_line(header, std::span{output_}.subspan(output_length_));
}

void kept_output::keep_block(const block_view& rows) {
  assert(summaries_length_ + records::summary_line_length <= summaries_size);
  summaries_length_ += summary_line(rows, std::span{summaries_}.subspan(summaries_length_));
  // put_resampled refills one line buffer for each record, so the bytes are copied out before it
  // edits the next z.
  put_resampled(rows, [this](std::string_view line) {
    assert(output_length_ + line.size() <= output_size);
    std::copy(line.begin(), line.end(), output_.begin() + static_cast<long>(output_length_));
    output_length_ += line.size();
  });
}

}  // namespace resample
