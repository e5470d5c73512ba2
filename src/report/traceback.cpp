#include "report/traceback.h"

#include <algorithm>
#include <cstring>

namespace report {

// Plain version: the header line only; the frame walk replaces this.
std::size_t append_traceback(char* buffer, std::size_t used, std::size_t capacity, const void*) {
  static constexpr char header[] =
      "Image              PC                Routine            Line        Source             \n";
  const std::size_t n = std::min(sizeof header - 1, capacity - used);
  std::memcpy(buffer + used, header, n);
  return used + n;
}

}  // namespace report
