// The host program's plotter configuration file: what a CAD host would hold in its stored
// plotter configuration (media, resolution and colour, custom items), as "key = value" lines.
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "ht_plotter.h"

struct HostConfigError {
  int line;
  std::string message;
};

// Fills `definition` (which must hold capabilities and a configuration) from `in`. Unknown
// keys and bad values are errors, a number outside its key's range among them (host_config.cpp
// gives the ranges), as are a printable area that is empty, reversed or reaches past the media
// size, a media size no "media.capability" names, and a file without "media.capability",
// "media.printable" or "rcm.color_system": answers false and sets `error`.
bool read_host_config(std::istream& in, HT_Plotter_Definition& definition, HostConfigError& error);

// Text the host hands the driver (names, configuration values), from UTF-8: UTF-16 for hosts
// 9.0 and later; for older hosts the 8-bit bytes in the build's code page, each byte one
// character of the host string, as those hosts pass them.
HT_String host_text(std::string_view utf8);

// A definition with empty capabilities, configuration, meta capabilities and shoebox.
HT_Plotter_Definition* make_host_definition();
