#pragma once

// The result of every record operation: done, end of file, or an error with
// its message number. Nothing in the record layer reports or throws; the run
// decides per statement whether an outcome is handled or becomes a report.

namespace records {

enum class outcome_kind { done, end_of_file, error };

// Message number of the end-of-file outcome.
inline constexpr int end_of_file_message = 24;

struct [[nodiscard]] outcome {
  outcome_kind kind = outcome_kind::done;
  int message = 0;  // message number; 0 when done, 24 for end of file
  int number = 0;   // what a statement that handles errors receives; equals
                    // message except for a step back on a file that cannot seek

  static constexpr outcome done() { return {}; }
  static constexpr outcome end_of_file() {
    return {outcome_kind::end_of_file, end_of_file_message, end_of_file_message};
  }
  static constexpr outcome error(int message_number) {
    return {outcome_kind::error, message_number, message_number};
  }
  static constexpr outcome error(int message_number, int outcome_number) {
    return {outcome_kind::error, message_number, outcome_number};
  }

  constexpr bool is_done() const { return kind == outcome_kind::done; }
  friend constexpr bool operator==(const outcome&, const outcome&) = default;
};

}  // namespace records
