// SPDX-License-Identifier: Apache-2.0
#include "records/open_forecast.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "base/fixed_text.h"
#include "base/system.h"
#include "records/directory_names.h"
#include "records/open_rules.h"
#include "records/path.h"
#include "records/unit.h"

namespace records {
namespace {

open_forecast with_path(const char* path, open_forecast forecast) {
  const std::size_t length = strnlen(path, sizeof forecast.path - 1);
  std::memcpy(forecast.path, path, length);
  forecast.path[length] = '\0';
  return forecast;
}

open_forecast failed(const char* path, int error_code) {
  open_forecast forecast;
  forecast.opened = outcome::system_failure(open_failure_message(error_code), error_code);
  return with_path(path, forecast);
}

// The open takes the lowest free descriptor before it looks at the path, and
// fails with EMFILE when none is free below the soft limit.
bool descriptor_free() {
  rlimit limit{};
  if (base::sys.getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;  // nothing to tell
  for (rlim_t descriptor = 0; descriptor < limit.rlim_cur; ++descriptor) {
    if (base::sys.descriptor_flags(static_cast<int>(descriptor)) == -1 && errno == EBADF)
      return true;
  }
  return false;
}

// The open for writing refuses an append-only file (FS_APPEND_FL) without
// O_APPEND; statx reports that attribute without opening the file. False
// where the file system does not report it.
bool append_only(const char* path) {
  struct statx status {};
  if (base::sys.statx(AT_FDCWD, path, 0, STATX_BASIC_STATS, &status) != 0) return false;
  return (status.stx_attributes_mask & STATX_ATTR_APPEND) != 0 &&
         (status.stx_attributes & STATX_ATTR_APPEND) != 0;
}

// Only a regular file with an execute bit can be running: any other costs no
// look through /proc.
bool may_run(const struct stat& status) {
  return S_ISREG(status.st_mode) && (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// The open for writing refuses a file that a process runs (ETXTBSY). A
// running process names its file as /proc/<pid>/exe; the status query of
// another user's process is refused unless the caller is privileged, so only
// the processes that the user may look at are seen.
bool executed(dev_t device, ino_t inode) {
  const int directory = base::sys.open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (directory < 0) return false;
  bool found = false;
  for_each_name(directory, [&](const char* name) {
    if (name[0] < '1' || name[0] > '9') return true;  // not a process
    base::fixed_text_buffer<64> exe;
    exe.put("/proc/").put(name).put("/exe").put('\0');
    struct stat status {};
    found = !exe.cut() && base::sys.stat(exe.view().data(), &status) == 0 &&
            status.st_dev == device && status.st_ino == inode;
    return !found;
  });
  (void)base::sys.close(directory);
  return found;
}

// The room and inodes left on the file system of `path`, as the process
// may use them (root also the part kept for it); known false where the
// file system cannot tell. A file system that reports no inodes at all has
// no limit on them.
struct file_system_room {
  bool known = false;
  bool inode_left = true;
  long long bytes = 0;
};

file_system_room room_at(const char* path) {
  struct statvfs status {};
  if (base::sys.statvfs(path, &status) != 0) return {};
  const bool privileged = geteuid() == 0;
  const fsfilcnt_t inodes = privileged ? status.f_ffree : status.f_favail;
  const fsblkcnt_t blocks = privileged ? status.f_bfree : status.f_bavail;
  return {true, status.f_files == 0 || inodes != 0,
          static_cast<long long>(blocks) * static_cast<long long>(status.f_frsize)};
}

open_forecast opened(const char* path, open_forecast forecast, const struct stat& status) {
  forecast.standard_error_same = standard_error_is_file(status);
  struct stat standard_output {};
  forecast.is_standard_output = S_ISREG(status.st_mode) &&
                                base::sys.fstat(STDOUT_FILENO, &standard_output) == 0 &&
                                same_file_status(standard_output, status);
  return with_path(path, forecast);
}

}  // namespace

open_forecast forecast_open(int unit, std::string_view name, int compared_unit) {
  char path[path_room + 1] = {};
  int error_code = 0;
  if (!resolve_name(name, path, error_code)) {
    open_forecast forecast;
    forecast.opened = outcome::system_failure(
        error_code != 0 ? open_failure_message(error_code) : message::bad_file_name, error_code);
    return with_path(path, forecast);
  }
  if (!descriptor_free()) return failed(path, EMFILE);

  struct stat status {};
  if (base::sys.stat(path, &status) != 0) {
    // The open fails as the status query does, except that a missing file
    // is created: that needs writing and searching its directory.
    if (errno != ENOENT) return failed(path, errno);
    char created[path_room + 1];
    std::memcpy(created, path, sizeof created);
    if (!follow_links(created)) return failed(path, errno);
    cut_to_directory(created);
    const auto not_created = [path](int error) {
      open_forecast forecast = failed(path, error);
      forecast.creates = true;
      return forecast;
    };
    if (base::sys.access(created, W_OK | X_OK) != 0) return not_created(errno);
    // The creation takes an inode, which a full file system refuses.
    const file_system_room room = room_at(created);
    if (!room.inode_left) return not_created(ENOSPC);
    open_forecast forecast;  // a file created now is no other file of the run
    forecast.creates = true;
    if (room.known) forecast.room = room.bytes;
    return with_path(path, forecast);
  }

  if (S_ISDIR(status.st_mode)) return failed(path, EISDIR);
  if (S_ISSOCK(status.st_mode)) return failed(path, ENXIO);
  open_forecast forecast;
  forecast.same_file = unit_is_file(compared_unit, status);
  if (is_fifo_output(unit, status)) {
    // Opened for writing only, with no read-only retry: refused as access is.
    if (base::sys.access(path, W_OK) != 0) return failed(path, errno);
    return opened(path, forecast, status);
  }
  if (base::sys.access(path, R_OK | W_OK) != 0) {
    // Refused for writing: the read-only open that follows decides.
    if (!retried_read_only(errno)) return failed(path, errno);
    if (base::sys.access(path, R_OK) != 0) return failed(path, errno);
    forecast.read_only = true;
  } else if (append_only(path)) {
    // Refused with EPERM: the read-only open follows, as access granted.
    forecast.read_only = true;
  } else if (may_run(status) && executed(status.st_dev, status.st_ino)) {
    return failed(path, ETXTBSY);
  }
  if (const file_system_room room = room_at(path); room.known && S_ISREG(status.st_mode))
    forecast.room = room.bytes + static_cast<long long>(status.st_blocks) * 512;
  return opened(path, forecast, status);
}

}  // namespace records
