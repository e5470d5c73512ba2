// SPDX-License-Identifier: Apache-2.0
#include "records/replace.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fixed_text.h"
#include "base/held_signals.h"
#include "base/system.h"
#include "base/write_all.h"
#include "records/directory_names.h"
#include "records/path.h"
#include "records/unit.h"

namespace records {
namespace {

// "<directory>/.<file name>.<pid>.<attempt>" for the file at `target`.
bool temporary_name(const char* target, unsigned attempt, char (&name)[path_room + 1]) {
  const char* base_name = std::strrchr(target, '/') + 1;
  base::fixed_text out(std::span<char>(name, max_path_length));
  out.put(std::string_view(target, static_cast<std::size_t>(base_name - target)));
  out.put('.').put(base_name).put('.').decimal(getpid()).put('.').decimal(attempt);
  name[out.size()] = '\0';
  return !out.cut();
}

// The pid in "." + `file` + ".<pid>.<attempt>", or 0 when `entry` is not of
// that naming.
long long leftover_pid(std::string_view entry, std::string_view file) {
  if (entry.size() < file.size() + 5 || entry[0] != '.' || entry.substr(1, file.size()) != file)
    return 0;
  std::string_view rest = entry.substr(1 + file.size());
  long long pid = 0;
  int fields = 0;
  while (!rest.empty() && rest[0] == '.' && fields < 2) {
    rest.remove_prefix(1);
    long long value = 0;
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 12)
      value = value * 10 + (rest[digits++] - '0');
    if (digits == 0) return 0;
    if (fields++ == 0) pid = value;
    rest.remove_prefix(digits);
  }
  return fields == 2 && rest.empty() ? pid : 0;
}

// Calls `each(directory, name, pid)` for every entry of the directory of the
// file at `path` that is one of replace_file's temporary files for it, until
// it returns false.
template <class Each>
void for_each_leftover(const char* path, Each each) {
  char target[path_room + 1] = {};
  if (path[0] != '/') return;
  std::strncpy(target, path, path_room);
  if (!follow_links(target)) return;
  const std::string_view file = std::strrchr(target, '/') + 1;
  char directory[path_room + 1];
  std::memcpy(directory, target, sizeof directory);
  cut_to_directory(directory);
  const int descriptor = base::sys.open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (descriptor < 0) return;
  for_each_name(descriptor, [&](const char* name) {
    const long long pid = leftover_pid(name, file);
    return pid <= 0 || each(directory, name, pid);
  });
  (void)base::sys.close(descriptor);
}

// Whether process `pid` runs: a signal 0 reaches it, or may not be sent to it.
bool runs(long long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// "<directory>/<name>", or false when it does not fit.
bool joined(const char* directory, const char* name, char (&path)[path_room + 1]) {
  base::fixed_text out(std::span<char>(path, max_path_length));
  out.put(directory).put(std::strcmp(directory, "/") == 0 ? "" : "/").put(name);
  path[out.size()] = '\0';
  return !out.cut();
}

// Names the temporary file: creates "<name>" with `make` until a name is
// free. -1 with errno set when none could be made.
template <class Make>
int make_named(const char* target, char (&name)[path_room + 1], Make make) {
  constexpr unsigned attempts = 100;
  for (unsigned attempt = 0; attempt < attempts; ++attempt) {
    if (!temporary_name(target, attempt, name)) {
      errno = ENAMETOOLONG;
      return -1;
    }
    const int result = make(name);
    if (result >= 0 || errno != EEXIST) return result;
  }
  return -1;
}

// A named temporary file, created only where none is.
int create_named(const char* file) {
  return base::sys.open(file, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
}

// The directory is append-only (FS_APPEND_FL), as statx reports it; false
// where the file system does not report the attribute.
bool append_only(const char* directory) {
  struct statx status {};
  if (base::sys.statx(AT_FDCWD, directory, 0, STATX_BASIC_STATS, &status) != 0) return false;
  return (status.stx_attributes_mask & STATX_ATTR_APPEND) != 0 &&
         (status.stx_attributes & STATX_ATTR_APPEND) != 0;
}

// The file replace_file would replace: `path` with its links followed, its
// status, and its directory. False where the place cannot be looked at,
// with errno set.
struct place {
  char target[path_room + 1] = {};
  char directory[path_room + 1] = {};
  bool exists = false;
  struct stat file {};
};

bool look_at(const char* path, place& p) {
  if (path[0] != '/') {
    errno = EINVAL;
    return false;
  }
  std::strncpy(p.target, path, path_room);
  if (!follow_links(p.target)) return false;
  p.exists = base::sys.stat(p.target, &p.file) == 0;
  if (!p.exists && errno != ENOENT) return false;
  std::memcpy(p.directory, p.target, sizeof p.directory);
  cut_to_directory(p.directory);
  return true;
}

bool written_in_place(const place& p) { return p.exists && !S_ISREG(p.file.st_mode); }

replace_forecast refusal_at(const place& p) {
  replace_forecast forecast;
  if (p.exists && p.file.st_nlink > 1) {
    forecast.refusal = replace_refusal::other_links;
    forecast.other_links = static_cast<long long>(p.file.st_nlink) - 1;
  } else if (base::sys.access(p.directory, W_OK | X_OK) != 0) {
    forecast.refusal = replace_refusal::directory_refuses;
    forecast.error_code = errno;
  } else if (append_only(p.directory)) {
    forecast.refusal = replace_refusal::append_only_directory;
  }
  return forecast;
}

}  // namespace

replace_forecast forecast_replace(const char* path) {
  place p;
  if (!look_at(path, p) || written_in_place(p)) return {};
  return refusal_at(p);
}

bool find_leftover(const char* path, leftover& found) {
  bool any = false;
  for_each_leftover(path, [&](const char* directory, const char* name, long long pid) {
    char file[path_room + 1];
    struct stat status {};
    if (!joined(directory, name, file) || base::sys.lstat(file, &status) != 0 ||
        !S_ISREG(status.st_mode)) {
      return true;
    }
    // A directory entry's name fits: at most 255 bytes.
    const std::size_t length = std::min(std::strlen(name), sizeof found.name - 1);
    std::memcpy(found.name, name, length);
    found.name[length] = '\0';
    found.size = status.st_size;
    found.pid = pid;
    found.running = runs(pid);
    any = true;
    return false;
  });
  return any;
}

void remove_leftovers(const char* path) {
  for_each_leftover(path, [](const char* directory, const char* name, long long pid) {
    char file[path_room + 1];
    struct stat status {};
    if (!runs(pid) && joined(directory, name, file) && base::sys.lstat(file, &status) == 0 &&
        S_ISREG(status.st_mode)) {
      (void)base::sys.remove(file);
    }
    return true;
  });
}

outcome replace_file(const char* path, std::string_view bytes, bool& in_place,
                     replace_forecast& refused) {
  in_place = false;
  refused = {};
  place p;
  if (!look_at(path, p)) {
    refused = {replace_refusal::directory_refuses, 0, errno};
    return outcome::done();
  }
  if (written_in_place(p)) {
    in_place = true;
    return outcome::done();
  }
  refused = refusal_at(p);
  if (refused.refusal != replace_refusal::none) return outcome::done();
  const char* const target = p.target;
  const char* const directory = p.directory;
  const bool exists = p.exists;
  const struct stat& old_file = p.file;

  std::optional<base::held_signals> held;
  char temporary[path_room + 1] = {};
  bool named = false;
  // A file system without room or inodes is no reason to write in place:
  // the writes would meet it after the old output was cut.
  const auto full = [] { return errno == ENOSPC || errno == EDQUOT; };
  // A directory that refuses the file all the same (an access control list,
  // a security module) is a refusal, nothing touched.
  const auto refuse = [&] {
    refused = {replace_refusal::directory_refuses, 0, errno};
    return outcome::done();
  };
  int descriptor = base::sys.open(directory, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    if (full()) return outcome::system_failure(message::write_error, errno);
    // Only a file system without unnamed files gets a named one.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return refuse();
    held.emplace();
    descriptor = make_named(target, temporary, create_named);
    if (descriptor < 0 && full()) return outcome::system_failure(message::write_error, errno);
    if (descriptor < 0) return refuse();
    named = true;
  }

  const auto fail = [&](int error) {
    if (named) (void)base::sys.remove(temporary);
    (void)base::sys.close(descriptor);
    return outcome::system_failure(message::write_error, error);
  };
  // The bytes, the old file's permission bits, and all of it on disk: 0 or
  // the error.
  const auto fill = [&]() -> int {
    if (const base::write_result written = base::write_all(base::sys.write, descriptor, bytes);
        written.error != 0) {
      return written.error;
    }
    if (exists && base::sys.fchmod(descriptor, old_file.st_mode & 07777) != 0) return errno;
    return base::sys.fsync(descriptor) != 0 ? errno : 0;
  };
  if (const int error = fill(); error != 0) return fail(error);
  if (!named) {
    held.emplace();
    if (make_named(target, temporary, [descriptor](const char* file) {
          return base::sys.link_descriptor(descriptor, file);
        }) < 0) {
      // The unnamed file is named through /proc/self/fd: without /proc (a
      // chroot, a small container) it is dropped, and the bytes go to a
      // named one from its creation, signals held while it exists.
      if (errno != ENOENT && errno != ENOTDIR) return fail(errno);
      (void)base::sys.close(descriptor);
      descriptor = make_named(target, temporary, create_named);
      if (descriptor < 0) return outcome::system_failure(message::write_error, errno);
      named = true;
      if (const int error = fill(); error != 0) return fail(error);
    }
    named = true;
  }
  if (base::sys.rename(temporary, target) != 0) return fail(errno);
  // The file is in place and on disk: a close that fails changes nothing.
  (void)base::sys.close(descriptor);
  return outcome::done();
}

}  // namespace records
