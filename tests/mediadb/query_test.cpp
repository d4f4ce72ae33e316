// The media queries on a loaded image: each on the first, middle and last medium, every name
// language, the filters and their edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fixture.h"
#include "vorn_codec.h"

namespace {

using namespace fixture;

class Queries : public LoadedDatabase {
 protected:
  Queries() : LoadedDatabase({101, 102, 103}) {}
};

const uint16_t kMethods[] = {1, 2, 4};
const uint16_t kResolutions[] = {1, 2, 4, 8};

TEST_F(Queries, FixedPartOfEachMedium) {
  for (const vrnbuild::Media& m : db.media) {
    SCOPED_TRACE(m.id);
    uint16_t codes[2];
    ASSERT_EQ(vorn3GetMediaCodes(im(), m.id, codes), 1);
    EXPECT_EQ(codes[0], m.code_a);
    EXPECT_EQ(codes[1], m.code_b);
    uint32_t v = 0;
    ASSERT_EQ(vorn3GetMediaFlags(im(), m.id, &v), 1);
    EXPECT_EQ(v, m.flags);
    EXPECT_EQ(vorn3GetCategoryFlags(im(), m.id, 0), m.category_a);
    EXPECT_EQ(vorn3GetCategoryFlags(im(), m.id, 1), m.category_b);
    EXPECT_EQ(vorn3GetCategoryFlags(im(), m.id, 2), 0);
    EXPECT_EQ(vorn3GetPriorityMask(im(), m.id, 1, &v), 2);
    EXPECT_EQ(v, 2u | 4u);
    EXPECT_EQ(vorn3GetPriorityMask(im(), m.id, 0, &v), 2);
    EXPECT_EQ(v, m.second_mask);
    v = 77;
    EXPECT_EQ(vorn3GetPriorityMask(im(), m.id, 2, &v), 0);
    EXPECT_EQ(v, 0u);
#if ZTX_VORN_UNCALLED_OPERATIONS
    EXPECT_EQ(vorn3GetMediaValue18(im(), m.id, 0), m.value18);
    EXPECT_EQ(vorn3GetMediaValue18(im(), m.id, 1), m.value20);
    EXPECT_EQ(vorn3GetMediaValue22(im(), m.id), m.value22);
    EXPECT_EQ(vorn3GetGroupCode(im(), m.id), m.group);
    v = 0xABCD0000u;
    ASSERT_EQ(vorn3GetMediaValue30(im(), m.id, &v), 1);
    EXPECT_EQ(v, 0xABCD0000u | m.value30);
#endif
  }
}

TEST_F(Queries, PriorityEntriesAndSelection) {
  for (const vrnbuild::Media& m : db.media) {
    SCOPED_TRACE(m.id);
    uint16_t values[3];
    for (const auto& e : m.entries) {
      ASSERT_EQ(vorn3GetPriorityValues(im(), m.id, e.id, values), 1);
      EXPECT_EQ(std::vector<uint16_t>(values, values + 3), std::vector<uint16_t>(e.values, e.values + 3));
    }
    EXPECT_EQ(vorn3GetPriorityValues(im(), m.id, 8, values), 0);
    // The fixture selects the last entry; select each in turn.
    for (const auto& e : m.entries) {
      ASSERT_EQ(vorn3SelectPriority(im(), m.id, e.id), 1);
      uint32_t flags;
      ASSERT_EQ(vorn3GetPriorityFlags(im(), m.id, &flags), 1);
      EXPECT_EQ(flags, e.flags);
      EXPECT_EQ(vorn3GetMethodMask(im(), m.id), e.method_mask);
      const vrnbuild::PrintMode& mode = e.blocks[2].modes[3];
      uint16_t six[6];
      ASSERT_EQ(vorn3GetPrintModeValues(im(), m.id, 4, 8, six), 1);
      EXPECT_EQ(six[0], mode.resolution);
      EXPECT_EQ(six[5], mode.values[4]);
    }
    // A bit the medium lacks selects nothing and leaves the selection.
    EXPECT_EQ(vorn3SelectPriority(im(), m.id, 0x100), 0);
    uint32_t flags;
    ASSERT_EQ(vorn3GetPriorityFlags(im(), m.id, &flags), 1);
    EXPECT_EQ(flags, m.entries.back().flags);
  }
}

TEST_F(Queries, EveryMethodAndResolutionOfEachMedium) {
  for (const vrnbuild::Media& m : db.media) {
    const vrnbuild::PriorityEntry& e = m.entries.back();  // the selected one
    for (int mi = 0; mi < 3; ++mi) {
      uint16_t method = kMethods[mi];
      EXPECT_EQ(vorn3GetResolutionMask(im(), m.id, method), e.blocks[mi].resolution_mask);
      for (int r = 0; r < 4; ++r) {
        uint16_t res = kResolutions[r];
        SCOPED_TRACE(testing::Message() << m.id << " method " << method << " res " << res);
        const vrnbuild::PrintMode& p = e.blocks[mi].modes[r];
        const vrnbuild::TableSet& t = e.blocks[mi].sets[r];
        EXPECT_EQ(vorn3GetTableSetId(im(), m.id, method, res), t.id);
        uint16_t six[6];
        ASSERT_EQ(vorn3GetPrintModeValues(im(), m.id, method, res, six), 1);
        EXPECT_EQ(six[0], p.resolution);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(six[i + 1], p.values[i]);
        uint16_t flags;
        ASSERT_EQ(vorn3GetPrintModeFlags(im(), m.id, method, res, &flags), 1);
        EXPECT_EQ(flags, p.flags);
#if ZTX_VORN_UNCALLED_OPERATIONS
        EXPECT_EQ(vorn3GetPrintModeValue22(im(), m.id, method, res), p.value22);
#endif
        Vorn_Mode_Key key{method, res, t.id};
        uint32_t h;
        ASSERT_EQ(vorn3PreprocHint(im(), m.id, &key, &h), 1);
        EXPECT_EQ(h, p.preproc_hint);
        ASSERT_EQ(vorn3Csc1Hint(im(), m.id, &key, &h), 1);
        EXPECT_EQ(h, p.csc1_hint);
#if ZTX_VORN_UNCALLED_OPERATIONS
        uint16_t (*const hints[])(const Vorn_Image*, uint16_t, const Vorn_Mode_Key*, uint32_t*) = {
            vorn3GetHint38, vorn3GetHint42, vorn3GetHint46, vorn3GetHint50, vorn3GetHint54};
        for (int i = 0; i < 5; ++i) {
          ASSERT_EQ(hints[i](im(), m.id, &key, &h), 1);
          EXPECT_EQ(h, p.hints[i]);
        }
        EXPECT_EQ(vorn3GetTableSetValue(im(), m.id, 1, &key), t.value_a);
        EXPECT_EQ(vorn3GetTableSetValue(im(), m.id, 2, &key), t.value_b);
        EXPECT_EQ(vorn3GetTableSetValue(im(), m.id, 3, &key), 0);
        for (int s : {15, 16}) {
          uint16_t number = s == 15 ? t.param15 : t.param16;
          const vrnbuild::ParamEntry& pe = db.body.params[s][number - 1];
          uint32_t second = 0;
          Vorn_Param_Record rest{};
          uint32_t first = s == 15 ? vorn3GetSection15Entry(im(), m.id, &key, &second, &rest)
                                   : vorn3GetSection16Entry(im(), m.id, &key, &second, &rest);
          EXPECT_EQ(first, pe.values[0]);
          EXPECT_EQ(second, pe.values[1]);
          EXPECT_EQ(rest.values[2], pe.values[4]);
          EXPECT_EQ(rest.byte, pe.byte);
        }
#endif
      }
    }
  }
}

TEST_F(Queries, MissingMethodsResolutionsAndMedia) {
  uint16_t six[6];
  EXPECT_EQ(vorn3GetPrintModeValues(im(), 101, 8, 1, six), 0);
  EXPECT_EQ(vorn3GetPrintModeValues(im(), 101, 3, 1, six), 0);
  EXPECT_EQ(vorn3GetPrintModeValues(im(), 101, 1, 3, six), 0);
  EXPECT_EQ(vorn3GetPrintModeValues(im(), 999, 1, 1, six), 0);
  EXPECT_EQ(vorn3GetTableSetId(im(), 101, 1, 16), 0);
  uint32_t v;
  EXPECT_EQ(vorn3GetMediaFlags(im(), 999, &v), 0);
  EXPECT_EQ(vorn3GetMediaFlags(nullptr, 101, &v), 0);
  EXPECT_EQ(vorn3GetMediaFlags(im(), 101, nullptr), 0);
  EXPECT_EQ(vorn3CountMedia(nullptr), 0);
}

TEST(QueriesOnEdges, MaskBitsMissingAndSingleEntries) {
  TempDir dir;
  Counter c;
  vrnbuild::Database db = make_db({}, c);
  vrnbuild::Media one = make_media(7, c, 1);
  one.selected = 0x40;  // with one entry, field 42 does not matter
  one.entries[0].method_mask = 2;
  one.entries[0].blocks[1].resolution_mask = 4;
  db.media.push_back(one);
  vrnbuild::Media none = make_media(8, c, 0);
  db.media.push_back(none);
  vrnbuild::Media lost = make_media(9, c, 2);
  lost.selected = 0x40;  // two entries and no entry with that id
  db.media.push_back(lost);
  write(dir / "QDWZ54AM.VRN", vrnbuild::write_database(db));
  Bytes image = load(dir / "QDWZ54AM.VRN");
  ASSERT_FALSE(image.empty());
  Vorn_Image* im = img(image);
  uint32_t flags;
  ASSERT_EQ(vorn3GetPriorityFlags(im, 7, &flags), 1);
  EXPECT_EQ(flags, one.entries[0].flags);
  EXPECT_EQ(vorn3GetResolutionMask(im, 7, 1), 0);  // method 1 not in the mask
  EXPECT_EQ(vorn3GetResolutionMask(im, 7, 2), 4);
  uint16_t six[6];
  EXPECT_EQ(vorn3GetPrintModeValues(im, 7, 2, 2, six), 0);  // resolution bit missing
  EXPECT_EQ(vorn3GetPrintModeValues(im, 7, 2, 4, six), 1);
  EXPECT_EQ(vorn3GetPriorityFlags(im, 8, &flags), 0);  // no entries at all
  EXPECT_EQ(vorn3GetMethodMask(im, 8), 0);
  EXPECT_EQ(vorn3GetPriorityFlags(im, 9, &flags), 0);
}

TEST_F(Queries, NamesInEveryLanguage) {
  char name[64];
  for (const vrnbuild::Media& m : db.media) {
    for (int k = 0; k < 9; ++k) {
      std::memset(name, 0x55, sizeof name);
      ASSERT_EQ(vorn3GetMediaName(im(), m.id, kCodes[k], name), int16_t(m.names[k].size())) << kCodes[k];
      EXPECT_EQ(std::string(name), m.names[k]);
    }
  }
  for (const char* code : {"XX", "E", "ENG", "", "en"}) {
    std::memset(name, 0x55, sizeof name);
    EXPECT_EQ(vorn3GetMediaName(im(), 102, code, name), -1) << code;
    EXPECT_EQ(uint8_t(name[0]), 0x55);
  }
  EXPECT_EQ(vorn3GetMediaName(im(), 999, "EN", name), 0);
}

TEST(Names, SixtyFourCharacterNameAndBadLanguageTable) {
  TempDir dir;
  Counter c;
  vrnbuild::Database db = make_db({5}, c);
  db.media[0].names[7] = std::string(64, 'n');
  write(dir / "QDWZ54AM.VRN", vrnbuild::write_database(db));
  Bytes image = load(dir / "QDWZ54AM.VRN");
  char name[65] = {};
  ASSERT_EQ(vorn3GetMediaName(img(image), 5, "ES", name), 64);
  EXPECT_EQ(std::string(name), std::string(64, 'n'));

  db.body.raw[19].push_back(0);  // 45 bytes: no lookup works
  write(dir / "QDWZ54AM.VRN", vrnbuild::write_database(db));
  image = load(dir / "QDWZ54AM.VRN");
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(vorn3GetMediaName(img(image), 5, "EN", name), 0);
}

TEST_F(Queries, HeaderAndDatabaseValue) {
  Vorn_Header_Info info;
  std::memset(&info, 0x55, sizeof info);
  ASSERT_EQ(vorn3GetHeaderInfo(im(), &info), 1);
  EXPECT_STREQ(info.magic, "vorn");
  EXPECT_STREQ(info.format_version, "3.0");
  EXPECT_STREQ(info.database_version, "1.7");
  EXPECT_STREQ(info.text8, "ABCDEFGH");
  EXPECT_STREQ(info.text2, "XY");
  EXPECT_STREQ(info.text3, "Q12");
  EXPECT_EQ(info.value, 0x4321);
  EXPECT_EQ(sizeof(Vorn_Header_Info), 36u);
  EXPECT_EQ(offsetof(Vorn_Header_Info, value), 34u);

#if ZTX_VORN_UNCALLED_OPERATIONS
  Vorn_Header_Info read{};
  ASSERT_EQ(vorn3ReadHeaderInfo(path.c_str(), &read), 1);
  EXPECT_EQ(std::memcmp(&read, &info, sizeof info), 0);
  EXPECT_EQ(vorn3ReadHeaderInfo((dir / "none").c_str(), &read), 0);

  uint32_t v = 0;
  ASSERT_EQ(vorn3GetDatabaseValue(im(), &v), 1);
  EXPECT_EQ(v, vornGetU32(&db.body.raw[13][8]));
#endif
}

TEST_F(Queries, CountsAndNthVisibleMedium) {
  EXPECT_EQ(vorn3CountMedia(im()), 3);
  uint16_t id = 0;
  for (uint16_t n = 1; n <= 3; ++n) {
    ASSERT_EQ(vorn3GetMediaId(im(), n, &id), 1);
    EXPECT_EQ(id, db.media[n - 1].id);
  }
  EXPECT_EQ(vorn3GetMediaId(im(), 0, &id), 0);
  EXPECT_EQ(vorn3GetMediaId(im(), 4, &id), 0);
  // Hide the middle one: the second visible medium is now the last.
  ASSERT_EQ(vorn3FilterByFlags(im(), db.media[1].flags & ~(db.media[0].flags | db.media[2].flags), 1), 2);
  EXPECT_EQ(vorn3CountMedia(im()), 2);
  ASSERT_EQ(vorn3GetMediaId(im(), 2, &id), 1);
  EXPECT_EQ(id, 103);
  EXPECT_EQ(vorn3GetMediaId(im(), 3, &id), 0);
}

TEST(Filters, FlagsFilterTypesAndDuplicateIds) {
  TempDir dir;
  Counter c;
  vrnbuild::Database db = make_db({}, c);
  for (uint16_t id : {1, 2, 2, 3}) db.media.push_back(make_media(id, c));
  db.media[0].flags = 0x10;
  db.media[1].flags = 0x10 | 0x01;
  db.media[2].flags = 0x02;
  db.media[2].category_a = 0x2222;
  db.media[3].flags = 0x04;
  write(dir / "QDWZ54AM.VRN", vrnbuild::write_database(db));
  Bytes image = load(dir / "QDWZ54AM.VRN");
  Vorn_Image* im = img(image);

  EXPECT_EQ(vorn3FilterByFlags(im, 0x10, 1), 2);
  EXPECT_EQ(vorn3CountMedia(im), 2);
  // The first record of id 2 is hidden, so queries answer from the second.
  EXPECT_EQ(vorn3GetCategoryFlags(im, 2, 0), 0x2222);
  EXPECT_EQ(vorn3GetCategoryFlags(im, 1, 0), 0);

  EXPECT_EQ(vorn3FilterByFlags(im, 0x10, 2), 2);  // clears bit 1 first, then keeps the flagged
  EXPECT_EQ(vorn3CountMedia(im), 2);
  uint16_t id;
  ASSERT_EQ(vorn3GetMediaId(im, 1, &id), 1);
  EXPECT_EQ(id, 1);

  EXPECT_EQ(vorn3FilterByFlags(im, 0x10, 3), 0);  // clears and hides nothing
  EXPECT_EQ(vorn3CountMedia(im), 4);
  // Field 10 is written by the filter: the mask on hidden records, 0 on others.
  const uint8_t* base = image.data();
  size_t at = 256 + db.body.raw[1].size() + 8;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(vornGetU32(base + at + 8 + 10), 0u);
    at += 8 + vornGetU32(base + at);
  }
}

