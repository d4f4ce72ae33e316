// The colour-table item readers: the item each reader picks for a print mode, plain and
// compressed items, extra blocks in the main and the base file, and items that must not read.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "vorn_codec.h"

namespace {

using namespace fixture;

using Reader = uint32_t (*)(const Vorn_Image*, uint16_t, const Vorn_Mode_Key*, void*, uint32_t);

// Both calls of a reader; false when either fails or they disagree.
bool read(Reader f, Vorn_Image* im, uint16_t id, const Vorn_Mode_Key& key, Bytes& out) {
  uint32_t n = f(im, id, &key, nullptr, 0);
  if (n == 0) return false;
  out.assign(n, 0);
  return f(im, id, &key, out.data(), n) == n;
}

class Items : public LoadedDatabase {
 protected:
  Items() : LoadedDatabase({201, 202, 203}) {}
};

TEST_F(Items, EachReaderTakesTheItemItsFieldNames) {
  for (const vrnbuild::Media& m : db.media) {
    const vrnbuild::PriorityEntry& e = m.entries.back();
    for (int mi = 0; mi < 3; ++mi) {
      for (int r = 0; r < 4; ++r) {
        uint16_t method = uint16_t(1 << mi), res = uint16_t(1 << r);
        SCOPED_TRACE(testing::Message() << m.id << " method " << method << " res " << res);
        const vrnbuild::TableSet& t = e.blocks[mi].sets[r];
        const vrnbuild::PrintMode& p = e.blocks[mi].modes[r];
        Vorn_Mode_Key key{method, res, 1};
        const struct {
          Reader f;
          int section;
          uint16_t number;
        } cases[] = {
            {vorn3ReadCsc1Data, 3, t.csc1},           {vorn3ReadCsc2Data, 4, t.csc2},
            {vorn3ReadOutGammaData, 5, t.outgamma},   {vorn3ReadIndexData, 6, t.index},
            {vorn3ReadSection12Item, 12, t.item12},   {vorn3ReadEdData, 9, p.ed_item},
            {vorn3ReadResoParamData, 8, p.reso_item},
        };
        for (const auto& cs : cases) {
          Bytes out;
          ASSERT_TRUE(read(cs.f, im(), m.id, key, out)) << cs.section;
          EXPECT_EQ(out, item_bytes(cs.section, cs.number)) << cs.section;
        }
        Vorn_Mode_Key key16{method, res, 16};
        Bytes out;
        ASSERT_TRUE(read(vorn3ReadSection10Item, im(), m.id, key16, out));
        EXPECT_EQ(out, item_bytes(10, p.item10));
      }
    }
    for (int mi = 0; mi < 3; ++mi) {
      uint16_t method = uint16_t(1 << mi);
      uint32_t n = vorn3ReadSection7Item(im(), m.id, &method, nullptr, 0);
      Bytes out(n);
      ASSERT_EQ(vorn3ReadSection7Item(im(), m.id, &method, out.data(), n), n);
      EXPECT_EQ(out, item_bytes(7, e.section7[mi]));
    }
    uint32_t n = vorn3ReadSection11Item(im(), m.id, nullptr, 0);
    Bytes out(n);
    ASSERT_EQ(vorn3ReadSection11Item(im(), m.id, out.data(), n), n);
    EXPECT_EQ(out, item_bytes(11, m.item11));
  }
  uint32_t n = vorn3ReadInGammaData(im(), nullptr, 0);
  Bytes out(n);
  ASSERT_EQ(vorn3ReadInGammaData(im(), out.data(), n), n);
  EXPECT_EQ(out, item_bytes(14, 1));
}

// The item number each reader takes, read without the item: what tells a mode without an item
// from one whose item is damaged.
TEST_F(Items, ItemNumberIsTheOneEachReaderTakes) {
  for (const vrnbuild::Media& m : db.media) {
    const vrnbuild::PriorityEntry& e = m.entries.back();
    for (int mi = 0; mi < 3; ++mi) {
      for (int r = 0; r < 4; ++r) {
        const uint16_t method = uint16_t(1 << mi), res = uint16_t(1 << r);
        SCOPED_TRACE(testing::Message() << m.id << " method " << method << " res " << res);
        const vrnbuild::TableSet& t = e.blocks[mi].sets[r];
        const vrnbuild::PrintMode& p = e.blocks[mi].modes[r];
        const Vorn_Mode_Key one{method, res, 1}, sixteen{method, res, 16};
        const struct {
          uint16_t section;
          const Vorn_Mode_Key& key;
          uint32_t number;
        } cases[] = {
            {3, one, t.csc1},
            {4, one, t.csc2},
            {5, one, t.outgamma},
            {6, one, t.index},
            {12, one, t.item12},
            {8, one, p.reso_item},
            {9, one, p.ed_item},
            {9, sixteen, 0},
            {10, sixteen, p.item10},
            {10, one, 0},
            {7, one, e.section7[mi]},
            {11, one, m.item11},
            {14, one, 1},
            {1, one, 0},
            {2, one, 0},
            {13, one, 0},
            {15, one, 0},
        };
        for (const auto& c : cases) {
          EXPECT_EQ(vorn3GetItemNumber(im(), m.id, &c.key, c.section), c.number) << c.section;
        }
      }
    }
  }
  const Vorn_Mode_Key eight{8, 1, 1};
  EXPECT_EQ(vorn3GetItemNumber(im(), 201, &eight, 7), 0u);
  const Vorn_Mode_Key key{1, 1, 1};
  EXPECT_EQ(vorn3GetItemNumber(im(), 999, &key, 3), 0u);
  EXPECT_EQ(vorn3GetItemNumber(im(), 201, nullptr, 3), 0u);
  EXPECT_EQ(vorn3GetItemNumber(nullptr, 201, &key, 3), 0u);
  EXPECT_EQ(vorn3GetItemNumber(im(), 201, nullptr, 14), 1u);
}

TEST_F(Items, ConditionsAndFailures) {
  const vrnbuild::Media& m = db.media[1];
  Vorn_Mode_Key key{1, 1, 2};
  // Error diffusion only for table set 1, section 10 only for 16.
  EXPECT_EQ(vorn3ReadEdData(im(), m.id, &key, nullptr, 0), 0u);
  EXPECT_EQ(vorn3ReadSection10Item(im(), m.id, &key, nullptr, 0), 0u);
  uint16_t method = 8;
  EXPECT_EQ(vorn3ReadSection7Item(im(), m.id, &method, nullptr, 0), 0u);
  EXPECT_EQ(vorn3ReadCsc1Data(im(), 999, &key, nullptr, 0), 0u);
  EXPECT_EQ(vorn3ReadCsc1Data(im(), m.id, nullptr, nullptr, 0), 0u);
  EXPECT_EQ(vorn3ReadCsc1Data(nullptr, m.id, &key, nullptr, 0), 0u);
  Vorn_Mode_Key no_res{1, 16, 1};
  EXPECT_EQ(vorn3ReadCsc1Data(im(), m.id, &no_res, nullptr, 0), 0u);
  // A buffer smaller than the item is refused, not overrun.
  uint32_t n = vorn3ReadCsc2Data(im(), m.id, &key, nullptr, 0);
  ASSERT_GT(n, 1u);
  Bytes small(n + 8, 0);
  EXPECT_EQ(vorn3ReadCsc2Data(im(), m.id, &key, small.data(), n - 1), 0u);
  // Without the file the image names, nothing is read.
  std::filesystem::remove(path);
  EXPECT_EQ(vorn3ReadCsc2Data(im(), m.id, &key, nullptr, 0), 0u);
  EXPECT_EQ(vorn3ReadInGammaData(im(), nullptr, 0), 0u);
}

// Section 3 written by hand: item 1 plain with length word 10, item 2 compressed with stored
// length 20, item 3 at 4 + 14 + 24 = 42 bytes into the section.
Bytes hand_section(const Bytes& stream2, uint32_t decoded2, uint32_t word2, const Bytes& item3) {
  Bytes s = {0xDE, 0xAD, 0xBE, 0xEF};
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(uint8_t(v >> (8 * i)));
  };
  put32(10);
  for (int i = 0; i < 10; ++i) s.push_back(uint8_t('0' + i));
  put32(word2);
  put32(decoded2);
  s.push_back(0x34);
  s.push_back(0x12);
  s.insert(s.end(), stream2.begin(), stream2.end());
  put32(uint32_t(item3.size()));
  s.insert(s.end(), item3.begin(), item3.end());
  return s;
}

