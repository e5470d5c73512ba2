// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string_view>

#include <sys/types.h>

// Writing a whole text to a descriptor. A write may take only part of the
// text (a signal arriving in the middle of a long one, a pipe), or be
// interrupted before it writes anything (EINTR): both go on with the rest. A
// write that fails, or takes no byte of a text that is not empty, ends it.
//
// The failure report writes through here inside the signal handler: nothing
// here allocates, and errno is read only right after the write that set it.

namespace base {

// The write(2) to call: base::sys.write, base::sys.write_report or ::write.
using write_function = ssize_t (*)(int descriptor, const void* bytes, std::size_t count);

struct write_result {
  // The bytes that went out: all of them when `error` is 0.
  std::size_t written = 0;
  // 0, or the system error of the write that failed (EIO for a write that
  // took no byte).
  int error = 0;
};

// Goes on with `bytes` after a first write of them returned `first`: the
// caller has made that write itself, on its own fast path.
write_result finish_write(write_function write, int descriptor, std::string_view bytes,
                          ssize_t first);

// All of `bytes`, one write when the descriptor takes them at once.
inline write_result write_all(write_function write, int descriptor, std::string_view bytes) {
  return finish_write(write, descriptor, bytes, write(descriptor, bytes.data(), bytes.size()));
}

}  // namespace base