#if ZTX_VORN_UNCALLED_OPERATIONS
TEST(Filters, PriorityAndGroupCodeFilters) {
  TempDir dir;
  Counter c;
  vrnbuild::Database db = make_db({}, c);
  // id:group  1:7  2:8  2:7  3:8  4:9
  const std::pair<uint16_t, uint32_t> recs[] = {{1, 7}, {2, 8}, {2, 7}, {3, 8}, {4, 9}};
  for (auto [id, group] : recs) {
    db.media.push_back(make_media(id, c));
    db.media.back().group = group;
  }
  db.media[3].priority_mask = 0x10;
  write(dir / "QDWZ54AM.VRN", vrnbuild::write_database(db));

  Bytes image = load(dir / "QDWZ54AM.VRN");
  uint32_t codes[20];
  ASSERT_EQ(vorn3ListGroupCodes(img(image), codes), 3);
  EXPECT_EQ(codes[0], 7u);
  EXPECT_EQ(codes[1], 8u);
  EXPECT_EQ(codes[2], 9u);
  EXPECT_EQ(vorn3ListGroupCodes(img(image), nullptr), 3);
  uint32_t all = 0;
  EXPECT_EQ(vorn3GetAllPriorities(img(image), &all), 3);
  EXPECT_EQ(all, 0x16u);

  EXPECT_EQ(vorn3FilterByPriority(img(image), 0x10), 1);
  EXPECT_EQ(vorn3CountMedia(img(image)), 1);
  uint32_t mask;
  EXPECT_EQ(vorn3GetPriorityMask(img(image), 3, 1, &mask), 2);
  EXPECT_EQ(vorn3FilterByPriority(img(image), 0x04), 4);  // bit 2 is cleared again first
  EXPECT_EQ(vorn3CountMedia(img(image)), 4);

  image = load(dir / "QDWZ54AM.VRN");
  EXPECT_EQ(vorn3FilterByGroupCode(img(image), 8, 1), 2);
  EXPECT_EQ(vorn3CountMedia(img(image)), 2);
  EXPECT_EQ(vorn3FilterByGroupCode(img(image), 7, 1), 0);  // bit 0 only narrows
  EXPECT_EQ(vorn3CountMedia(img(image)), 0);

  // Type 2: of each media id the first record with the value stays, otherwise the first one.
  image = load(dir / "QDWZ54AM.VRN");
  EXPECT_EQ(vorn3FilterByGroupCode(img(image), 7, 2), 4);
  EXPECT_EQ(vorn3CountMedia(img(image)), 4);
  EXPECT_EQ(vorn3GetGroupCode(img(image), 2), 7u);
  EXPECT_EQ(vorn3FilterByGroupCode(img(image), 7, 5), 0);
}
#endif

}  // namespace

