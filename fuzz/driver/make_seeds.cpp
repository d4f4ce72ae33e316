// Writes the seed corpus of the netpbm fuzz target into the folder given: one small image of
// each kind, with comments, a maxval below 255 and trailing bytes among them.
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

bool write_seed(const std::filesystem::path& dir, const char* name, const std::string& bytes) {
  std::FILE* f = std::fopen((dir / name).c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::string ramp(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 37);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  bool ok = true;
  ok &= write_seed(dir, "p6", "P6\n# a 4 x 3 chart\n4 3\n255\n" + ramp(36));
  ok &= write_seed(dir, "p5", "P5 5 2 15\n" + ramp(10));
  ok &= write_seed(dir, "p4", "P4\n9 2\n" + ramp(4) + "tail");
  ok &= write_seed(dir, "short", "P6\n2 2\n255\n" + ramp(5));
  return ok ? 0 : 1;
}
