// Data packets: the sizing answers, the chunking of the input, the more-data flag, and a whole
// spool wrapped the way the driver feeds it and read back.
#include "test_util.h"

using namespace jtra_test;

namespace {

// The driver's feeding: blocks of up to 655340 bytes, each handed to JTRALib_GetData until it
// is used up; the final block is known from the size left, so it carries last even when the
// spool is an exact multiple of the block size.
Bytes wrap_data(const JTRA_Job_Record& r, const Bytes& spool) {
  constexpr size_t kBlock = 655340;
  uint32_t size = 0;
  EXPECT_EQ(JTRALib_GetData(&r, nullptr, nullptr, nullptr, &size, 0), JTRA_ERR_BUFFER_SIZE);
  EXPECT_EQ(size, 65555u);
  Bytes packet(size), out;
  size_t offset = 0;
  do {
    const size_t n = std::min(kBlock, spool.size() - offset);
    const bool last = offset + n == spool.size();
    const uint8_t* data = spool.data() + offset;
    uint32_t remaining = uint32_t(n);
    int32_t rc;
    do {
      uint32_t len = size;
      rc = JTRALib_GetData(&r, &data, &remaining, packet.data(), &len, last);
      EXPECT_TRUE(rc == JTRA_OK || rc == JTRA_MORE_DATA) << rc;
      if (rc != JTRA_OK && rc != JTRA_MORE_DATA) return out;
      out.insert(out.end(), packet.begin(), packet.begin() + len);
    } while (rc == JTRA_MORE_DATA);
    offset += n;
  } while (offset < spool.size());
  return out;
}

Bytes pattern(size_t n) {
  Bytes b(n);
  uint32_t x = 0x12345678;
  for (auto& v : b) {
    x = x * 1103515245u + 12345u;
    v = uint8_t(x >> 16);
  }
  return b;
}

}  // namespace

TEST(DataPackets, TheWorkedExample) {
  JTRA_Job_Record r = opened();
  const uint8_t in[3] = {0x11, 0x22, 0x33};
  const uint8_t* data = in;
  uint32_t remaining = 3;
  uint8_t out[64];
  uint32_t len = sizeof out;
  EXPECT_EQ(JTRALib_GetData(&r, &data, &remaining, out, &len, 0), JTRA_OK);
  EXPECT_EQ(to_hex(std::span(out, len)), to_hex(frame(26, "01 11 22 33", 0x02)));
  EXPECT_EQ(len, 24u);
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(data, in + 3);
}

TEST(DataPackets, SizingAndArguments) {
  JTRA_Job_Record r = opened();
  Bytes in(100, 7), out(100000);
  const uint8_t* data = in.data();
  uint32_t remaining = 100;
  uint32_t len = 0;
  EXPECT_EQ(JTRALib_GetData(&r, &data, &remaining, out.data(), &len, 1), JTRA_ERR_BUFFER_SIZE);
  EXPECT_EQ(len, 65555u);
  len = 21;
  EXPECT_EQ(JTRALib_GetData(&r, &data, &remaining, out.data(), &len, 1), JTRA_ERR_BUFFER_SIZE);
  EXPECT_EQ(len, 65555u);
  EXPECT_EQ(remaining, 100u);

  // 22 bytes of room carry one data byte.
  len = 22;
  EXPECT_EQ(JTRALib_GetData(&r, &data, &remaining, out.data(), &len, 1), JTRA_MORE_DATA);
  EXPECT_EQ(len, 22u);
  EXPECT_EQ(remaining, 99u);
  EXPECT_EQ(out[3], 0x02);

  len = 10;
  EXPECT_EQ(JTRALib_GetData(&r, nullptr, &remaining, out.data(), &len, 1), JTRA_ERR_BAD_ARGUMENT);
  const uint8_t* null_data = nullptr;
  EXPECT_EQ(JTRALib_GetData(&r, &null_data, &remaining, out.data(), &len, 1), JTRA_ERR_BAD_ARGUMENT);
  EXPECT_EQ(JTRALib_GetData(&r, &data, nullptr, out.data(), &len, 1), JTRA_ERR_BAD_ARGUMENT);
  EXPECT_EQ(JTRALib_GetData(&r, &data, &remaining, nullptr, &len, 1), JTRA_ERR_BAD_ARGUMENT);
  EXPECT_EQ(JTRALib_GetData(&r, &data, &remaining, out.data(), nullptr, 1), JTRA_ERR_BAD_ARGUMENT);
}

