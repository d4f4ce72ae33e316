// Where tests make their scratch folders: under TMPDIR, else /tmp, so a run can be kept off a
// small or shared /tmp. Taken once, when the test program starts, because fixtures point TMPDIR
// at their own folders (and remove them) while the program runs.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace ztx_test {

inline const std::string kTempBase = [] {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp");
}();

// A mkdtemp pattern under the temporary folder: `mkdtemp(pattern)` fills it in place, after which
// it reads as the folder's path.
class TempPattern {
 public:
  // `name` ends in the six X's mkdtemp replaces.
  explicit TempPattern(std::string_view name) : text_(kTempBase + "/" + std::string(name)) {}
  operator char*() { return text_.data(); }
  operator std::filesystem::path() const { return text_; }

 private:
  std::string text_;
};

}  // namespace ztx_test
