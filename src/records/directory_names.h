// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include "base/system.h"

namespace records {

// Hands the name of each entry of the directory open on `descriptor` to
// `each` until it returns false, the entries end or reading them fails.
// Through getdents64, which allocates nothing (unlike readdir).
template <class Each>
void for_each_name(int descriptor, Each each) {
  alignas(dirent64) char entries[8192];
  for (;;) {
    const ssize_t n = base::sys.getdents64(descriptor, entries, sizeof entries);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      if (!each(entry->d_name)) return;
    }
  }
}

}  // namespace records