// The chunking rules with one call each: the room is capped at 65534 data bytes, and the flag is
// clear only on the packet that uses up the caller's final block.
TEST(DataPackets, ChunkAndFlag) {
  struct Case {
    const char* what;
    uint32_t input, buffer;
    bool last;
    uint32_t chunk;
    uint8_t flag;
    int32_t rc;
  } cases[] = {
      {"large buffer is capped", 100000, 100000, true, 65534, 0x02, JTRA_MORE_DATA},
      {"70000 bytes, first packet", 70000, 65555, true, 65534, 0x02, JTRA_MORE_DATA},
      {"exactly one packet, last", 65534, 65555, true, 65534, 0x00, JTRA_OK},
      {"exactly one packet, not last", 65534, 65555, false, 65534, 0x02, JTRA_OK},
      {"small buffer", 10, 25, true, 4, 0x02, JTRA_MORE_DATA},
      {"empty block, last", 0, 65555, true, 0, 0x00, JTRA_OK},
  };
  JTRA_Job_Record r = opened();
  for (const auto& c : cases) {
    const Bytes in = pattern(c.input);
    Bytes out(c.buffer + 8, 0xEE);
    const uint8_t* data = in.data();
    uint8_t dummy = 0;
    if (in.empty()) data = &dummy;
    uint32_t remaining = c.input, len = c.buffer;
    EXPECT_EQ(JTRALib_GetData(&r, &data, &remaining, out.data(), &len, c.last), c.rc) << c.what;
    EXPECT_EQ(len, c.chunk + 21) << c.what;
    EXPECT_EQ(remaining, c.input - c.chunk) << c.what;
    const auto packets = packets_of(Bytes(out.begin(), out.begin() + len));
    ASSERT_EQ(packets.size(), 1u) << c.what;
    EXPECT_EQ(packets[0].flag, c.flag) << c.what;
    EXPECT_EQ(data_of(packets), Bytes(in.begin(), in.begin() + c.chunk)) << c.what;
    EXPECT_EQ(out[len], 0xEE) << c.what;
  }

  // The 70000 bytes go on with a packet of 4466 bytes without the flag.
  const Bytes in = pattern(70000);
  const uint8_t* data = in.data();
  uint32_t remaining = 70000;
  Bytes out(65555);
  uint32_t len = 65555;
  ASSERT_EQ(JTRALib_GetData(&r, &data, &remaining, out.data(), &len, 1), JTRA_MORE_DATA);
  len = 65555;
  EXPECT_EQ(JTRALib_GetData(&r, &data, &remaining, out.data(), &len, 1), JTRA_OK);
  EXPECT_EQ(len, 4466u + 21);
  EXPECT_EQ(out[3], 0x00);
}

// Whole spools: every packet but the final one says more data follows, and the reader gets the
// spool back byte for byte.
TEST(DataPackets, SpoolsReadBack) {
  struct Case {
    size_t size, packets;
  } cases[] = {{1, 1}, {65534, 1}, {65535, 2}, {655340, 10}, {655341, 11}};
  JTRA_Job_Record r = opened();
  for (const auto& c : cases) {
    const Bytes spool = pattern(c.size);
    const Bytes stream = wrap_data(r, spool);
    const auto packets = packets_of(stream);
    ASSERT_EQ(packets.size(), c.packets) << c.size;
    for (size_t i = 0; i < packets.size(); ++i) {
      EXPECT_EQ(packets[i].command, 26) << c.size;
      EXPECT_EQ(packets[i].flag, i + 1 < packets.size() ? 0x02 : 0x00) << c.size << " packet " << i;
    }
    EXPECT_TRUE(data_of(packets) == spool) << c.size;
  }
}

#if ZTX_JTRA_FIRST_FORM
TEST(DataPackets, FirstFormWrapsTheSame) {
  JTRA_Job_Record_V1 v1{};
  ASSERT_EQ(JTRALib_OpenV1(&v1), JTRA_OK);
  const uint8_t in[3] = {0x11, 0x22, 0x33};
  const uint8_t* data = in;
  uint32_t remaining = 3;
  uint8_t out[64];
  uint32_t len = sizeof out;
  EXPECT_EQ(JTRALib_GetDataV1(&v1, &data, &remaining, out, &len, 1), JTRA_OK);
  EXPECT_EQ(to_hex(std::span(out, len)), to_hex(frame(26, "01 11 22 33")));
  ASSERT_EQ(JTRALib_CloseV1(&v1), JTRA_OK);
  data = in;
  remaining = 3;
  len = sizeof out;
  EXPECT_EQ(JTRALib_GetDataV1(&v1, &data, &remaining, out, &len, 1), JTRA_ERR_NOT_OPEN);
}
#endif
