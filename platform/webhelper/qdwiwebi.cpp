// Stand-in web-page library: Web_ShowPage takes the 76-byte request {model name[64], page kind,
// language, owner window} and only keeps a copy of it, with a count of the calls, for the
// program that loaded it to read back.
#include <cstdint>
#include <cstring>

namespace {
unsigned char g_last[76];
int g_calls;
}  // namespace

extern "C" __attribute__((visibility("default"))) int Web_ShowPage(const void* request) {
  if (!request) return 0;
  std::memcpy(g_last, request, sizeof g_last);
  ++g_calls;
  return 1;
}

// The last request into `out` (76 bytes); answers the number of calls so far.
extern "C" __attribute__((visibility("default"))) int qdwiwebi_last_request(void* out) {
  if (out) std::memcpy(out, g_last, sizeof g_last);
  return g_calls;
}
