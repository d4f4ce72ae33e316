// Message numbers of the driver's errors, as the resource library's string table holds them.
#pragma once

constexpr int kMsgMemoryAllocation = 100;  // "INTERNAL ERROR - Memory allocation"
constexpr int kMsgDeviceInit = 102;        // "INTERNAL ERROR - Device initialization failure"
constexpr int kMsgDriverInit = 103;        // "INTERNAL ERROR - Driver initialization failure"
constexpr int kMsgFileWriter = 104;        // "Image Engine File Writer DLL load failure"

// The English text of a message number the definition throws; null for others.
inline const char* driver_message_text(int number) {
  switch (number) {
    case kMsgMemoryAllocation:
      return "INTERNAL ERROR - Memory allocation";
    case kMsgDriverInit:
      return "INTERNAL ERROR - Driver initialization failure";
    default:
      return nullptr;
  }
}

#include <string>

#include "ztx_build.h"

// How an error names the source file `stem` (built from `build_path`) in this build.
inline std::string source_file_text(const char* stem, const char* build_path) {
  switch (ztx::build().source_text) {
    case ztx::BuildInfo::SourceText::DotBackslash:
      return std::string(".\\") + stem;
    case ztx::BuildInfo::SourceText::Bare:
      return stem;
    case ztx::BuildInfo::SourceText::BuildPath:
      break;
  }
  return build_path;
}

#include "ht_core.h"
#include "resource.h"

// A part a constructor made through a factory, counted; a part the factory could not make throws
// the memory error naming `expression`.
template <class T>
HT_Smart_Pointer<T> made_part(const char* function, const char* revision, T* part, const char* expression) {
  if (!part) throw HT_Error(GetResourceDllHandle(), kMsgMemoryAllocation, function, expression, revision);
  return HT_Smart_Pointer<T>(part);
}
