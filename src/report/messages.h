#pragma once

// The message table: every failure this program can report, with its
// severity and its exact text. "%d" in a text takes the unit number and "%s"
// the file name (or, for SIGSEGV, a description).

namespace report {

enum class severity { plain, info, warning, error, severe };

struct message {
  int number;
  severity level;
  const char* text;
};

// nullptr when `number` is not in the table.
const message* find_message(int number);

}  // namespace report
