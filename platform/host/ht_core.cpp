// Host core stand-in: allocator with a failure hook, the smart-pointer pool, strings, errors.
#include "ht_core.h"

#include "win.h"

#include <cstdlib>

namespace {
// Implements host memory, reference counting, text and exceptions. Objects derived from HT_Object
// get their memory through HT_Allocate, so this countdown can make their `new` answer null; zero
// means it is off.
std::atomic<int> g_fail_countdown{0};
}

void* HT_Allocate(std::size_t size) noexcept {
  int n = g_fail_countdown.load();
  while (n > 0) {
    // Each call takes its own count, even across threads, so just one fails: from 2, the first
    // call leaves 1 and allocates, the next leaves 0 and answers null.
    if (g_fail_countdown.compare_exchange_weak(n, n - 1)) {
      if (n == 1) return nullptr;
      break;
    }
  }
  // malloc(0) may answer null, which would look like a failure.
  return std::malloc(size ? size : 1);
}

void HT_Free(void* p) noexcept { std::free(p); }

void HT_Fail_Allocation_After(int n) noexcept { g_fail_countdown.store(n < 0 ? 0 : n); }

HT_Object::~HT_Object() = default;

HT_Smart_Pointer_Pool SPMP;

void HT_Smart_Pointer_Pool::add_ref(const HT_Counted* object) noexcept {
  object->m_count.fetch_add(1, std::memory_order_relaxed);
}

void HT_Smart_Pointer_Pool::release(const HT_Counted* object) noexcept {
  // fetch_sub answers the count before the drop, so 1 marks the last reference.
  if (object->m_count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}

HT_String::HT_String(const char* text) {
  if (!text) return;
  // Unsigned, so byte 0xE9 becomes U+00E9 rather than being sign-extended to U+FFE9.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    m_text.push_back(static_cast<char16_t>(*p));
}

std::string HT_String::latin1() const {
  std::string out;
  out.reserve(m_text.size());
  for (char16_t c : m_text) out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  return out;
}

std::string HT_String::utf8() const { return win::utf16_to_utf8(m_text); }

HT_Exception::HT_Exception(HT_Module module, int number, std::string function, std::string expression,
                           std::string revision, int severity)
    : m_module(module),
      m_number(number),
      m_function(std::move(function)),
      m_expression(std::move(expression)),
      m_revision(std::move(revision)),
      m_severity(severity) {}

HT_Exception::~HT_Exception() = default;

void HT_Exception::add_trace(std::string name) {
  // Once full, later names are dropped and the oldest stay.
  if (m_trace.size() < kMaxTrace) m_trace.push_back(std::move(name));
}
