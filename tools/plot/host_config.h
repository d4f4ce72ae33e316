// The host program's plotter configuration file: what a CAD host would hold in its stored
// plotter configuration (media, resolution and colour, custom items), as "key = value" lines.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "ht_plotter.h"

struct HostConfigError {
  int line;
  std::string message;
};

// A custom item the configuration gives (a "custom." or "capability." key), and where.
struct HostConfigItem {
  int line;
  std::string key;   // as written
  std::string name;  // the item's name
  bool capability;   // among the custom capabilities; else the configuration's custom items
};

// Fills `definition` (which must hold capabilities and a configuration) from `in`. Unknown
// keys and bad values are errors, a number outside its key's range among them (the table of
// keys below gives the ranges), as are a key given twice (a repeatable key naming the same name
// twice, a custom item given twice under any of its kinds), a line longer than 16 KiB, a file
// longer than 1 MiB, a control character in a line, a printable area that is empty, reversed,
// less than one dot of the resolution, or that fits the media size neither way round, a media
// size no "media.capability" names, and a file without "media.capability", "media.printable" or
// "rcm.color_system": answers false and sets `error`. `items`, when given, is told each custom
// item taken.
bool read_host_config(std::istream& in, HT_Plotter_Definition& definition, HostConfigError& error,
                      std::vector<HostConfigItem>* items = nullptr);

// Of `items`, those nobody looked up in `definition`'s custom items or in a copy of them: a
// misspelt name the driver then never sees. None of a set nothing was looked up in at all (a
// driver that stopped before it read its settings).
std::vector<HostConfigItem> host_config_items_never_asked(const HT_Plotter_Definition& definition,
                                                          const std::vector<HostConfigItem>& items);

// One number of a key's value: the range it must lie in, both ends included (an infinite end
// bounds nothing), and whether it must be whole.
struct HostConfigNumber {
  double lo, hi;
  bool whole;
};

// What follows a key's "=".
enum class HostConfigKind {
  Text,     // the rest of the line as it is
  Numbers,  // numbers only, one for each range
  Named,    // a name, then numbers, one for each range
  Words,    // a name, then any number of words
};

struct HostConfigTarget;  // what the values go into, and what the whole file must give
struct HostConfigValue;   // one line's value, taken apart

// A key the configuration takes.
struct HostConfigKey {
  std::string_view name;  // a name that ends in '.' starts keys that go on with an item's name
  HostConfigKind kind;
  std::vector<HostConfigNumber> numbers;
  std::string_view takes;  // what the value is, in words (a bad value's report says it)
  // Puts the value in place; answers why it cannot be taken, empty when it is.
  std::string (*set)(HostConfigTarget&, const HostConfigValue&);
};

// Every key the reader takes, which it walks for each line.
const std::vector<HostConfigKey>& host_config_keys();

// Text the host hands the driver (names, configuration values), from UTF-8: UTF-16 for hosts
// 9.0 and later; for older hosts the 8-bit bytes in the build's code page, each byte one
// character of the host string, as those hosts pass them.
HT_String host_text(std::string_view utf8);

// A definition with empty capabilities, configuration, meta capabilities and shoebox.
HT_Plotter_Definition* make_host_definition();
