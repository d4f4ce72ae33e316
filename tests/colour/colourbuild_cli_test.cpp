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

const std::string kTool = std::string(ZTX_BINARY_DIR) + "/tools/colourbuild/colourbuild";

int run(const std::string& args) { return std::system((kTool + " " + args + " 2>/dev/null").c_str()); }

std::vector<uint8_t> read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ColourbuildCli, WritesASevenTableItem) {
  const auto dir = std::filesystem::path(ZTX_BINARY_DIR) / "tests" / "colour" / "cli";
  std::filesystem::create_directories(dir);
  const auto file = dir / "item.bin";
  ASSERT_EQ(run("container " + file.string() + " --grid 33 --csc1-encoding 2 --csc2-layout 2"), 0);
  std::vector<uint8_t> item = read(file);
  vcx2_buffer in{static_cast<uint32_t>(item.size()), item.data()};
  for (const char* name : {"csc1", "ingamma", "csc2", "outgamma", "ed", "resoparam", "index"}) {
    vcx2_buffer out{0, nullptr};
    ASSERT_EQ(vcx2_extract_table(&in, &out, name), 1) << name;
    std::vector<uint8_t> table(out.size);
    out.bytes = table.data();
    ASSERT_EQ(vcx2_extract_table(&in, &out, name), 1) << name;
    if (std::string(name) == "csc1") {
      EXPECT_EQ(table[10], 33);
      EXPECT_EQ(table[11], 2);
      EXPECT_GT(vcx2_create_csc1(out.size, table.data(), 0, nullptr), 0u);
    }
    if (std::string(name) == "csc2") {
      EXPECT_EQ(out.size, 16u + 32988u);
    }
  }
}

TEST(ColourbuildCli, RefusesBadOptions) {
  const std::string out = (std::filesystem::path(ZTX_BINARY_DIR) / "tests" / "colour" / "bad.bin").string();
  for (const char* args : {"--grid 1", "--grid 256", "--csc1-encoding 5", "--csc2-layout 4",
                           "--csc2-outputs 3", "--csc2-encoding 21", "--unknown 1", "--grid"}) {
    EXPECT_NE(run("container " + out + " " + args), 0) << args;
  }
  EXPECT_NE(run("nonsense " + out), 0);
}

}  // namespace
