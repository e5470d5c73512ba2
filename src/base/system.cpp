// SPDX-License-Identifier: Apache-2.0
#include "base/system.h"

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace base {
namespace {

// open and fcntl are variadic; the table holds fixed signatures.
int open_file(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int descriptor_flags(int descriptor) { return ::fcntl(descriptor, F_GETFD); }
int status_flags(int descriptor) { return ::fcntl(descriptor, F_GETFL); }
// With the effective user and group, as open checks them.
int effective_access(const char* path, int mode) {
  return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS);
}
// Without CAP_DAC_READ_SEARCH, linkat names an open file only through its
// /proc entry.
int link_descriptor(int descriptor, const char* path) {
  char proc_path[40] = "/proc/self/fd/";
  constexpr std::size_t prefix = sizeof "/proc/self/fd/" - 1;
  *std::to_chars(proc_path + prefix, proc_path + sizeof proc_path - 1, descriptor).ptr = '\0';
  return ::linkat(AT_FDCWD, proc_path, AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}
int get_resource_limit(int resource, rlimit* limit) {
  return ::getrlimit(static_cast<__rlimit_resource_t>(resource), limit);
}
int clear_nonblocking(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  return flags < 0 ? -1 : ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
}

// The table as the program starts with it, constant: it is in place before
// any code runs, and no start-up code writes it.
constexpr system_interface initial_interface{
    .open = open_file,
    .read = ::read,
    .write = ::write,
    .lseek = ::lseek,
    .ftruncate = ::ftruncate,
    .fstat = ::fstat,
    .stat = ::stat,
    .clear_nonblocking = clear_nonblocking,
    .poll = ::poll,
    .close = ::close,
    .descriptor_flags = descriptor_flags,
    .status_flags = status_flags,
    .getcwd = ::getcwd,
    .chdir = ::chdir,
    .isatty = ::isatty,
    .ttyname_r = ::ttyname_r,
    .write_report = ::write,
    .allocate = std::malloc,
    .release = std::free,
    .lstat = ::lstat,
    .access = effective_access,
    .readlink = ::readlink,
    .fchmod = ::fchmod,
    .fsync = ::fsync,
    .link_descriptor = link_descriptor,
    .rename = ::rename,
    .remove = ::unlink,
    .fallocate = ::fallocate,
    .statvfs = ::statvfs,
    .statx = ::statx,
    .getrlimit = get_resource_limit,
    .getdents64 = ::getdents64,
};

}  // namespace

system_interface default_system_interface() { return initial_interface; }

constinit system_interface sys = initial_interface;

}  // namespace base
