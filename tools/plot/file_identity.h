// What identifies a file the host program reads or writes: the device and inode say which file
// it is, the size and modification time whether it is still what was read. A run notes them when
// it checks an input and compares them when it plays it, and refuses an output that is one of
// its inputs.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};

  // The same file, whatever has been written to it since.
  bool same_file(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
  // The same file, and nothing written to it since (as far as size and time can tell).
  bool unchanged(const FileIdentity& other) const {
    return same_file(other) && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

inline FileIdentity identity_of(const struct stat& st) {
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modified = st.st_mtim;
  return id;
}
