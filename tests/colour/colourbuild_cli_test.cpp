// The command-line builder writes the colour-table item the sample database carries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vcx2.h"

namespace {

// Runs the built command-line tool through the shell and reads the files it writes back through
// the vcx2 library. One test writes an item, loads it and picks tables out of it, using the same
// file again for each kind. The other passes options and a command the tool must refuse, and looks
// only at the exit status.
const std::string kTool = std::string(ZTX_BINARY_DIR) + "/tools/colourbuild/colourbuild";

// Zero means the tool ran and succeeded; a shell that cannot start it also gives non-zero. Error
// output is dropped.
int run(const std::string& args) { return std::system((kTool + " " + args + " 2>/dev/null").c_str()); }

std::vector<uint8_t> read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Picks one table of a container into `table`; answers the library's result.
int pick(std::vector<uint8_t>& item, const char* name, std::vector<uint8_t>& table) {
  vcx2_buffer in{static_cast<uint32_t>(item.size()), item.data()};
  vcx2_buffer out{0, nullptr};
  // With no output bytes this call only reports the size; the second one copies into the buffer
  // made from it.
  if (vcx2_extract_table(&in, &out, name) != 1) return 0;
  table.assign(out.size, 0);
  out.bytes = table.data();
  return vcx2_extract_table(&in, &out, name);
}

TEST(ColourbuildCli, WritesColourTableItems) {
  const auto dir = std::filesystem::path(ZTX_BINARY_DIR) / "tests" / "colour" / "cli";
  std::filesystem::create_directories(dir);
  const auto file = dir / "item.bin";
  std::vector<uint8_t> table;

  ASSERT_EQ(run("item csc1 " + file.string() + " --grid 33 --csc1-encoding 2"), 0);
  std::vector<uint8_t> item = read(file);
  ASSERT_EQ(pick(item, "h_srgb_per", table), 1);
  // Bytes 10 and 11 of the table hold the grid and encoding given on the command line.
  EXPECT_EQ(table[10], 33);
  EXPECT_EQ(table[11], 2);
  // A null object pointer asks only for the size needed, and 0 would mean the table was refused.
  EXPECT_GT(vcx2_create_csc1(static_cast<uint32_t>(table.size()), table.data(), 0, nullptr), 0u);
  EXPECT_EQ(pick(item, "h_mono", table), 1);

  ASSERT_EQ(run("item csc2 " + file.string() + " --csc2-layout 2"), 0);
  item = read(file);
  ASSERT_EQ(pick(item, "x_black", table), 1);
  EXPECT_EQ(table.size(), 16u + 32988u);

  ASSERT_EQ(run("item outgamma " + file.string()), 0);
  item = read(file);
  EXPECT_EQ(pick(item, "x_black_eprn", table), 1);
  EXPECT_NE(run("item paper " + file.string()), 0);
}

TEST(ColourbuildCli, RefusesBadOptions) {
  const std::string out = (std::filesystem::path(ZTX_BINARY_DIR) / "tests" / "colour" / "bad.bin").string();
  // The last case is an option without its value.
  for (const char* args : {"--grid 1", "--grid 256", "--csc1-encoding 5", "--csc2-layout 4",
                           "--csc2-outputs 3", "--csc2-encoding 21", "--unknown 1", "--grid"}) {
    EXPECT_NE(run("item csc1 " + out + " " + args), 0) << args;
  }
  EXPECT_NE(run("nonsense " + out), 0);
}

}  // namespace