TEST(ItemWalk, HandLaidSectionAndBadItems) {
  // Fourteen stream bytes: the worked example and eight bytes that are never read.
  Bytes stream = {0xD7, 0x00, 'a', 'b', 'c', 0x03, 1, 2, 3, 4, 5, 6, 7, 8};
  Bytes item3 = {'H', 'E', 'L', 'L', 'O'};
  const struct {
    const char* name;
    Bytes section;
    uint16_t number;
    bool ok;
    std::string want;
  } cases[] = {
      {"plain item 1", hand_section(stream, 9, 0x80000000u | 20, item3), 1, true, "0123456789"},
      {"compressed item 2", hand_section(stream, 9, 0x80000000u | 20, item3), 2, true, "abcabcabc"},
      {"plain item 3 at 42", hand_section(stream, 9, 0x80000000u | 20, item3), 3, true, "HELLO"},
      {"item beyond the count", hand_section(stream, 9, 0x80000000u | 20, item3), 4, false, ""},
      {"compressed item of 5 bytes", hand_section({}, 9, 0x80000000u | 5, {}), 2, false, ""},
      {"stream that runs out",
       hand_section(Bytes(stream.begin(), stream.begin() + 5), 9, 0x80000000u | 11, item3), 2, false, ""},
      {"item longer than its section", hand_section(stream, 9, 0x80000000u | 2000, item3), 2, false, ""},
  };
  for (const auto& cs : cases) {
    TempDir dir;
    Counter c;
    vrnbuild::Database db = make_db({300}, c);
    db.body.items.erase(3);
    db.body.raw[3] = cs.section;
    db.body.count[3] = 4;  // one more than it holds
    vrnbuild::TableSet& t = db.media[0].entries.back().blocks[0].sets[0];
    t.csc1 = cs.number;
    write(dir / "QDWZ54AM.VRN", vrnbuild::write_database(db));
    Bytes image = load(dir / "QDWZ54AM.VRN");
    ASSERT_FALSE(image.empty());
    Vorn_Mode_Key key{1, 1, t.id};
    uint32_t n = vorn3ReadCsc1Data(img(image), 300, &key, nullptr, 0);
    Bytes out(n + 1, 0);
    uint32_t got = n ? vorn3ReadCsc1Data(img(image), 300, &key, out.data(), n) : 0;
    EXPECT_EQ(got != 0, cs.ok) << cs.name;
    if (cs.ok) {
      EXPECT_EQ(n, cs.want.size()) << cs.name;  // the sizing call answers the decoded length
      EXPECT_EQ(std::string(out.begin(), out.begin() + got), cs.want) << cs.name;
    }
  }
}

