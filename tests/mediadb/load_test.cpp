// The loader: the image's layout against the file's, the base file's name, version and merge,
// extra blocks, and files it must refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "fixture.h"
#include "vorn_codec.h"
#include "vorn_internal.h"

namespace {

using namespace fixture;

uint32_t u32(const Bytes& b, size_t at) { return vornGetU32(&b[at]); }

// Offset and size of section n of the main file, from its table (entry n at 32 + 8 (n - 1)).
struct Sec {
  size_t offset, size;
  uint32_t count;
};
Sec file_section(const Bytes& f, int n) {
  size_t off = 256;
  for (int k = 1; k < n; ++k) off += u32(f, 32 + 8 * (k - 1) + 4);
  return {off, u32(f, 32 + 8 * (n - 1) + 4), u32(f, 32 + 8 * (n - 1))};
}

TEST(Load, ImageHoldsHeaderTableKeptSectionsPackedRecordsAndPath) {
  TempDir dir;
  Counter c;
  vrnbuild::Database db = make_db({11, 12, 13}, c);
  db.body.count[1] = 0x00070001;  // the high half of a count is carried, the low half counts
  Bytes file = vrnbuild::write_database(db);
  auto path = dir / "QDWZ54AM.VRN";
  write(path, file);
  Bytes image = load(path);
  ASSERT_FALSE(image.empty());

  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 32, image.begin()));
  // The table as in the file except entry 2.
  for (int n = 1; n <= 28; ++n) {
    if (n == 2) continue;
    EXPECT_EQ(u32(image, 32 + 8 * (n - 1)), u32(file, 32 + 8 * (n - 1))) << n;
    EXPECT_EQ(u32(image, 36 + 8 * (n - 1)), u32(file, 36 + 8 * (n - 1))) << n;
  }
  Sec s1 = file_section(file, 1), s2 = file_section(file, 2);
  EXPECT_TRUE(std::equal(file.begin() + s1.offset, file.begin() + s1.offset + s1.size, image.begin() + 256));

  // Packed section 2: file-form size, prefix, then P, S, fixed part, run-length coded rest.
  size_t p2 = 256 + s1.size;
  EXPECT_EQ(u32(image, 40) & 0xFFFF, 3u);
  EXPECT_EQ(u32(image, p2), s2.size);
  EXPECT_EQ(u32(image, p2 + 4), db.section2_prefix);
  size_t at = p2 + 8, file_rec = s2.offset + 4;
  for (int i = 0; i < 3; ++i) {
    uint32_t p = u32(image, at), s = u32(image, at + 4);
    ASSERT_EQ(s, u32(file, file_rec));
    const uint8_t* rec = &file[file_rec + 4];
    EXPECT_EQ(std::memcmp(&image[at + 8], rec, 46), 0);
    Bytes rest(s - 46);
    size_t written = 0;
    ASSERT_TRUE(vornRleDecode(&image[at + 54], p - 46, rest.data(), rest.size(), &written));
    EXPECT_EQ(written, rest.size());
    EXPECT_EQ(std::memcmp(rest.data(), rec + 46, rest.size()), 0);
    EXPECT_EQ(image[at + 8 + p - 1], 0);  // the encoder's zero byte
    at += 8 + p;
    file_rec += 4 + s;
  }
  EXPECT_EQ(u32(image, 44), at - p2);

  // Sections 17, 18, 13, 15, 16, 19 follow in this order, then the path and its zero byte.
  for (int n : {17, 18, 13, 15, 16, 19}) {
    Sec s = file_section(file, n);
    EXPECT_TRUE(std::equal(file.begin() + s.offset, file.begin() + s.offset + s.size, image.begin() + at))
        << n;
    at += s.size;
  }
  std::string p = path.string();
  ASSERT_EQ(image.size(), at + p.size() + 1);
  EXPECT_EQ(std::string(image.begin() + at, image.end() - 1), p);
  EXPECT_EQ(image.back(), 0);
}

