// Fuzz target: arbitrary bytes as a job record, a first-form record and text, through the checks,
// the header and trailer builders, a data packet and the text converter. Beyond not crashing, the
// sizing and writing calls must agree and what is written must frame as packets.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "jtra_fuzz_input.h"
#include "jtra_internal.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Every packet starts CD CA 10 and its payload length leads exactly to the next one.
void require_packets(const uint8_t* p, size_t n) {
  size_t at = 0;
  while (at < n) {
    require(n - at >= 20 && p[at] == 0xCD && p[at + 1] == 0xCA && p[at + 2] == 0x10);
    at += 20 + (size_t(p[at + 8]) << 8 | p[at + 9]);
  }
  require(at == n);
}

template <typename Build>
void two_calls(Build build) {
  uint32_t need = 0;
  const int32_t rc = build(nullptr, &need);
  if (rc != JTRA_ERR_BUFFER_SIZE) return;
  std::vector<uint8_t> out(need);
  uint32_t len = need;
  require(build(out.data(), &len) == JTRA_OK && len == need);
  require_packets(out.data(), len);
  if (need > 0) {
    len = need - 1;
    require(build(out.data(), &len) == JTRA_ERR_BUFFER_SIZE && len == need);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t flags = size > 0 ? data[0] : 0;
  JTRA_Job_Record r;
  JTRA_Job_Record_V1 v1;
  std::memset(&r, 0, sizeof r);
  std::memset(&v1, 0, sizeof v1);
  if (size > jtra_fuzz::kRecordAt) {
    const size_t n = size - jtra_fuzz::kRecordAt;
    std::memcpy(&r, data + jtra_fuzz::kRecordAt, n < sizeof r ? n : sizeof r);
    std::memcpy(&v1, data + jtra_fuzz::kRecordAt, n < sizeof v1 ? n : sizeof v1);
  }
  if (flags & 1) r.open_tag = jtra::kTagOpen;
  if (flags & 2) v1.open_tag = jtra::kTagOpenV1;

  two_calls([&](uint8_t* o, uint32_t* l) { return JTRALib_CreateHeader(&r, o, l); });
  two_calls([&](uint8_t* o, uint32_t* l) { return JTRALib_CreateTrailer(&r, o, l); });
#if ZTX_JTRA_FIRST_FORM
  two_calls([&](uint8_t* o, uint32_t* l) { return JTRALib_CreateHeaderV1(&v1, o, l); });
  two_calls([&](uint8_t* o, uint32_t* l) { return JTRALib_CreateTrailerV1(&v1, o, l); });
#endif

  const uint8_t* rest = size > jtra_fuzz::kTextAt ? data + jtra_fuzz::kTextAt : nullptr;
  const size_t rest_n = rest ? size - jtra_fuzz::kTextAt : 0;

  // One data packet of the rest, in a buffer sized by the first rest byte.
  if (rest_n > 0) {
    std::vector<uint8_t> packet(22 + rest[0]);
    const uint8_t* p = rest;
    uint32_t remaining = uint32_t(rest_n);
    uint32_t len = uint32_t(packet.size());
    const int32_t rc = JTRALib_GetData(&r, &p, &remaining, packet.data(), &len, flags & 0x20);
    if (rc == JTRA_OK || rc == JTRA_MORE_DATA) {
      require(len <= packet.size() && p == rest + (rest_n - remaining));
      require_packets(packet.data(), len);
    }
  }

  // The rest as zero-terminated text.
  std::vector<char> text(rest, rest + rest_n);
  text.push_back('\0');
  const unsigned cp = jtra_fuzz::kCodePages[(flags >> 2) & 7];
  int32_t need = 0;
  if (jtra::to_utf16be(cp, text.data(), nullptr, &need) == JTRA_ERR_BUFFER_SIZE) {
    std::vector<uint8_t> out(size_t(need) + 1);
    int32_t len = need + 1;
    require(jtra::to_utf16be(cp, text.data(), out.data(), &len) == JTRA_OK && len == need);
  }
  int32_t len = 0;
  JTRALib_ToUnicode(int32_t(cp), text.data(), nullptr, &len);
  return 0;
}
