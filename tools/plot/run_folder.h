// The temporary folder of one run of the host program. The driver keeps its spool and job under
// fixed names in the host's temporary path, so each run that may overlap another needs a path of
// its own: the run holds a numbered folder under a private per-user folder while it lives.
#pragma once

#include <filesystem>
#include <string>

// The real path of `base` when no other user can rename anything in it or in a folder above it
// (each is root's or this user's, and sticky if others may write in it); empty with `error` set
// otherwise.
std::filesystem::path trusted_temp_base(const std::filesystem::path& base, std::string& error);

// The folder under `base` (a real path) that holds every run folder of this user.
std::filesystem::path runs_folder(const std::filesystem::path& base);

// Whether a file written at `path` would land in `folder` (a real path) or below it, or pass
// through a link there: the name is followed through its links as an open follows them, each
// name's folder taken by its real path (a folder not there yet, by that of the nearest one above
// it that is).
bool lands_in(const std::filesystem::path& path, const std::filesystem::path& folder);

class RunFolder {
 public:
  RunFolder() = default;
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  ~RunFolder();

  // Takes the lowest-numbered folder `base`/ztxplot-<uid>/N that no living run holds, making
  // the folders (0700, owned by this user, never through a symbolic link) as needed. The hold
  // lasts until this object goes. `base` must be a folder no other user can rename in, nor any
  // folder above it (each is root's or this user's, and sticky if others may write in it); the
  // path taken goes through no link, so what is checked is what the driver opens by name. What
  // an earlier run left in it (files, and files in its folders) is removed. False with `error`
  // set when no safe folder can be had.
  bool take(const std::filesystem::path& base, std::string& error);
  // The folder taken, by its real path; empty before take() succeeds.
  const std::filesystem::path& path() const { return m_path; }

 private:
  int m_fd = -1;
  std::filesystem::path m_path;
};