TEST(Load, RecordOfFortySixBytesPacksToFortySeven) {
  TempDir dir;
  Counter c;
  vrnbuild::Database db = make_db({}, c);
  vrnbuild::Media m = make_media(5, c, 0);
  m.size = 46;
  db.media.push_back(m);
  write(dir / "QDWZ54AM.VRN", vrnbuild::write_database(db));
  Bytes image = load(dir / "QDWZ54AM.VRN");
  ASSERT_FALSE(image.empty());
  size_t p2 = 256 + db.body.raw[1].size();
  EXPECT_EQ(u32(image, p2 + 8), 47u);
  EXPECT_EQ(u32(image, p2 + 12), 46u);
}

// A packed record's full size must be one its run-length bytes can produce (85 a stored byte);
// a larger one, which every query would allocate before unpacking, makes the record unreadable.
TEST(Load, ARecordLargerThanItsPackedBytesCanProduceIsNotRead) {
  TempDir dir;
  Counter c;
  vrnbuild::Database db = make_db({11}, c);
  write(dir / "QDWZ54AM.VRN", vrnbuild::write_database(db));
  const Bytes image = load(dir / "QDWZ54AM.VRN");
  ASSERT_FALSE(image.empty());
  const size_t rec = 256 + db.body.raw[1].size() + 8;
  const uint32_t p = u32(image, rec);
  const struct {
    uint64_t size;
    bool readable;
  } cases[] = {{u32(image, rec + 4), true},
               {46 + 85 * uint64_t(p - 46), true},
               {46 + 85 * uint64_t(p - 46) + 1, false},
               {0xFFFFFFF0, false}};
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.size);
    Bytes copy = image;
    for (int k = 0; k < 4; ++k) copy[rec + 4 + k] = uint8_t(cs.size >> (8 * k));
    uint16_t codes[2];
    uint32_t flags = 0;
    EXPECT_EQ(vorn3GetMediaCodes(img(copy), 11, codes), cs.readable ? 1 : 0);
    EXPECT_EQ(vorn3GetPriorityFlags(img(copy), 11, &flags), cs.readable ? 1 : 0);
  }
}

TEST(Load, RefusesBadFiles) {
  TempDir dir;
  Counter c;
  vrnbuild::Database good = make_db({1, 2}, c);
  Bytes good_file = vrnbuild::write_database(good);
  auto variant = [&](auto change) {
    vrnbuild::Database d = good;
    change(d);
    return vrnbuild::write_database(d);
  };
  auto patched = [&](size_t at, uint32_t v) {
    Bytes b = good_file;
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    return b;
  };
  Sec s2 = file_section(good_file, 2);
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty file", {}},
      {"shorter than the table", Bytes(good_file.begin(), good_file.begin() + 255)},
      {"cut inside section 2", Bytes(good_file.begin(), good_file.begin() + s2.offset + 100)},
      {"wrong format version", variant([](auto& d) { d.header.format = "3.1"; })},
      {"wrong magic", variant([](auto& d) { d.header.magic = "vorm"; })},
      {"magic filling its field", variant([](auto& d) { d.header.magic = "vornvornv"; })},
      {"no records", variant([](auto& d) { d.media.clear(); })},
      {"record of 45 bytes", variant([](auto& d) { d.media[1].size = 45; })},
      {"section 1 larger than the file", patched(36, 0xFFFFFFF0u)},
      {"section 2 size 0", patched(44, 0)},
      {"record count above the records", patched(40, 3)},
      {"record size past the section", patched(s2.offset + 4, 0x7FFFFFFF)},
      {"section 19 past the file", patched(32 + 8 * 18 + 4, 0x10000000u)},
  };
  for (const auto& cs : cases) {
    auto path = dir / "QDWZ54AM.VRN";
    write(path, cs.file);
    EXPECT_EQ(vorn3Load(path.c_str(), nullptr, 0), 0u) << cs.name;
  }
  // The good file loads, so the refusals above come from what each case changed.
  write(dir / "QDWZ54AM.VRN", good_file);
  EXPECT_FALSE(load(dir / "QDWZ54AM.VRN").empty());
}

TEST(Load, RefusesFoldersMissingFilesAndFifos) {
  TempDir dir;
  EXPECT_EQ(vorn3Load(nullptr, nullptr, 0), 0u);
  EXPECT_EQ(vorn3Load(dir.path().c_str(), nullptr, 0), 0u);
  EXPECT_EQ(vorn3Load((dir / "missing.VRN").c_str(), nullptr, 0), 0u);
  auto fifo = dir / "QDWZ54AM.VRN";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(vorn3Load(fifo.c_str(), nullptr, 0), 0u);  // returns at once: no writer is waited for
}

