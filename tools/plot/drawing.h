// Drawing files: the host's drawing calls for one picture as lines of text, played through a
// device's action table the way the host's renderer calls it.
//
//   # comment                        document NAME (rest of the line; the picture's document)
//   color R G B                      second_color R G B      (rendition colours, 0..255)
//   color_index N                    weight N (device units)  pattern N   fill C
//   polyline X Y X Y ...             polygon X Y ...          fpolygon X Y ... (floats)
//   triangles X Y ...                dot X Y                  arc CX CY RX RY START END ROT
//   image [plain] [transparent] X Y FILE
//                                    a binary netpbm image (P4, P5, P6; 8-bit), lower left at X Y,
//                                    FILE (rest of the line) relative to the drawing's folder. The
//                                    host hands it over as a shared image the device streams in
//                                    bands; "plain": as a plain image its standard routine converts
//                                    for the device; "transparent": white pixels are see-through
//
// Coordinates are device units after the host's transforms. The whole file, and the header of
// every image it names, is read and checked before anything is drawn. As the host does, the
// player clips lines, polygons, triangles, dots and arcs to the device's renderer window: what
// lies inside reaches the device unchanged, a primitive that leaves the window is cut to its
// part inside (an arc then becomes segments), and one wholly outside is not drawn. A verb whose
// action the device has not installed is not drawn, and the player is told so.
#pragma once

#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "ht_renderer.h"

struct DrawingError {
  int line = 0;
  std::string message;
};

struct DrawingPlayer {
  // Asked before each line: true stops the playing (the user cancelled).
  std::function<bool()> cancelled;
  // Told the drawing calls played so far (of read_drawing's steps), for a progress line.
  std::function<void(std::size_t)> progress;
  // Folder that relative image file names start from.
  std::filesystem::path directory;
  // Told what of a line could not be drawn.
  std::function<void(int line, const std::string& what)> not_drawn;
  // Told the number of each line as its call begins.
  std::function<void(int line)> line_started;
};

// One checked line of a drawing file.
struct DrawingStep {
  int line = 0;
  std::string verb;
  std::vector<int32_t> ints;  // numbers, colour components, points as x, y pairs
  std::vector<double> reals;  // fpolygon and arc numbers
  char fill = 0;
  std::filesystem::path image;  // the image verb's file, relative names resolved
  bool plain = false;           // the image verb: handed over as a plain image
  bool transparent = false;     // the image verb: white pixels are see-through
};

struct Drawing {
  std::string document;  // the "document" line's name; empty when there is none
  std::vector<DrawingStep> steps;
};

// Reads and checks every line of `in`, and the header and size of every image it names
// (relative to `directory`). Answers false with `error` set at the first bad line.
bool read_drawing(std::istream& in, const std::filesystem::path& directory, Drawing& drawing,
                  DrawingError& error);

// Reads the document name of a drawing (its "document" line, empty when none) without playing.
std::string drawing_document_name(std::istream& in);

// Plays every call of `drawing` on `device`. Answers false with `error` set when an image can
// no longer be read as it was checked; true when cancelled.
bool play_drawing(const Drawing& drawing, HT_Renderer_Data& device, const DrawingPlayer& player,
                  DrawingError& error);
// Reads the whole of `in` first (images relative to the player's folder); a bad line draws
// nothing. Then plays it.
bool play_drawing(std::istream& in, HT_Renderer_Data& device, const DrawingPlayer& player,
                  DrawingError& error);
