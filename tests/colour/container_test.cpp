// Colour-table container: head checks, directory look-up and the byte-for-byte copy of tables
// that are not csc2.
#include <gtest/gtest.h>

#include "colourbuild.h"
#include "vcx2.h"

namespace {

using colourbuild::Bytes;

// Builds containers in memory, picks tables out of them by name and checks both the bytes that
// come back and the containers that are refused. The helper calls the library twice: once without
// output bytes to learn the size, then to copy into a buffer of that size or of `room` bytes. A 0
// from it can come from either call, so the tests of null arguments and of the reported size call
// the library directly.
int pick(const Bytes& container, const char* name, Bytes* out, uint32_t room = 0xFFFFFFFF) {
  Bytes c = container;
  vcx2_buffer in{static_cast<uint32_t>(c.size()), c.data()};
  vcx2_buffer sized{0, nullptr};
  if (vcx2_extract_table(&in, &sized, name) != 1) return 0;
  // The default `room` stands for the reported size. The 0xEE fill makes bytes the library fails
  // to write show up in the comparison.
  out->assign(room == 0xFFFFFFFF ? sized.size : room, 0xEE);
  vcx2_buffer o{static_cast<uint32_t>(out->size()), out->data()};
  const int rc = vcx2_extract_table(&in, &o, name);
  if (rc == 1) out->resize(o.size);
  return rc;
}

TEST(Container, PicksByNameAndCopies) {
  const Bytes ed = {9, 8, 7, 6, 5};
  const Bytes csc1 = colourbuild::encode_csc1(colourbuild::sample_csc1(3, 3));
  const Bytes c = colourbuild::build_container({{"ed", ed}, {"csc1", csc1}, {"ed", {1}}, {"empty", {}}});
  Bytes out;
  ASSERT_EQ(pick(c, "ed", &out), 1);
  EXPECT_EQ(out, ed);  // the first match wins
  ASSERT_EQ(pick(c, "csc1", &out), 1);
  EXPECT_EQ(out, csc1);  // csc1 tables pass unchanged
  ASSERT_EQ(pick(c, "empty", &out), 1);
  EXPECT_TRUE(out.empty());
  // A name must match as a whole: neither a shorter nor a longer one finds "ed".
  EXPECT_EQ(pick(c, "e", &out), 0);
  EXPECT_EQ(pick(c, "eds", &out), 0);
  // The table has 5 bytes, so the size query succeeds and the copy into 4 is what fails.
  EXPECT_EQ(pick(c, "ed", &out, 4), 0) << "buffer smaller than the table";
}

// Names compare over at most 31 characters.
TEST(Container, LongNames) {
  const std::string name31(31, 'n');
  const Bytes c = colourbuild::build_container({{name31 + "A", {1, 2}}});
  Bytes out;
  // The names differ first at character 32, A against B, which is past the compared part. The
  // 30-character name below ends inside it and so does not match.
  EXPECT_EQ(pick(c, (name31 + "B").c_str(), &out), 1);
  EXPECT_EQ(pick(c, (name31 + "BCDEFG").c_str(), &out), 1);
  EXPECT_EQ(pick(c, name31.substr(0, 30).c_str(), &out), 0);
}

TEST(Container, EmptyDirectoryFindsNothing) {
  const Bytes c = colourbuild::build_container({});
  ASSERT_EQ(c.size(), 40u);
  Bytes out;
  EXPECT_EQ(pick(c, "csc1", &out), 0);
}

TEST(Container, VersionRange) {
  // The last character may run from '0' to 'z' by character code, so 'A' passes and '{', the code
  // after 'z', does not. The first three must be "003".
  for (const char* v : {"0030", "0039", "003z", "003A"}) {
    Bytes out;
    EXPECT_EQ(pick(colourbuild::build_container({{"ed", {1}}}, v), "ed", &out), 1) << v;
  }
  for (const char* v : {"002z", "0040", "003{", "1030"}) {
    Bytes out;
    EXPECT_EQ(pick(colourbuild::build_container({{"ed", {1}}}, v), "ed", &out), 0) << v;
  }
}

TEST(Container, Refusals) {
  // The head takes 40 bytes and each of the two directory entries 40 more, so the directory ends
  // at 120 and a cut at 119 leaves the second entry one byte short. Within an entry the offset is
  // at 32 and the length at 36, high byte first.
  const Bytes good = colourbuild::build_container({{"ed", {1, 2, 3}}, {"index", {4}}});
  // Each patch starts from a fresh copy of the good container, so a case has just one thing wrong.
  // In the wrapping case 0xFFFFFFFF + 2 gives 1 in 32 bits, which a plain end check would accept.
  auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<long>(n)); };
  struct Case {
    const char* what;
    Bytes container;
  } cases[] = {
      {"shorter than the head", cut(31)},
      {"head without the entry count", cut(33)},
      {"directory cut", cut(40 + 40 + 39)},
      {"wrong magic", patched(0, {'K', 'V', 'B', 'Y'})},
      {"no VCX2", patched(4, {'V', 'C', 'X', '1'})},
      {"byte 31 not 0x1A", patched(31, {0x1B})},
      {"entry count too large", patched(32, {0, 3})},
      {"table past the end", patched(40 + 36, {0, 0, 0, 5})},
      {"offset and length wrap 32 bits", patched(40 + 32, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2})},
  };
  for (const auto& c : cases) {
    Bytes out;
    EXPECT_EQ(pick(c.container, "ed", &out), 0) << c.what;
  }
  // Null arguments and an empty container.
  Bytes c = good;
  // The empty buffer keeps a valid pointer, so its zero size alone must cause the refusal.
  vcx2_buffer in{static_cast<uint32_t>(c.size()), c.data()}, empty{0, c.data()}, out{0, nullptr};
  EXPECT_EQ(vcx2_extract_table(nullptr, &out, "ed"), 0);
  EXPECT_EQ(vcx2_extract_table(&in, nullptr, "ed"), 0);
  EXPECT_EQ(vcx2_extract_table(&in, &out, nullptr), 0);
  EXPECT_EQ(vcx2_extract_table(&empty, &out, "ed"), 0);
  // The size is written only on success.
  out.size = 77;
  EXPECT_EQ(vcx2_extract_table(&in, &out, "none"), 0);
  EXPECT_EQ(out.size, 77u);
}

// The items the command-line builder writes for the sample database: every table the driver may
// pick is there, and the csc1 tables build.
TEST(Container, SampleItemsHoldEveryTableTheDriverPicks) {
  for (const char* kind : {"csc1", "ingamma", "csc2", "outgamma", "ed", "resoparam", "index"}) {
    const Bytes c = colourbuild::sample_item(kind, {});
    for (const std::string& name : colourbuild::item_table_names(kind)) {
      Bytes out;
      EXPECT_EQ(pick(c, name.c_str(), &out), 1) << kind << " " << name;
      EXPECT_FALSE(out.empty()) << name;
      if (std::string(kind) == "csc1") {
        EXPECT_GT(vcx2_create_csc1(static_cast<uint32_t>(out.size()), out.data(), 0, nullptr), 0u) << name;
      }
    }
  }
  // The loop above checks only the names it is given, so a name dropped from the list would go
  // unnoticed without this count.
  EXPECT_EQ(colourbuild::item_table_names("csc1").size(), 12u);
  EXPECT_THROW(colourbuild::sample_item("nothing", {}), std::invalid_argument);
}

}  // namespace
