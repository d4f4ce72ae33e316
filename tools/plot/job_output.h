// Where a run's job goes: a regular file (or none yet) is written beside its final name and
// renamed there only when complete, so a failed job never stands at the path; anything else (a
// device, a pipe, a terminal) is written directly.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "file_identity.h"

class HT_File_Plotter_IO;

// One file the run reads, which its job must not replace.
struct Input {
  const char* what;  // "drawing", "configuration", "image"
  std::filesystem::path path;
  FileIdentity identity;
};

class JobOutput {
 public:
  explicit JobOutput(std::filesystem::path path) : m_path(std::move(path)) {}
  JobOutput(const JobOutput&) = delete;
  JobOutput& operator=(const JobOutput&) = delete;
  ~JobOutput();

  // Refuses an output that is one of the run's own inputs, then makes the hidden file. False,
  // said, when the job cannot go there.
  bool prepare(const std::vector<Input>& inputs);

  // The plotter output that writes the job: through the hidden file's descriptor, never its
  // name; a device or pipe by its name.
  HT_File_Plotter_IO* make_plotter_io() const;

  // Whether the hidden file holds anything; a device or pipe is taken to.
  bool has_job() const;

  // Puts the job in place. From here to the exit the ending signals wait, and die with the run.
  bool commit();

 private:
  bool cannot_write(const std::string& why);

  std::filesystem::path m_path;    // as given
  std::filesystem::path m_target;  // where the job is renamed to
  std::string m_temp;
  int m_fd = -1;
};