// The parameter entries are queries the driver never calls; builds that leave them out have none.
#if ZTX_VORN_UNCALLED_OPERATIONS
namespace {

// Checks the parameter entries of every print mode of a medium's selected (last) entry against
// the entries of `source`, where an entry number above the source's count must fail.
void expect_param_entries(Vorn_Image* im, const vrnbuild::Media& m, const vrnbuild::Body& source) {
  const vrnbuild::PriorityEntry& e = m.entries.back();
  int found = 0, refused = 0;
  for (int mi = 0; mi < 3; ++mi) {
    for (int r = 0; r < 4; ++r) {
      const vrnbuild::TableSet& t = e.blocks[mi].sets[r];
      Vorn_Mode_Key key{kMethods[mi], kResolutions[r], t.id};
      for (int s : {15, 16}) {
        SCOPED_TRACE(testing::Message() << "medium " << m.id << " method " << key.method << " res "
                                        << key.resolution << " section " << s);
        uint16_t number = s == 15 ? t.param15 : t.param16;
        const std::vector<vrnbuild::ParamEntry>& list = source.params.at(s);
        size_t held = std::min<size_t>(list.size(), source.section_count(s));
        uint32_t second = 0;
        Vorn_Param_Record rest{};
        uint32_t first = s == 15 ? vorn3GetSection15Entry(im, m.id, &key, &second, &rest)
                                 : vorn3GetSection16Entry(im, m.id, &key, &second, &rest);
        if (number > held) {
          EXPECT_EQ(first, 0u);
          ++refused;
          continue;
        }
        const vrnbuild::ParamEntry& pe = list[number - 1];
        EXPECT_EQ(first, pe.values[0]);
        EXPECT_EQ(second, pe.values[1]);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(rest.values[i], pe.values[2 + i]);
        EXPECT_EQ(rest.byte, pe.byte);
        ++found;
      }
    }
  }
  EXPECT_GT(found, 0);
  if (source.section_count(15) < 3 || source.params.at(16).size() < 3) {
    EXPECT_GT(refused, 0);
  }
}

// A flagged medium's parameter entries come from its own extra block (entry numbers checked
// against the block's counts), an unflagged one's from the file's sections. The blocks' kept
// sections before 15 and 16 differ in size from the file's, so an entry read at the wrong
// place shows as a wrong value.
TEST(ParamEntries, ParameterEntriesOfFlaggedMedia) {
  TempDir dir;
  Counter c;
  vrnbuild::Database db = make_db({}, c);
  for (uint16_t id : {1, 40, 41, 2}) {
    db.media.push_back(make_media(id, c));
    if (id >= 40) db.media.back().flags = 0x08;
  }
  db.blocks.push_back(make_block(40, c, {"EN"}, "/block forty"));
  db.blocks.push_back(make_block(41, c, {"FR", "EN"}, "/41"));
  vrnbuild::Body& b41 = db.blocks[1].body;
  b41.raw[17].resize(41, 0x41);
  b41.raw[18].clear();
  b41.count[15] = 2;          // three entries but a count of two: number 3 is past the count
  b41.params[16].pop_back();  // two entries: number 3 is past the section
  write(dir / "QDWZ54AM.VRN", vrnbuild::write_database(db));
  Bytes image = load(dir / "QDWZ54AM.VRN");
  ASSERT_FALSE(image.empty());
  expect_param_entries(img(image), db.media[0], db.body);
  expect_param_entries(img(image), db.media[1], db.blocks[0].body);
  expect_param_entries(img(image), db.media[2], db.blocks[1].body);
  expect_param_entries(img(image), db.media[3], db.body);

  // A block's sections are found by its table; one that claims a section 2 would have its
  // entries read that far on, so the file is refused instead.
  vrnbuild::Database faulty = db;
  faulty.blocks[0].section2 = Bytes(64, 0x5A);
  write(dir / "QDWZ54AM.VRN", vrnbuild::write_database(faulty));
  EXPECT_EQ(vorn3Load((dir / "QDWZ54AM.VRN").c_str(), nullptr, 0), 0u);
  write(dir / "QDWZ54AM.VRN", vrnbuild::write_database(db));

  // A flagged medium of the base file takes its entries from the base file's block; a merged
  // unflagged one from the main file's sections.
  vrnbuild::BaseFile base;
  base.db = make_db({}, c);
  base.db.media.push_back(make_media(41, c));
  base.db.media.back().flags = 0x08;
  base.db.media.push_back(make_media(2, c));
  base.db.blocks.push_back(make_block(41, c, {"EN"}, "/base block"));
  base.db.blocks[0].body.raw[1].resize(3);
  write(dir / "baseZ54A.med", vrnbuild::write_base(base));
  image = load(dir / "QDWZ54AM.VRN");
  ASSERT_FALSE(image.empty());
  ASSERT_EQ(vorn3CountMedia(img(image)), 2);
  expect_param_entries(img(image), base.db.media[0], base.db.blocks[0].body);
  expect_param_entries(img(image), db.media[3], db.body);
}

}  // namespace
#endif
