// The builder's descriptions: statements fill the model they name, item names resolve to item
// numbers (in a flagged medium's own block), names go to their language's code page, and a
// faulty line is named.
#include <gtest/gtest.h>

#include <stdexcept>

#include "vrnbuild.h"

namespace {

// The raw string opens with a newline, so the parser meets a blank line and a comment before the
// header. Order matters in this text: language lists and items come before the media that name
// them, and block 9 closes with "end" before medium 9 sets flag 0x08 to use it.
const char* const kDescription = R"(
# comment
header version=2.1 text=TESTBASE short=AB extra=X1 value=0x1234
languages EN RU JA
item csc1 first plain text="one"
item csc1 second lz hex=0102030405
item ed ed1 plain pattern=16:2
block 9
languages RU EN
item csc1 own plain text="block item"
end
media 7
codes 3 0x0405
categories 1 2
name EN "Plain"
name RU "Бумага"
name JA "普通紙"
priority 4 flags=0x30 values=1,2,3
method 2 value=5
mode 2 resolution=2 values=600,600,1,2,3 flags=0x100 ed=ed1 preproc=0x8 csc1=0x10
tableset 2 id=1 csc1=second param15=1
media 9
flags 0x08
name EN "Own"
priority 2
method 1
tableset 1 id=1 csc1=own
)";

TEST(Description, FillsTheModel) {
  vrnbuild::Description d = vrnbuild::parse_description(kDescription, ".");
  const vrnbuild::Database& db = d.main;
  EXPECT_FALSE(d.base.has_value());
  EXPECT_EQ(db.header.text8, "TESTBASE");
  EXPECT_EQ(db.header.value, 0x1234);
  // Fatal on a mismatch, since the lines below index into the vector.
  ASSERT_EQ(db.media.size(), 2u);
  const vrnbuild::Media& m = db.media[0];
  EXPECT_EQ(m.code_b, 0x0405);
  // Names are stored in the order of the languages line, here EN, RU, JA. The six Cyrillic letters
  // become one byte each, the three Japanese characters two each.
  EXPECT_EQ(m.names[0], "Plain");
  EXPECT_EQ(m.names[1], "\xC1\xF3\xEC\xE0\xE3\xE0");  // code page 1251
  EXPECT_EQ(m.names[2], "\x95\x81\x92\xCA\x8E\x86");  // code page 932
  ASSERT_EQ(m.entries.size(), 1u);
  const vrnbuild::PriorityEntry& e = m.entries[0];
  EXPECT_EQ(e.id, 4u);
  // Method and mode numbers are mask bits, and the arrays use the bit's position: method 2 sets
  // mask 2 and fills slot 1.
  EXPECT_EQ(e.method_mask, 2);
  EXPECT_EQ(e.method_value[1], 5);
  EXPECT_EQ(e.blocks[1].resolution_mask, 2);
  EXPECT_EQ(e.blocks[1].modes[1].values[4], 3);
  EXPECT_EQ(e.blocks[1].modes[1].ed_item, 1);
  // In a mode line csc1 is a plain number kept as a hint; in a tableset line it names an item, so
  // "second" becomes 2.
  EXPECT_EQ(e.blocks[1].modes[1].csc1_hint, 0x10u);
  EXPECT_EQ(e.blocks[1].sets[1].csc1, 2);
  EXPECT_TRUE(db.body.items.at(3)[1].compressed);
  EXPECT_EQ(db.body.items.at(3)[1].bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  // The flagged medium names its items and languages through its block.
  const vrnbuild::Media& own = db.media[1];
  // Block 9 lists RU before EN, so the English name lands in slot 1, not slot 0 as for medium 7.
  EXPECT_EQ(own.names[1], "Own");
  // "own" is the first csc1 item of the block, hence 1, although the main list already has its own
  // item 1.
  EXPECT_EQ(own.entries[0].blocks[0].sets[0].csc1, 1);
  ASSERT_EQ(db.blocks.size(), 1u);
  EXPECT_EQ(db.blocks[0].body.items.at(3)[0].bytes,
            (std::vector<uint8_t>{'b', 'l', 'o', 'c', 'k', ' ', 'i', 't', 'e', 'm'}));
}

TEST(Description, FaultsNameTheirLine) {
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"media 1\nname XX \"a\"\n", "line 2"},
      {"languages EN\nmedia 1\nname EN \""
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"\n",
       "line 3"},
      {"media 1\npriority 2\nmethod 3\n", "line 3"},
      {"media 1\npriority 2\nmethod 1\nmode 3\n", "line 4"},
      {"media 1\npriority 2\nmethod 1\ntableset 1 csc1=nothing\n", "line 4"},
      {"media 70000\n", "line 1"},
      {"item csc1 a plain\n", "line 1"},
      {"item csc1 a plain file=/no/such/file\n", "line 1"},
      {"bogus\n", "line 1"},
      {"block 1\n", "line 1"},
      {"media 1\nflags 8\npriority 2\nmethod 1\ntableset 1 csc1=1\nname EN \"x\"\n", "line 6"},
      {"item csc1 a plain file=${dir}/x\n", "line 1"},
  };
  // Each text must throw, and the message must begin with the expected line, which rfind from
  // position 0 checks.
  for (const auto& c : cases) {
    try {
      vrnbuild::parse_description(c.text, ".");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.line, 0), 0u) << e.what();
    }
  }
}

TEST(Description, BaseFileAndVariables) {
  std::map<std::string, std::string> vars{{"v", "2.00"}};
  // Statements after "file base" fill the base database until "file main" switches back, so media
  // 3 and 4 end up in different models. ${v} is replaced from vars.
  vrnbuild::Description d = vrnbuild::parse_description(
      "file base version=${v} offset=100\nheader text=BASE\nmedia 3\nfile main\nmedia 4\n", ".", nullptr,
      &vars);
  ASSERT_TRUE(d.base.has_value());
  EXPECT_EQ(d.base->version, "2.00");
  EXPECT_EQ(d.base->offset, 100u);
  EXPECT_EQ(d.base->db.header.text8, "BASE");
  ASSERT_EQ(d.base->db.media.size(), 1u);
  EXPECT_EQ(d.base->db.media[0].id, 3);
  ASSERT_EQ(d.main.media.size(), 1u);
  EXPECT_EQ(d.main.media[0].id, 4);
}

}  // namespace
