// The host program's plotter configuration file: what a CAD host would hold in its stored
// plotter configuration (media, resolution and colour, custom items), as "key = value" lines.
#pragma once

#include <istream>
#include <string>

#include "ht_plotter.h"

struct HostConfigError {
  int line;
  std::string message;
};

// Fills `definition` (which must hold capabilities and a configuration) from `in`. Unknown
// keys and bad values are errors: answers false and sets `error`.
bool read_host_config(std::istream& in, HT_Plotter_Definition& definition, HostConfigError& error);

// A definition with empty capabilities, configuration, meta capabilities and shoebox.
HT_Plotter_Definition* make_host_definition();
