// The host stand-in's reader of the driver resource file: folders, properties, compound texts,
// and every malformed file refused with the host's error.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "ht_pm.h"
#include "test_temp.h"

namespace {

// Gives each test a folder of its own holding a single resource file, which every call of write
// replaces.
class Drc : public ::testing::Test {
 protected:
  void SetUp() override {
    ztx_test::TempPattern pattern("ztx-drc-XXXXXX");
    // mkdtemp changes the pattern in place, so the path may be taken from it only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override {
    // With an error code, a failed removal is ignored instead of throwing out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  HT_String write(const std::string& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the path is handed to a reader. Binary mode keeps them exactly as given.
    std::ofstream(root / "d.DRC", std::ios::binary) << bytes;
    return HT_String((root / "d.DRC").u16string());
  }
  std::filesystem::path root;
};

}  // namespace

TEST_F(Drc, FoldersAndPropertiesInFileOrder) {
  PM_Object pm(nullptr);
  // M2 stands before M1 to show that nodes keep file order and are not sorted. Folder A comes into
  // being through its children, before its own line.
  pm.load(write("# c\n\n[\\A\\M2]\n[\\A\\M1]\n  p = x|y  \n[\\A]\nq = \xC3\xA9\n"), PM_FILE_DRC,
          HT_String(u"\\"));
  std::unique_ptr<PM_Iterator> it(pm.newIterator(HT_String(u"\\A"), 1));
  ASSERT_TRUE(it);
  HT_String name;
  int type = 0;
  std::vector<std::pair<std::u16string, int>> nodes;
  while (it->nextNode(name, type)) nodes.emplace_back(name.text(), type);
  EXPECT_EQ(nodes, (std::vector<std::pair<std::u16string, int>>{
                       {u"M2", PM_NODE_FOLDER}, {u"M1", PM_NODE_FOLDER}, {u"q", PM_NODE_PROPERTY}}));
  EXPECT_EQ(pm.newIterator(HT_String(u"\\A\\M1\\p"), 1), nullptr);  // a property is no folder
  EXPECT_EQ(pm.newIterator(HT_String(u"\\B"), 1), nullptr);

  // Sizes are in bytes: x|y is 3 characters of 2 bytes. The blanks around the name and value in
  // the file are trimmed, or the size would be larger.
  EXPECT_EQ(pm.getPropertySize(HT_String(u"\\A\\M1\\p"), -1), 6);  // three UTF-16 characters
  EXPECT_EQ(pm.getPropertySize(HT_String(u"\\A\\q"), -1), 2);      // é is one character
  EXPECT_EQ(pm.getPropertySize(HT_String(u"\\A\\none"), -1), 0);
  // The filler shows which characters the next call leaves alone. Its 4 bytes take x and the bar,
  // with no terminator, and it still answers true.
  char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_TRUE(pm.GetProperty(HT_String(u"\\A\\M1\\p"), buffer, 4, -1));  // room for two characters only
  EXPECT_EQ(std::u16string(buffer, 4), u"x|##");

  HT_String first, second;
  // Only the first bar splits; later ones stay in the second text.
  EXPECT_TRUE(extract_compound_str_ex(u"x|y|z", first, second));
  EXPECT_EQ(first.text(), u"x");
  EXPECT_EQ(second.text(), u"y|z");
  EXPECT_FALSE(extract_compound_str_ex(u"xy", first, second));
  EXPECT_FALSE(extract_compound_str_ex(nullptr, first, second));
}

TEST_F(Drc, MalformedFilesAreRefused) {
  // The surrogate case is the three-byte form of U+D800. The oversized file is one long comment
  // line of 1,048,577 bytes with its newline, so only its size can be the reason for refusal.
  const std::pair<const char*, std::string> cases[] = {
      {"folder without ]", "[\\A\n"},
      {"folder not from the root", "[A]\n"},
      {"property before any folder", "p = 1\n"},
      {"line without =", "[\\A]\njunk\n"},
      {"empty property name", "[\\A]\n = 1\n"},
      {"property used as folder", "[\\A]\np = 1\n[\\A\\p]\n"},
      {"folder used as property", "[\\A\\B]\n[\\A]\nB = 1\n"},
      {"bad UTF-8", "[\\A]\np = \xC3\n"},
      {"encoded surrogate", "[\\A]\np = \xED\xA0\x80\n"},
      {"too large", std::string(1 << 20, '#') + "\n"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    PM_Object pm(nullptr);
    try {
      pm.load(write(bytes), PM_FILE_DRC, HT_String(u"\\"));
      ADD_FAILURE() << "accepted";
    } catch (const HT_Error& e) {
      EXPECT_EQ(e.number(), PM_ERROR_BAD_FILE);
    }
  }
  PM_Object pm(nullptr);
  EXPECT_THROW(pm.load(HT_String((root / "missing.DRC").u16string()), PM_FILE_DRC, HT_String(u"\\")),
               HT_Error);
  // The content is good here; the file type, which is not PM_FILE_DRC, is what gets refused.
  EXPECT_THROW(pm.load(write("[\\A]\n"), 4, HT_String(u"\\")), HT_Error);
}

TEST_F(Drc, CapabilityLoaderReadsPensAndResColourMemoryEntries) {
  HT_String file = write(
      "[\\Capabilities\\Pens]\ncount = 8\n[\\Capabilities\\ResColorMem\\Colour]\nkind = 4\ncolors = 4\n"
      "[\\Capabilities\\ResColorMem\\Mono]\nkind = 3\ncolors = -2\n");
  HT_Plotter_Capabilities caps;
  PM_DRC_Caps_Loader loader(nullptr);
  ASSERT_TRUE(loader.load(file.utf8(), caps));
  EXPECT_EQ(caps.get_phys_pen_capabilities()->physical_pen_count(16), 8);
  const auto& entries = caps.get_res_color_mem_capabilities()->entry_list();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->name().text(), u"Colour");
  EXPECT_EQ(entries[0]->color_kind(), 4);
  // The entries come in file order under their folder names, and a negative count such as Mono's
  // -2 is kept as it stands.
  EXPECT_EQ(entries[0]->color_count(), 4);
  EXPECT_EQ(entries[1]->color_kind(), 3);
  EXPECT_EQ(entries[1]->color_count(), -2);
  // The loader answers false for a missing file, where PM_Object's load throws.
  EXPECT_FALSE(loader.load(root / "missing.DRC", caps));
}