TEST(Load, FillingCallFailsWhenTheImageNoLongerFits) {
  TempDir dir;
  Counter c;
  auto path = dir / "QDWZ54AM.VRN";
  write(path, vrnbuild::write_database(make_db({1, 2}, c)));
  uint32_t size = vorn3Load(path.c_str(), nullptr, 0);
  ASSERT_GT(size, 0u);
  // The file grows between the two calls.
  write(path, vrnbuild::write_database(make_db({1, 2, 3}, c)));
  Bytes buf(size + 64, 0);
  EXPECT_EQ(vorn3Load(path.c_str(), img(buf), size), 0u);
  EXPECT_TRUE(std::all_of(buf.begin() + size, buf.end(), [](uint8_t b) { return b == 0; }));
  // With the size it now needs, it loads.
  uint32_t bigger = vorn3Load(path.c_str(), nullptr, 0);
  Bytes ok(bigger, 0);
  EXPECT_EQ(vorn3Load(path.c_str(), img(ok), bigger), bigger);
}

TEST(BaseFile, NameComesFromCharactersFourToSeven) {
  const struct {
    const char* main;
    const char* base;
  } cases[] = {
      {"/drivers/3/QDWZ54AM.VRN", "/drivers/3/baseZ54A.med"},
      {"C:\\drv\\3\\ABCDEFGH.XYZ", "C:\\drv\\3\\baseDEFG.med"},
      {"QDWZ54AM.VRN", "baseZ54A.med"},
      {"/a/QDWZ54A.VRN", ""},
      {"/a/QDWZ54AMX.VRN", ""},
  };
  for (const auto& cs : cases) EXPECT_EQ(vorn::base_path(cs.main), cs.base) << cs.main;
  EXPECT_EQ(vrnbuild::base_file_name("QDWZ54AM.VRN"), "baseZ54A.med");
}

// A main file with media 1 and 2, and a base file that keeps only medium 2.
struct BaseCase {
  TempDir dir;
  Counter c;
  vrnbuild::Database main = make_db({1, 2}, c);
  vrnbuild::BaseFile base;
  BaseCase() {
    base.db = make_db({}, c);
    base.db.media.push_back(make_media(2, c));
  }
  std::filesystem::path write_both() {
    write(dir / "QDWZ54AM.VRN", vrnbuild::write_database(main));
    write(dir / "baseZ54A.med", vrnbuild::write_base(base));
    return dir / "QDWZ54AM.VRN";
  }
};

TEST(BaseFile, VersionTextDecidesWhetherItIsUsed) {
  const struct {
    std::string version;
    bool used;
  } cases[] = {
      {"2.00", true},  {"1.99", true},  {"10.0", true},  {std::string("2.0\0", 4), true},
      {"", true},      {"2.01", false}, {"3.00", false}, {"2.1", false},
      {"\xFF", false},
  };
  for (const auto& cs : cases) {
    BaseCase b;
    b.base.version = cs.version;
    Bytes image = load(b.write_both());
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(vorn3CountMedia(img(image)), cs.used ? 1 : 2) << "version \"" << cs.version << "\"";
  }
}

TEST(BaseFile, UnusableBaseFilesAreIgnored) {
  for (int kind = 0; kind < 3; ++kind) {
    BaseCase b;
    if (kind == 0) b.base.db.header.format = "2.0";
    Bytes base_file = vrnbuild::write_base(b.base);
    if (kind == 1) base_file[67] = 0xFF;  // image offset B past the end
    if (kind == 2) base_file.resize(60);  // too short for its version and offset
    write(b.dir / "QDWZ54AM.VRN", vrnbuild::write_database(b.main));
    write(b.dir / "baseZ54A.med", base_file);
    Bytes image = load(b.dir / "QDWZ54AM.VRN");
    ASSERT_FALSE(image.empty()) << kind;
    EXPECT_EQ(vorn3CountMedia(img(image)), 2) << kind;
  }
}

