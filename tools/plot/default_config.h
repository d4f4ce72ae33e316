// The plotter configuration a drawing plays on when it has none of its own: the sample's, built
// into the program from samples/sample.cfg so that a lone program needs no file to find.
#pragma once

// The configuration's text, in the form read_host_config reads.
extern const char kDefaultConfig[];
// What it sets up, in a few words for the line that says it is used.
extern const char kDefaultConfigSummary[];
