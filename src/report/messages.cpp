#include "report/messages.h"

#include <algorithm>
#include <iterator>

namespace report {
namespace {

constexpr message table[] = {
    {9, severity::severe, "permission to access file denied, unit %d, file %s"},
    {10, severity::severe, "cannot overwrite existing file, unit %d, file %s"},
    {23, severity::severe, "BACKSPACE error, unit %d, file %s"},
    {24, severity::severe, "end-of-file during read, unit %d, file %s"},
    {28, severity::severe, "CLOSE error, unit %d, file %s"},
    {29, severity::severe, "file not found, unit %d, file %s"},
    {30, severity::severe, "open failure, unit %d, file %s"},
    {38, severity::severe, "error during write, unit %d, file %s"},
    {39, severity::severe, "error during read, unit %d, file %s"},
    {41, severity::severe, "insufficient virtual memory"},
    {42, severity::severe, "no such device, unit %d, file %s"},
    {43, severity::severe, "file name specification error, unit %d, file %s"},
    {47, severity::severe, "write to READONLY file, unit %d, file %s"},
    {59, severity::severe, "list-directed I/O syntax error, unit %d, file %s"},
    {64, severity::severe, "input conversion error, unit %d, file %s"},
    {65, severity::error, "floating invalid"},
    {69, severity::error, "process interrupted (SIGINT)"},
    {70, severity::severe, "integer overflow"},
    {71, severity::severe, "integer divide by zero"},
    {72, severity::error, "floating overflow"},
    {73, severity::error, "floating divide by zero"},
    {74, severity::error, "floating underflow"},
    {75, severity::error, "floating point exception"},
    {76, severity::error, "Abort trap signal"},
    {78, severity::error, "process killed (SIGTERM)"},
    {79, severity::error, "process quit (SIGQUIT)"},
    {98, severity::severe,
     "cannot allocate memory for the file buffer - out of memory, unit %d, file %s"},
    {108, severity::severe, "cannot stat file, unit %d, file %s"},
    {138, severity::severe, "array index out of bounds (SIGTRAP)"},
    {140, severity::error, "floating inexact"},
    {154, severity::severe, "array index out of bounds"},
    {168, severity::severe, "Program Exception - illegal instruction"},
    {174, severity::severe, "SIGSEGV, %s"},
};

static_assert(std::is_sorted(std::begin(table), std::end(table),
                             [](const message& a, const message& b) { return a.number < b.number; }));

}  // namespace

const message* find_message(int number) {
  const auto* found = std::lower_bound(std::begin(table), std::end(table), number,
                                       [](const message& m, int n) { return m.number < n; });
  return found != std::end(table) && found->number == number ? found : nullptr;
}

}  // namespace report