// Main: 21 22 23 24. Base: 23, 30 (flagged, own block), 21, 25 (not in main), in this order.
TEST(BaseFile, MergeKeepsBaseOrderFlagsAndNamesWithMainParameters) {
  TempDir dir;
  Counter c;
  vrnbuild::Database main = make_db({21, 22, 23, 24}, c);
  vrnbuild::BaseFile base;
  base.db = make_db({23}, c);
  base.db.media[0].names[0] = "base twenty-three";
  vrnbuild::Media flagged = make_media(30, c);
  flagged.flags = 0x08 | 0x40;
  flagged.names[3] = "thirty in EN";
  base.db.media.push_back(flagged);
  base.db.blocks.push_back(make_block(30, c, {"FR", "DE", "IT", "EN"}, "/base30"));
  base.db.media.push_back(make_media(21, c));
  base.db.media[2].names[1] = "base twenty-one FR";
  base.db.media.push_back(make_media(25, c));
  write(dir / "QDWZ54AM.VRN", vrnbuild::write_database(main));
  write(dir / "baseZ54A.med", vrnbuild::write_base(base));
  Bytes image = load(dir / "QDWZ54AM.VRN");
  ASSERT_FALSE(image.empty());
  Vorn_Image* im = img(image);

  ASSERT_EQ(vorn3CountMedia(im), 3);
  uint16_t ids[3];
  for (uint16_t n = 1; n <= 3; ++n) ASSERT_TRUE(vorn3GetMediaId(im, n, &ids[n - 1]));
  EXPECT_EQ(ids[0], 23);
  EXPECT_EQ(ids[1], 30);
  EXPECT_EQ(ids[2], 21);

  // Linked records: base flags and names, main fixed part and entries.
  const vrnbuild::Media& m23 = main.media[2];
  uint32_t flags;
  ASSERT_TRUE(vorn3GetMediaFlags(im, 23, &flags));
  EXPECT_EQ(flags, base.db.media[0].flags);
  EXPECT_EQ(vorn3GetCategoryFlags(im, 23, 0), m23.category_a);
  uint16_t values[3];
  ASSERT_TRUE(vorn3GetPriorityValues(im, 23, 2, values));
  EXPECT_EQ(values[0], m23.entries[0].values[0]);
  char name[64];
  ASSERT_EQ(vorn3GetMediaName(im, 23, "EN", name), 17);
  EXPECT_EQ(std::string(name), "base twenty-three");
  ASSERT_GT(vorn3GetMediaName(im, 21, "FR", name), 0);
  EXPECT_EQ(std::string(name), "base twenty-one FR");
  ASSERT_GT(vorn3GetMediaName(im, 21, "DE", name), 0);
  EXPECT_EQ(std::string(name), base.db.media[2].names[2]);
  EXPECT_EQ(vorn3GetMediaCodes(im, 21, values), 1);
  EXPECT_EQ(values[1], main.media[0].code_b);

  // The flagged base record is the base file's own, named through its block's languages.
  ASSERT_TRUE(vorn3GetMediaFlags(im, 30, &flags));
  EXPECT_EQ(flags, 0x48u);
  ASSERT_GT(vorn3GetMediaName(im, 30, "EN", name), 0);
  EXPECT_EQ(std::string(name), "thirty in EN");
  EXPECT_EQ(vorn3GetMediaName(im, 30, "JA", name), -1);

  // The record list's file-form size counts the records taken.
  size_t p2 = 256 + main.body.raw[1].size();
  uint32_t want = 4 + 3 * 4 +
                  uint32_t(vrnbuild::write_media_record(main.media[2]).size() +
                           vrnbuild::write_media_record(flagged).size() +
                           vrnbuild::write_media_record(main.media[0]).size());
  EXPECT_EQ(u32(image, p2), want);
}

