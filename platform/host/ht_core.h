// Stand-in for the host's core classes: allocation, counted objects and their smart pointers,
// host strings and the host's error classes. The driver links these as it links the host's
// libraries; tests use the hooks at the end to make allocation fail.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The handle of a loaded module (a resource library); null when there is none.
using HT_Module = void*;

// Host allocator. Answers null when the allocation fails (never throws).
void* HT_Allocate(std::size_t size) noexcept;
void HT_Free(void* p) noexcept;

// Test hook: the n-th host allocation from now (1 = the next) fails, once; 0 switches it off.
void HT_Fail_Allocation_After(int n) noexcept;

class HT_Object {
 public:
  HT_Object() = default;
  virtual ~HT_Object();
  // Objects of the host and the driver are made with the host allocator: `new` answers null
  // instead of throwing when the allocator fails.
  static void* operator new(std::size_t size) noexcept { return HT_Allocate(size); }
  static void operator delete(void* p) noexcept { HT_Free(p); }
};

// Reference count of a counted object; changed only through the pool below.
class HT_Counted : public HT_Object {
 public:
  HT_Counted() = default;
  // A copy is a new object: it starts unreferenced.
  HT_Counted(const HT_Counted&) : HT_Object() {}
  HT_Counted& operator=(const HT_Counted&) { return *this; }
  int ref_count() const { return m_count.load(); }

 private:
  friend class HT_Smart_Pointer_Pool;
  mutable std::atomic<int> m_count{0};
};

// The host's pool through which every smart pointer changes counts (atomic, as on host 9.1 and
// 10). Dropping the last reference deletes the object.
class HT_Smart_Pointer_Pool {
 public:
  void add_ref(const HT_Counted* object) noexcept;
  void release(const HT_Counted* object) noexcept;
};
extern HT_Smart_Pointer_Pool SPMP;

template <class T>
class HT_Smart_Pointer {
 public:
  HT_Smart_Pointer() = default;
  HT_Smart_Pointer(T* object) : m_object(object) {  // NOLINT: implicit like the host's
    if (m_object) SPMP.add_ref(m_object);
  }
  HT_Smart_Pointer(const HT_Smart_Pointer& other) : HT_Smart_Pointer(other.m_object) {}
  HT_Smart_Pointer(HT_Smart_Pointer&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  template <class U>
  HT_Smart_Pointer(const HT_Smart_Pointer<U>& other) : HT_Smart_Pointer(other.get()) {}
  ~HT_Smart_Pointer() { reset(); }
  HT_Smart_Pointer& operator=(HT_Smart_Pointer other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }
  void reset() {
    if (T* old = std::exchange(m_object, nullptr)) SPMP.release(old);
  }
  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  T* m_object = nullptr;
};

// Host text. Host 9.0 and later pass UTF-16; the older generations' 8-bit text is widened
// byte for byte at the stand-in's edge, so one class serves every build.
class HT_String {
 public:
  HT_String() = default;
  HT_String(const char16_t* text) : m_text(text ? text : u"") {}  // NOLINT
  HT_String(std::u16string text) : m_text(std::move(text)) {}     // NOLINT
  // 8-bit text is taken as Latin-1 (every byte one character).
  HT_String(const char* text);  // NOLINT
  const std::u16string& text() const { return m_text; }
  const char16_t* c_str() const { return m_text.c_str(); }
  std::size_t length() const { return m_text.size(); }
  bool empty() const { return m_text.empty(); }
  bool operator==(const HT_String& other) const { return m_text == other.m_text; }
  // The text with every character above 0xFF replaced by '?': for messages and tests.
  std::string latin1() const;
  // The text as UTF-8 (an unpaired surrogate becomes U+FFFD).
  std::string utf8() const;

 private:
  std::u16string m_text;
};

// The host's exceptions. The host shows the text of `number` from `module`'s string table.
class HT_Exception {
 public:
  static constexpr std::size_t kMaxTrace = 32;
  HT_Exception(HT_Module module, int number, std::string function, std::string expression,
               std::string revision, int severity);
  virtual ~HT_Exception();
  HT_Module module() const { return m_module; }
  int number() const { return m_number; }
  const std::string& function() const { return m_function; }
  const std::string& expression() const { return m_expression; }
  const std::string& revision() const { return m_revision; }
  int severity() const { return m_severity; }
  // Names of the functions the exception passed through, oldest first; at most kMaxTrace.
  const std::vector<std::string>& trace() const { return m_trace; }
  void add_trace(std::string name);

 private:
  HT_Module m_module;
  int m_number;
  std::string m_function, m_expression, m_revision;
  int m_severity;
  std::vector<std::string> m_trace;
};

class HT_Error : public HT_Exception {
 public:
  HT_Error(HT_Module module, int number, std::string function, std::string expression, std::string revision,
           int severity = 2)
      : HT_Exception(module, number, std::move(function), std::move(expression), std::move(revision),
                     severity) {}
};

class HT_Severe_Error : public HT_Error {
 public:
  HT_Severe_Error(HT_Module module, int number, std::string function, std::string expression,
                  std::string revision)
      : HT_Error(module, number, std::move(function), std::move(expression), std::move(revision), 4) {}
};

// The host's error handler; the device stores it and hands it to the objects it makes.
class HT_Error_Handler : public HT_Counted {};
