// Win32 stand-in: module file names, version resources and the operating-system version.
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>

#include "win.h"

namespace win {
namespace {

// Answers questions about loaded modules and the system version, from the dynamic loader and from
// settings that callers register. File names come from module_name, which prefers the set name and
// otherwise asks dladdr. For versions, block_of compares a file name with that of each registered
// module and builds the block; a caller asks for its size, fetches it, then hands it to
// VerQueryValueW. The mutex guards the settings below that can change.
std::mutex g_mutex;
std::optional<std::filesystem::path> g_module_name;
std::map<HMODULE, std::vector<uint32_t>> g_translations;
const OSVERSIONINFOW kDefaultVersion{10, 0, 19045, VER_PLATFORM_WIN32_NT};
std::optional<OSVERSIONINFOW> g_version = kDefaultVersion;

// The version block of the stand-in: a u32 count, then the translations.
std::vector<uint8_t> version_block(const std::vector<uint32_t>& translations) {
  std::vector<uint8_t> block(4 + 4 * translations.size());
  const uint32_t n = static_cast<uint32_t>(translations.size());
  std::memcpy(block.data(), &n, 4);
  // An empty vector may give a null data(), which memcpy must not receive even for zero bytes.
  if (n) std::memcpy(block.data() + 4, translations.data(), 4 * translations.size());
  return block;
}

std::optional<std::u16string> module_name(HMODULE module) {
  {
    std::lock_guard lock(g_mutex);
    // A set name answers for every handle, null included, before the loader is asked.
    if (g_module_name) return utf8_to_utf16(g_module_name->string());
  }
  Dl_info info{};
  // dladdr accepts an address anywhere inside a library, so comparing the base rejects a pointer
  // that is not the module's handle.
  if (!module || ::dladdr(module, &info) == 0 || !info.dli_fname || info.dli_fbase != module)
    return std::nullopt;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(info.dli_fname, ec);
  return utf8_to_utf16((ec ? std::filesystem::path(info.dli_fname) : p).string());
}

// The registered version block of the module whose file is `file`.
std::optional<std::vector<uint8_t>> block_of(const char16_t* file) {
  if (!file) return std::nullopt;
  std::map<HMODULE, std::vector<uint32_t>> modules;
  {
    std::lock_guard lock(g_mutex);
    // The search runs on a copy because module_name locks g_mutex itself; holding this
    // non-recursive mutex through the loop would deadlock.
    modules = g_translations;
  }
  for (const auto& [module, translations] : modules) {
    auto name = module_name(module);
    // While a name is set all modules share it, so the first one in the map's order answers.
    if (name && *name == file) return version_block(translations);
  }
  return std::nullopt;
}

}  // namespace

HMODULE module_of(const void* address) {
  Dl_info info{};
  if (!address || ::dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

uint32_t GetModuleFileNameW(HMODULE module, char16_t* buffer, uint32_t size) {
  auto name = module_name(module);
  if (!name || !buffer || size == 0) return 0;
  // The terminator needs room too: a name of 5 characters fits a size of 6, while a size of 5 gets
  // 4 characters and the null and answers 5.
  if (name->size() < size) {
    std::memcpy(buffer, name->data(), name->size() * sizeof(char16_t));
    buffer[name->size()] = 0;
    return static_cast<uint32_t>(name->size());
  }
  std::memcpy(buffer, name->data(), (size - 1) * sizeof(char16_t));
  buffer[size - 1] = 0;
  return size;
}

void set_module_file_name(std::optional<std::filesystem::path> name) {
  std::lock_guard lock(g_mutex);
  g_module_name = std::move(name);
}

void set_module_translations(HMODULE module, std::optional<std::vector<uint32_t>> translations) {
  std::lock_guard lock(g_mutex);
  // An empty list still registers a block, with a count of 0; only nullopt removes the module.
  if (translations)
    g_translations[module] = std::move(*translations);
  else
    g_translations.erase(module);
}

uint32_t GetFileVersionInfoSizeW(const char16_t* file) {
  auto block = block_of(file);
  return block ? static_cast<uint32_t>(block->size()) : 0;
}

bool GetFileVersionInfoW(const char16_t* file, uint32_t size, void* data) {
  auto block = block_of(file);
  if (!block || !data || size < block->size()) return false;
  std::memcpy(data, block->data(), block->size());
  return true;
}

bool VerQueryValueW(const void* block, const char16_t* sub_block, const void** value, uint32_t* length) {
  if (!block || !sub_block || !value || !length) return false;
  if (std::u16string_view(sub_block) != u"\\VarFileInfo\\Translation") return false;
  uint32_t n;
  // The value points into the caller's block, so it lasts no longer than that, and the length is
  // in bytes: two translations give 8.
  std::memcpy(&n, block, 4);
  *value = static_cast<const uint8_t*>(block) + 4;
  *length = 4 * n;
  return true;
}

bool GetVersionExW(OSVERSIONINFOW* info) {
  std::lock_guard lock(g_mutex);
  if (!info || !g_version) return false;
  *info = *g_version;
  return true;
}

void set_os_version(std::optional<OSVERSIONINFOW> version) {
  std::lock_guard lock(g_mutex);
  g_version = version;
}

void reset_os_version() { set_os_version(kDefaultVersion); }

}  // namespace win