// A database whose section 3 is `section`, with medium 300's csc1 item number `number` for
// method 1 at resolution 1; answers the loaded image, and the mode key through `key`.
Bytes hand_laid_db(const TempDir& dir, const Bytes& section, uint16_t number, Vorn_Mode_Key& key,
                   uint32_t count = 3) {
  Counter c;
  vrnbuild::Database db = make_db({300}, c);
  db.body.items.erase(3);
  db.body.raw[3] = section;
  db.body.count[3] = count;
  vrnbuild::TableSet& t = db.media[0].entries.back().blocks[0].sets[0];
  t.csc1 = number;
  key = {1, 1, t.id};
  write(dir / "QDWZ54AM.VRN", vrnbuild::write_database(db));
  return load(dir / "QDWZ54AM.VRN");
}

// A compressed item may not claim more bytes than matches could make of its stream: 132 a stream
// byte, so at most 924 for seven. The bound is all the sizing call checks: this stream really
// gives 529 (a literal and two long matches of 264), so a claim of 924 is sized but its read runs
// out of stream and fails. A claim beyond the bound, up to the 2 GB that a damaged header once
// made a job allocate and write, is refused by the sizing call already, and the walk goes on past
// it.
TEST(ItemWalk, ADecodedLengthItsStreamCannotProduceIsRefused) {
  const Bytes stream = {0xF5, 0x7A, 'x', 0x01, 0xFF, 0x01, 0xFF};
  const Bytes item3 = {'H', 'E', 'L', 'L', 'O'};
  const struct {
    uint32_t claimed, sized;
  } cases[] = {{529, 529}, {924, 924}, {925, 0}, {0x7FFFFFF0, 0}, {0xFFFFFFFF, 0}};
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.claimed);
    TempDir dir;
    Vorn_Mode_Key key;
    Bytes image = hand_laid_db(dir, hand_section(stream, cs.claimed, 0x80000000u | 13, item3), 2, key);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(vorn3ReadCsc1Data(img(image), 300, &key, nullptr, 0), cs.sized);
    Bytes out(1000, 0);
    const uint32_t got = vorn3ReadCsc1Data(img(image), 300, &key, out.data(), uint32_t(out.size()));
    if (cs.claimed == 529) {
      EXPECT_EQ(got, 529u);
      EXPECT_EQ(std::string(out.begin(), out.begin() + 529), std::string(529, 'x'));
    } else {
      EXPECT_EQ(got, 0u);
    }
    // The mode still names the item, so a caller tells the damage from a mode without one.
    EXPECT_EQ(vorn3GetItemNumber(img(image), 300, &key, 3), 2u);
    Vorn_Mode_Key third;
    Bytes again = hand_laid_db(dir, hand_section(stream, cs.claimed, 0x80000000u | 13, item3), 3, third);
    ASSERT_EQ(vorn3ReadCsc1Data(img(again), 300, &third, out.data(), uint32_t(out.size())), 5u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 5), "HELLO");
  }
}

