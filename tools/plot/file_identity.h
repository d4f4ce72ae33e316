// What identifies a file the host program reads or writes: the device and inode say which file
// it is, the size and the modification and status-change times whether it is still what was
// read. A run notes them when it checks an input and compares them when it plays it, and refuses
// an output that is one of its inputs.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  // Set by the kernel on every write, and by nothing a user may call: a file rewritten with its
  // modification time put back still shows it.
  struct timespec status_changed {};

  // The same file, whatever has been written to it since.
  bool same_file(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
  // The same file, and nothing written to it since (as far as size and times can tell).
  bool unchanged(const FileIdentity& other) const {
    return same_file(other) && size == other.size && same_time(modified, other.modified) &&
           same_time(status_changed, other.status_changed);
  }

 private:
  static bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  }
};

inline FileIdentity identity_of(const struct stat& st) {
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modified = st.st_mtim;
  id.status_changed = st.st_ctim;
  return id;
}