// Pairing swaps the base record's directory entry into the main directory, so the next
// unflagged base record of that id pairs with the base record before it. Main: 5 6. Base: 5 5 5
// 6. Image: main 5 with the first base 5's flags and names, the first base 5 with the second's,
// the second with the third's, then main 6.
TEST(BaseFile, UnflaggedBaseRecordsOfOneIdPairInTurn) {
  TempDir dir;
  Counter c;
  vrnbuild::Database main = make_db({5, 6}, c);
  vrnbuild::BaseFile base;
  base.db = make_db({}, c);
  const uint32_t flags[] = {0x10, 0x20, 0x40};
  for (int k = 0; k < 3; ++k) {
    base.db.media.push_back(make_media(5, c, k + 1));  // sizes differ: 1, 2 and 3 entries
    base.db.media.back().flags = flags[k];
    base.db.media.back().names[0] = "base five #" + std::to_string(k + 1);
  }
  base.db.media.push_back(make_media(6, c));
  base.db.media.back().flags = 0;
  write(dir / "QDWZ54AM.VRN", vrnbuild::write_database(main));
  write(dir / "baseZ54A.med", vrnbuild::write_base(base));
  Bytes image = load(dir / "QDWZ54AM.VRN");
  ASSERT_FALSE(image.empty());
  ASSERT_EQ(vorn3CountMedia(img(image)), 4);

  // Record k of id 5: parameters of its source, flags and names of base record k.
  const vrnbuild::Media* sources[] = {&main.media[0], &base.db.media[0], &base.db.media[1]};
  uint64_t file_form = 4;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k + 1);
    const vrnbuild::Media& src = *sources[k];
    file_form += 4 + vrnbuild::write_media_record(src).size();
    // Only the record showing flags[k] stays visible.
    image = load(dir / "QDWZ54AM.VRN");
    Vorn_Image* im = img(image);
    ASSERT_EQ(vorn3FilterByFlags(im, flags[k], 2), 1);
    uint32_t f = 0;
    ASSERT_EQ(vorn3GetMediaFlags(im, 5, &f), 1);
    EXPECT_EQ(f, flags[k]);
    EXPECT_EQ(vorn3GetCategoryFlags(im, 5, 0), src.category_a);
    uint32_t mask;
    EXPECT_EQ(vorn3GetPriorityMask(im, 5, 0, &mask), src.entries.size());
    EXPECT_EQ(mask, src.second_mask);
    uint16_t values[3];
    ASSERT_EQ(vorn3GetPriorityValues(im, 5, 2, values), 1);
    EXPECT_EQ(values[0], src.entries[0].values[0]);
    char name[64];
    ASSERT_GT(vorn3GetMediaName(im, 5, "EN", name), 0);
    EXPECT_EQ(std::string(name), "base five #" + std::to_string(k + 1));
    ASSERT_GT(vorn3GetMediaName(im, 5, "FR", name), 0);
    EXPECT_EQ(std::string(name), base.db.media[k].names[1]);
  }
  file_form += 4 + vrnbuild::write_media_record(main.media[1]).size();
  EXPECT_EQ(u32(image, 256 + main.body.raw[1].size()), file_form);
}

TEST(BaseFile, ShortBaseRecordGivesNoNames) {
  BaseCase b;
  b.base.db.media[0].size = 200;
  Bytes image = load(b.write_both());
  ASSERT_FALSE(image.empty());
  char name[64];
  EXPECT_EQ(vorn3GetMediaName(img(image), 2, "EN", name), 0);
  EXPECT_EQ(name[0], 0);
}

TEST(BaseFile, KeptMainRecordMustHoldTheNames) {
  for (uint32_t size : {1341u, 1342u}) {
    BaseCase b;
    b.main.media[1].entries.clear();
    b.main.media[1].size = size;
    Bytes image = load(b.write_both());
    EXPECT_EQ(image.empty(), size == 1341) << size;
  }
}

