// Drawing files: the host's drawing calls for one picture as lines of text, played through a
// device's action table the way the host's renderer calls it.
//
//   # comment                        document NAME (rest of the line; the picture's document)
//   color R G B                      second_color R G B      (rendition colours, 0..255)
//   color_index N                    weight N (device units)  pattern N   fill C
//   polyline X Y X Y ...             polygon X Y ...          fpolygon X Y ... (floats)
//   triangles X Y ...                dot X Y                  arc CX CY RX RY START END ROT
//   image X Y FILE                   a binary netpbm image (P4, P5, P6; 8-bit), lower left at X Y,
//                                    FILE (rest of the line) relative to the drawing's folder
//
// Coordinates are device units after the host's transforms. A verb whose action the device
// has not installed is skipped, as the host would draw it itself.
#pragma once

#include <filesystem>
#include <functional>
#include <istream>
#include <string>

#include "ht_renderer.h"

struct DrawingError {
  int line = 0;
  std::string message;
};

struct DrawingPlayer {
  // Asked before each line: true stops the playing (the user cancelled).
  std::function<bool()> cancelled;
  // Told the bytes of the file read so far, for a progress line.
  std::function<void(std::size_t)> progress;
  // Folder that relative image file names start from.
  std::filesystem::path directory;
};

// Reads the document name of a drawing (its "document" line, empty when none) without playing.
std::string drawing_document_name(std::istream& in);

// Plays every drawing call of `in` on `device`. Answers false with `error` set on a bad line;
// the calls before it have been made.
bool play_drawing(std::istream& in, HT_Renderer_Data& device, const DrawingPlayer& player,
                  DrawingError& error);
