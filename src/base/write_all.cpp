// SPDX-License-Identifier: Apache-2.0
#include "base/write_all.h"

#include <cerrno>

namespace base {

write_result finish_write(write_function write, int descriptor, std::string_view bytes, ssize_t n) {
  std::size_t done = 0;
  for (;;) {
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      if (done == bytes.size()) return {done, 0};
    } else if (n < 0 && errno == EINTR) {
      // Interrupted before anything was written: again.
    } else if (done == bytes.size()) {
      return {done, 0};  // an empty text
    } else {
      return {done, n < 0 ? errno : EIO};
    }
    n = write(descriptor, bytes.data() + done, bytes.size() - done);
  }
}

}  // namespace base