TEST(Blocks, FlaggedMediaTakeTheirBlocksAndThePathFollowsThem) {
  TempDir dir;
  Counter c;
  vrnbuild::Database db = make_db({1}, c);
  for (uint16_t id : {40, 40, 41}) {
    vrnbuild::Media m = make_media(id, c);
    m.flags = 0x08;
    m.names[0] = "slot0 of " + std::to_string(id);
    m.names[2] = "slot2 of " + std::to_string(id);
    db.media.push_back(m);
  }
  db.media.push_back(make_media(2, c));
  db.blocks.push_back(make_block(40, c, {"DE", "FR", "EN"}, "/b40"));
  db.blocks.push_back(make_block(41, c, {"EN", "FR", "DE"}, "/b41"));
  auto path = dir / "QDWZ54AM.VRN";
  write(path, vrnbuild::write_database(db));
  Bytes image = load(path);
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(vorn::count_blocks(img(image)), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&image[vorn::source_path_offset(img(image))]), path.c_str());
  char name[64];
  ASSERT_GT(vorn3GetMediaName(img(image), 40, "EN", name), 0);
  EXPECT_EQ(std::string(name), "slot2 of 40");
  ASSERT_GT(vorn3GetMediaName(img(image), 41, "EN", name), 0);
  EXPECT_EQ(std::string(name), "slot0 of 41");

  // One block fewer than the flagged media need: the load fails.
  db.blocks.pop_back();
  write(path, vrnbuild::write_database(db));
  EXPECT_EQ(vorn3Load(path.c_str(), nullptr, 0), 0u);
}

}  // namespace

namespace {

// The loader counts blocks as the queries walk them: by the flags the image shows and a change
// of media id from the record just before, so the path and blocks sit where queries look.
TEST(Blocks, LoaderCountsBlocksByTheQueriesRule) {
  TempDir dir;
  Counter c;
  vrnbuild::Database db = make_db({}, c);
  for (uint16_t id : {40, 2, 40}) {
    vrnbuild::Media m = make_media(id, c);
    m.flags = id == 40 ? 0x08 : 0;
    db.media.push_back(m);
  }
  db.blocks.push_back(make_block(40, c, {"EN"}, "/first"));
  db.blocks.push_back(make_block(40, c, {"EN"}, "/second"));
  auto path = dir / "QDWZ54AM.VRN";
  write(path, vrnbuild::write_database(db));
  Bytes image = load(path);
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(vorn::count_blocks(img(image)), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&image[vorn::source_path_offset(img(image))]), path.c_str());
  EXPECT_EQ(image.size(), vorn::source_path_offset(img(image)) + path.string().size() + 1);
}

// A block has no section 2. One whose table gives it a size fails the load, whether the block
// comes from the main file or the base file, and whatever the size: the Main page asks every
// medium's name, which would read that far past the block.
TEST(Blocks, BlockWithASectionTwoFailsTheLoad) {
  for (bool from_base : {false, true}) {
    for (size_t size2 : {size_t(0), size_t(1), size_t(64), size_t(5000)}) {
      SCOPED_TRACE(testing::Message() << (from_base ? "base" : "main") << " block, section 2 of " << size2);
      BaseCase b;
      vrnbuild::Database& db = from_base ? b.base.db : b.main;
      db.media.push_back(make_media(40, b.c));
      db.media.back().flags = 0x08;
      db.media.back().names[0] = "forty";
      db.blocks.push_back(make_block(40, b.c, {"EN"}, "/b40"));
      db.blocks.back().section2 = Bytes(size2, 0x77);
      std::filesystem::path path;
      if (from_base) {
        path = b.write_both();
      } else {
        path = b.dir / "QDWZ54AM.VRN";
        write(path, vrnbuild::write_database(b.main));
      }
      if (size2 > 0) {
        EXPECT_EQ(vorn3Load(path.c_str(), nullptr, 0), 0u);
        continue;
      }
      Bytes image = load(path);
      ASSERT_FALSE(image.empty());
      char name[64];
      ASSERT_EQ(vorn3GetMediaName(img(image), 40, "EN", name), 5);
      EXPECT_EQ(std::string(name), "forty");
    }
  }
}

TEST(Blocks, KeptMainRecordShowsBaseFlagsSoItsOwnBlockFlagDoesNotCount) {
  BaseCase b;
  b.main.media[1].flags = 0x08;  // medium 2 in the main file; the base record has no 0x08
  b.main.blocks.push_back(make_block(2, b.c, {"EN"}, "/main"));
  auto path = b.write_both();
  Bytes image = load(path);
  ASSERT_FALSE(image.empty());
  uint32_t flags;
  ASSERT_EQ(vorn3GetMediaFlags(img(image), 2, &flags), 1);
  EXPECT_EQ(flags & 0x08, 0u);
  EXPECT_EQ(vorn::count_blocks(img(image)), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&image[vorn::source_path_offset(img(image))]), path.c_str());
}

}  // namespace