// Section 3 of five items: an empty plain one, a compressed one that decodes to nothing (its
// six stored bytes are the decoded length and the word), "HELLO", a compressed one too short to
// hold its decoded length, and one whose claimed 1000 bytes are more than its one stream byte
// could give (132).
Bytes section_of_odd_items() {
  Bytes s = {0xDE, 0xAD, 0xBE, 0xEF};
  auto put = [&](std::initializer_list<uint8_t> b) { s.insert(s.end(), b); };
  put({0, 0, 0, 0});
  put({6, 0, 0, 0x80, 0, 0, 0, 0, 0x34, 0x12});
  put({5, 0, 0, 0, 'H', 'E', 'L', 'L', 'O'});
  put({5, 0, 0, 0x80, 1, 0, 0, 0, 0x34});
  put({7, 0, 0, 0x80, 0xE8, 0x03, 0, 0, 0x34, 0x12, 0x01});
  return s;
}

// The readers answer 0 for an empty item as for a damaged one; the length query tells them apart,
// and tells both from a mode that names no item.
TEST(ItemWalk, ItemLengthTellsAnEmptyItemFromADamagedOne) {
  const struct {
    const char* name;
    uint16_t number;
    uint16_t section;
    uint16_t table_set;  // 0: the medium's own
    uint32_t sized;      // what the reader's sizing call answers
    uint16_t result;
    uint32_t length;
  } cases[] = {
      {"empty plain item", 1, 3, 0, 0, 1, 0},
      {"compressed item of no bytes", 2, 3, 0, 0, 1, 0},
      {"plain item", 3, 3, 0, 5, 1, 5},
      {"compressed item too short for its head", 4, 3, 0, 0, 0, 0},
      {"decoded length beyond the bound", 5, 3, 0, 0, 0, 0},
      {"item beyond the count", 6, 3, 0, 0, 0, 0},
      {"mode names no item", 0, 3, 0, 0, 1, 0},
      // Error diffusion is read for table set 1 only; section 13 holds no items.
      {"error diffusion of table set 2", 3, 9, 2, 0, 1, 0},
      {"section without items", 3, 13, 0, 0, 0, 0},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    TempDir dir;
    Vorn_Mode_Key key;
    Bytes image = hand_laid_db(dir, section_of_odd_items(), cs.number, key, 5);
    ASSERT_FALSE(image.empty());
    if (cs.table_set) key.table_set = cs.table_set;
    if (cs.section == 3) {
      EXPECT_EQ(vorn3ReadCsc1Data(img(image), 300, &key, nullptr, 0), cs.sized);
    }
    uint32_t length = 77;
    EXPECT_EQ(vorn3GetItemLength(img(image), 300, &key, cs.section, &length), cs.result);
    if (cs.result == 1) {
      EXPECT_EQ(length, cs.length);
    }
  }
}

