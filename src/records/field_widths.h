// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace records {

// The record geometry of the run's lists, each width named once.
// A header record: one text field (A80).
inline constexpr int header_width = 80;
// A summary record: the count (I6), then deltaz and the first z step (F20.10).
inline constexpr int summary_count_width = 6;
inline constexpr int summary_width = 20;
inline constexpr int summary_digits = 10;
// A resampled record: x, y and z (F20.9).
inline constexpr int resampled_width = 20;
inline constexpr int resampled_digits = 9;

// The fixed fields of the summary and of the resampled records share one
// width, which the fast editor of fixed_field_fast.h is made for.
static_assert(summary_width == resampled_width);
inline constexpr int fixed_field_width = resampled_width;

}  // namespace records
