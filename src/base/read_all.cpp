// SPDX-License-Identifier: Apache-2.0
#include "base/read_all.h"

#include <cerrno>

#include "base/system.h"

namespace base {

ssize_t read_retrying(int descriptor, char* into, std::size_t count) {
  ssize_t n;
  do {
    n = sys.read(descriptor, into, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t read_fully(int descriptor, char* into, std::size_t count) {
  std::size_t done = 0;
  // One read may return fewer bytes than asked, so each round asks for the rest behind what has
  // arrived. Only a read of 0 bytes ends it early; a count of 0 reads nothing.
  while (done < count) {
    const ssize_t n = read_retrying(descriptor, into + done, count - done);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace base
