// Stand-in for the host's property manager and its driver-resource-file capability loader.
// The real driver resource file (".DRC") is the host's own; the stand-in reads a small text
// form of it:
//
//   # a comment; blank lines are ignored
//   [\DPIA_directory\ZTX540]                 a folder (its parents exist with it)
//   descriptor = Vastaline ZTX|ZTX540        a property of the last folder: name = text
//
// Property texts are UTF-8 in the file and UTF-16 inside. A compound text holds two texts
// separated by '|'. Node types: 1 a folder, 3 a property.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ht_plotter.h"

constexpr int PM_NODE_FOLDER = 1;
constexpr int PM_NODE_PROPERTY = 3;
constexpr int PM_FILE_DRC = 5;
// Message number of the host's own errors about a driver resource file it cannot read.
constexpr int PM_ERROR_BAD_FILE = 901;

class PM_Iterator : public HT_Object {
 public:
  // The next node below the iterated folder: its name and type. False when there is none.
  bool nextNode(HT_String& name, int& type);

 private:
  friend class PM_Object;
  std::vector<std::pair<HT_String, int>> m_nodes;
  std::size_t m_next = 0;
};

class PM_Object {
 public:
  explicit PM_Object(HT_Smart_Pointer<HT_Error_Handler> handler);
  ~PM_Object();
  // Reads `file` of type `file_type` (PM_FILE_DRC) whose paths use `separator`. Throws the
  // host's HT_Error (PM_ERROR_BAD_FILE) when the file cannot be read or is malformed.
  void load(const HT_String& file, int file_type, const HT_String& separator);
  // An iterator over the nodes directly below folder `path` (the caller deletes it); null when
  // there is no such folder or allocation fails.
  PM_Iterator* newIterator(const HT_String& path, int depth);
  // Size in bytes of the property's UTF-16 text, without a terminator; 0 when there is none.
  int getPropertySize(const HT_String& path, int index) const;
  // Copies at most `size` bytes of the property's text into `buffer`; false when there is none.
  bool GetProperty(const HT_String& path, char16_t* buffer, int size, int index) const;

 private:
  struct Node {
    int type = PM_NODE_FOLDER;
    std::u16string value;
    std::vector<std::u16string> children;  // names, in file order
  };
  HT_Smart_Pointer<HT_Error_Handler> m_handler;
  std::u16string m_separator = u"\\";
  std::map<std::u16string, Node> m_nodes;  // by full path
  void add_folder(const std::u16string& path);
  void add_child(const std::u16string& parent, const std::u16string& name);
};

// Splits a compound text into its first and second texts; false when it is not one.
bool extract_compound_str_ex(const char16_t* compound, HT_String& first, HT_String& second);

// The host's capability loader: fills plotter capabilities from the driver's resource file.
class HT_Caps_Loader : public HT_Object {
 public:
  virtual bool load(const std::filesystem::path& file, HT_Plotter_Capabilities& capabilities) = 0;
};

// Reads the "\Capabilities" folder of a driver resource file:
//   [\Capabilities\Pens]                 count = physical pens
//   [\Capabilities\ResColorMem\<name>]   kind = colour kind, colors = colour count
// Answers false (leaving the capabilities as they were) when the file cannot be read.
class PM_DRC_Caps_Loader : public HT_Caps_Loader {
 public:
  explicit PM_DRC_Caps_Loader(HT_Smart_Pointer<HT_Error_Handler> handler) : m_handler(std::move(handler)) {}
  bool load(const std::filesystem::path& file, HT_Plotter_Capabilities& capabilities) override;
  HT_Error_Handler* error_handler() const { return m_handler.get(); }

 private:
  HT_Smart_Pointer<HT_Error_Handler> m_handler;
};