// Every item the readers size, the length query sizes alike; without its medium, key or file
// it fails.
TEST_F(Items, ItemLengthIsWhatTheReaderSizes) {
  const vrnbuild::Media& m = db.media[2];
  const vrnbuild::PriorityEntry& e = m.entries.back();
  const vrnbuild::TableSet& t = e.blocks[1].sets[1];
  const vrnbuild::PrintMode& p = e.blocks[1].modes[1];
  const Vorn_Mode_Key key{2, 2, 1}, sixteen{2, 2, 16};
  const struct {
    uint16_t section;
    const Vorn_Mode_Key& key;
    uint16_t number;
  } cases[] = {{3, key, t.csc1},        {4, key, t.csc2},      {5, key, t.outgamma}, {6, key, t.index},
               {12, key, t.item12},     {8, key, p.reso_item}, {9, key, p.ed_item},  {10, sixteen, p.item10},
               {7, key, e.section7[1]}, {11, key, m.item11},   {14, key, 1}};
  for (const auto& c : cases) {
    uint32_t length = 0;
    ASSERT_EQ(vorn3GetItemLength(im(), m.id, &c.key, c.section, &length), 1) << c.section;
    EXPECT_EQ(length, item_bytes(c.section, c.number).size()) << c.section;
  }
  uint32_t length = 0;
  EXPECT_EQ(vorn3GetItemLength(im(), 999, &key, 3, &length), 0);
  EXPECT_EQ(vorn3GetItemLength(im(), m.id, nullptr, 3, &length), 0);
  EXPECT_EQ(vorn3GetItemLength(im(), m.id, &key, 3, nullptr), 0);
  EXPECT_EQ(vorn3GetItemLength(nullptr, m.id, &key, 3, &length), 0);
  std::filesystem::remove(path);
  EXPECT_EQ(vorn3GetItemLength(im(), m.id, &key, 3, &length), 0);
  EXPECT_EQ(vorn3GetItemLength(im(), m.id, &key, 14, &length), 0);
}

// Medium 50 is flagged: its items come from its extra block, in the base file when one is usable.
struct Flagged {
  TempDir dir;
  Counter c;
  vrnbuild::Database main = make_db({49}, c);
  vrnbuild::BaseFile base;
  Flagged() {
    vrnbuild::Media m = make_media(50, c);
    m.flags = 0x08;
    main.media.push_back(m);
    main.media.push_back(make_media(51, c));
    main.blocks.push_back(make_block(50, c, {"EN"}, "/main-block"));
    base.db = make_db({}, c);
    base.db.media.push_back(m);
    base.db.media.push_back(make_media(51, c));
    base.db.blocks.push_back(make_block(50, c, {"EN"}, "/base-block"));
  }
  Bytes csc1(bool with_base, bool base_header_ok = true) {
    write(dir / "QDWZ54AM.VRN", vrnbuild::write_database(main));
    if (with_base) {
      if (!base_header_ok) base.db.header.magic = "xorn";
      write(dir / "baseZ54A.med", vrnbuild::write_base(base));
    }
    Bytes image = load(dir / "QDWZ54AM.VRN");
    if (image.empty()) return {};
    const vrnbuild::TableSet& t = main.media[1].entries.back().blocks[0].sets[0];
    Vorn_Mode_Key key{1, 1, t.id};
    Bytes out;
    if (!read(vorn3ReadCsc1Data, img(image), 50, key, out)) return {};
    return out;
  }
  Bytes want(const std::string& tag) {
    return item_bytes(3, main.media[1].entries.back().blocks[0].sets[0].csc1, tag);
  }
};

TEST(FlaggedItems, ComeFromTheMainFilesBlockWithoutABaseFile) {
  Flagged f;
  EXPECT_EQ(f.csc1(false), f.want("/main-block"));
}

TEST(FlaggedItems, ComeFromTheBaseFilesBlockWhenItIsUsed) {
  Flagged f;
  EXPECT_EQ(f.csc1(true), f.want("/base-block"));
}

TEST(FlaggedItems, BaseFileWithABadHeaderIsPassedOverLikeTheLoaderDoes) {
  Flagged f;
  EXPECT_EQ(f.csc1(true, false), f.want("/main-block"));
}

TEST(FlaggedItems, InputGammaIgnoresBlocks) {
  Flagged f;
  f.csc1(true);
  Bytes image = load(f.dir / "QDWZ54AM.VRN");
  uint32_t n = vorn3ReadInGammaData(img(image), nullptr, 0);
  Bytes out(n);
  ASSERT_EQ(vorn3ReadInGammaData(img(image), out.data(), n), n);
  EXPECT_EQ(out, item_bytes(14, 1));
}

}  // namespace
