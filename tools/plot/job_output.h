// Where a run's job goes. The kernel opens the path and says what it is: one of the process's own
// descriptors takes the job as it stands; a device, a pipe or a terminal is written directly; only
// a regular file (or none yet) is written beside its name and renamed there when complete, keeping
// the earlier file's mode, so a failed job never stands at the path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "file_identity.h"
#include "ht_plotter.h"

// One file the run reads or loads, which its job must not replace.
struct Input {
  const char* what;  // "drawing", "configuration", "image", "driver library", ...
  std::filesystem::path path;
  FileIdentity identity;
};

// Adds what the driver loads and reads besides the drawing and its configuration: the driver
// `library`, the files loaded beside it (its resource library where the build has one, its driver
// resource file) and every file in the printer-driver folder `drivers`. A file that is not there
// is left out: nothing could be lost by writing it.
void add_driver_inputs(std::vector<Input>& inputs, const std::filesystem::path& library,
                       bool with_resource_library, const std::filesystem::path& drivers);

// The plotter output that writes the job through one descriptor of the run's own, never by a name.
// Started anew, it empties the file at each document (the hidden job); otherwise each document
// goes after what the output already holds.
class JobWriter : public HT_Plotter_IO {
 public:
  // Writes through a duplicate of `fd`; the caller keeps `fd`.
  JobWriter(int fd, bool starts_anew);
  ~JobWriter() override;
  void set_definition(HT_Plotter_Definition*) override {}
  void open_document(HT_Document_Info* info) override;
  bool ready() override { return m_open; }
  void close() override;
  int write(const void* data, int length) override;
  // The first failure of an open or a write (an errno value; 0 while all went well).
  int error() const { return m_error; }
  // Bytes taken since the document opened.
  std::uintmax_t written() const { return m_written; }

 private:
  int m_fd = -1;
  bool m_starts_anew = false;
  bool m_open = false;
  int m_error = 0;
  std::uintmax_t m_written = 0;
};

class JobOutput {
 public:
  explicit JobOutput(std::filesystem::path path) : m_path(std::move(path)) {}
  JobOutput(const JobOutput&) = delete;
  JobOutput& operator=(const JobOutput&) = delete;
  ~JobOutput();

  // Opens the output or makes its hidden file, refusing a link another user planted in a shared
  // folder, a socket, and any of the run's `inputs`. False, said in one line, when the job cannot
  // go there; nothing is then written anywhere. A named pipe without a reader waits here for one.
  bool prepare(const std::vector<Input>& inputs);

  // The plotter output that writes the job; call after prepare().
  JobWriter* make_plotter_io();

  // Whether the job's last document holds anything.
  bool has_job() const;

  // Puts the job in place. From here to the exit the ending signals wait, and die with the run.
  bool commit();

  // The job's name as the run's lines show it: quoted, any control character in it escaped.
  std::string shown() const;

 private:
  bool open_output(const std::vector<Input>& inputs);
  bool make_hidden(const std::filesystem::path& target, const struct stat* earlier);
  bool cannot_write(const std::string& why);

  std::filesystem::path m_path;    // as given
  std::filesystem::path m_target;  // where the hidden job is renamed to
  std::string m_temp;              // the hidden job; empty when the output is written directly
  int m_fd = -1;                   // the hidden job, or the output itself
  bool m_starts_anew = true;
  HT_Smart_Pointer<JobWriter> m_writer;
};
