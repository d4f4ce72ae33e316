// The sample database the build makes: every medium answers the driver's questions, in every
// language, and every print mode it offers has its colour tables.
#include <gtest/gtest.h>

#include <cstring>

#include "colourbuild.h"
#include "fixture.h"
#include "vcx2.h"

namespace {

using namespace fixture;

// The sample is read from the build tree, so the build must have made it before these tests run.
const std::string kPath = std::string(ZTX_BINARY_DIR) + "/samples/drivers/3/QDWZ54AM.VRN";

TEST(SampleDatabase, OffersTheMediaWithNamesInEveryLanguage) {
  Bytes image = load(kPath);
  ASSERT_FALSE(image.empty());
  Vorn_Image* im = img(image);
  Vorn_Header_Info info;
  ASSERT_EQ(vorn3GetHeaderInfo(im, &info), 1);
  EXPECT_STREQ(info.text8, "ZTX540DB");
  ASSERT_GE(vorn3CountMedia(im), 12);
  // The driver hides the media that are not offered.
  uint16_t offered = vorn3FilterByFlags(im, 0x10, 1);
  // Filter type 1 hides the media without flag 0x10 in the loaded image itself and returns how
  // many stay visible. The count and the numbering from 1 to `offered` below therefore cover
  // offered media only.
  EXPECT_GE(offered, 12);
  EXPECT_EQ(vorn3CountMedia(im), offered);
  for (uint16_t n = 1; n <= offered; ++n) {
    uint16_t id;
    ASSERT_EQ(vorn3GetMediaId(im, n, &id), 1);
    char name[64];
    for (const char* code : kCodes) EXPECT_GT(vorn3GetMediaName(im, id, code, name), 0) << id << " " << code;
  }
  char name[64];
  ASSERT_GT(vorn3GetMediaName(im, 5, "JA", name), 0);
  EXPECT_EQ(std::string(name), vrnbuild::to_code_page("光沢フォト紙", "JA"));
  ASSERT_GT(vorn3GetMediaName(im, 1, "RU", name), 0);
  // The expected bytes are spelled out, so this check does not lean on `to_code_page` as the
  // Japanese one does.
  EXPECT_EQ(std::string(name), "\xCE\xE1\xFB\xF7\xED\xE0\xFF \xE1\xF3\xEC\xE0\xE3\xE0");  // 1251
}

// Every table the driver may pick from an item of `kind` is in the item's container.
void expect_picks(Bytes& item, const char* kind) {
  vcx2_buffer in{static_cast<uint32_t>(item.size()), item.data()};
  for (const std::string& name : colourbuild::item_table_names(kind)) {
    vcx2_buffer out{0, nullptr};
    EXPECT_EQ(vcx2_extract_table(&in, &out, name.c_str()), 1) << kind << " " << name;
  }
}

// Walks medium, priority, method and resolution, following only bits set in the masks, and reads
// the tables of each mode reached.
TEST(SampleDatabase, EveryOfferedPrintModeHasItsTables) {
  Bytes image = load(kPath);
  ASSERT_FALSE(image.empty());
  Vorn_Image* im = img(image);
  vorn3FilterByFlags(im, 0x10, 1);
  // A null buffer of size 0 asks for the size alone; the second call then fills a buffer of
  // exactly that size.
  uint32_t ingamma_size = vorn3ReadInGammaData(im, nullptr, 0);
  ASSERT_GT(ingamma_size, 0u);
  Bytes ingamma(ingamma_size);
  ASSERT_EQ(vorn3ReadInGammaData(im, ingamma.data(), ingamma_size), ingamma_size);
  expect_picks(ingamma, "ingamma");
  int modes = 0;
  for (uint16_t n = 1; n <= vorn3CountMedia(im); ++n) {
    uint16_t id;
    ASSERT_EQ(vorn3GetMediaId(im, n, &id), 1);
    uint32_t priorities;
    ASSERT_GT(vorn3GetPriorityMask(im, id, 1, &priorities), 0);
    for (uint32_t p : {2u, 4u}) {
      if (!(priorities & p)) continue;
      // This must come before the mask and table set queries, which answer from the selected
      // entry. With priorities 6, both 2 and 4 are selected in turn.
      ASSERT_EQ(vorn3SelectPriority(im, id, p), 1);
      uint16_t methods = vorn3GetMethodMask(im, id);
      for (uint16_t m : {1, 2, 4}) {
        if (!(methods & m)) continue;
        uint16_t resolutions = vorn3GetResolutionMask(im, id, m);
        for (uint16_t r : {1, 2, 4, 8}) {
          if (!(resolutions & r)) continue;
          // The readers find their item by all three key fields. A table set id of 0 means the
          // mode was not found, hence the check before any read.
          Vorn_Mode_Key key{m, r, vorn3GetTableSetId(im, id, m, r)};
          ASSERT_NE(key.table_set, 0);
          SCOPED_TRACE(testing::Message() << id << " " << p << " " << m << " " << r);
          EXPECT_GT(vorn3ReadCsc1Data(im, id, &key, nullptr, 0), 0u);
          EXPECT_GT(vorn3ReadCsc2Data(im, id, &key, nullptr, 0), 0u);
          EXPECT_GT(vorn3ReadOutGammaData(im, id, &key, nullptr, 0), 0u);
          EXPECT_GT(vorn3ReadIndexData(im, id, &key, nullptr, 0), 0u);
          EXPECT_GT(vorn3ReadResoParamData(im, id, &key, nullptr, 0), 0u);
          // Compares two truth values, so it fails both when set 1 lacks an ed item and when
          // another set has one.
          EXPECT_EQ(vorn3ReadEdData(im, id, &key, nullptr, 0) > 0, key.table_set == 1);
          using Reader = uint32_t (*)(const Vorn_Image*, uint16_t, const Vorn_Mode_Key*, void*, uint32_t);
          const std::pair<const char*, Reader> items[] = {
              {"csc1", vorn3ReadCsc1Data},           {"csc2", vorn3ReadCsc2Data},
              {"outgamma", vorn3ReadOutGammaData},   {"index", vorn3ReadIndexData},
              {"resoparam", vorn3ReadResoParamData}, {"ed", vorn3ReadEdData}};
          for (auto [kind, read] : items) {
            uint32_t size = read(im, id, &key, nullptr, 0);
            if (size == 0) continue;  // no ed item outside table set 1
            Bytes item(size);
            ASSERT_EQ(read(im, id, &key, item.data(), size), size) << kind;
            expect_picks(item, kind);
          }
          ++modes;
        }
      }
    }
  }
  // Guards against an empty walk: if the masks were zero, the loops would check nothing and still
  // pass. One priority with three methods of four resolutions adds 12.
  EXPECT_GT(modes, 30);
}

}  // namespace
