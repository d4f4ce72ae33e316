// Drawing files: the host's drawing calls for one picture as lines of text, played through a
// device's action table the way the host's renderer calls it.
//
//   # comment                        document NAME (rest of the line; the picture's document)
//   color R G B                      second_color R G B      (rendition colours, 0..255)
//   color_index N (0..255)           weight N (device units, from 0)   pattern N   fill C
//   polyline X Y X Y ...             polygon X Y ...          fpolygon X Y ... (floats)
//   triangles X Y ...                dot X Y                  arc CX CY RX RY START END ROT
//   image [plain | transparent] X Y FILE
//                                    a binary netpbm image (P4, P5, P6; 8-bit), lower left at X Y,
//                                    FILE (rest of the line) relative to the drawing's folder. The
//                                    host hands it over as a shared image the device streams in
//                                    bands; "plain": as a plain image its standard routine converts
//                                    for the device, which has no transparency; "transparent":
//                                    white pixels are see-through
//
// Coordinates are device units after the host's transforms. A UTF-8 byte-order mark before the
// first line is passed over. The whole file, and the header of every image it names, is read
// and checked before anything is drawn; it is read again as it is played, so that no more of it
// than a line is held. As the host does, the player clips lines, polygons, triangles, dots and
// arcs to the device's renderer window: what lies inside reaches the device unchanged, a
// primitive that leaves the window is cut to its part inside (an arc then becomes segments),
// and one wholly outside is not drawn. A verb whose action the device has not installed is not
// drawn, and the player is told so.
//
// Numbers are decimal ("1e3" too) and whole but where marked floats. A control character other
// than tab or carriage return is refused anywhere in a line.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "file_identity.h"
#include "ht_renderer.h"

struct DrawingError {
  int line = 0;
  std::string message;
};

struct DrawingPlayer {
  // Asked before each line: true stops the playing (the user cancelled).
  std::function<bool()> cancelled;
  // Told the drawing calls played so far (of the checked drawing's steps), for a progress line.
  std::function<void(std::size_t)> progress;
  // Folder that relative image file names start from.
  std::filesystem::path directory;
  // Told what of a line could not be drawn.
  std::function<void(int line, const std::string& what)> not_drawn;
  // Told the number of each line as its call begins.
  std::function<void(int line)> line_started;
  // Told of each line whose call draws (a rendition change does not), once played: whether any
  // of it lay inside the device's window, so that the device was handed it.
  std::function<void(int line, bool on_page)> drawn;
};

// What checking a drawing learns of it; nothing of the picture itself is kept.
struct DrawingCheck {
  std::string document;   // the "document" line's name; empty when there is none
  std::size_t steps = 0;  // the calls and rendition changes to be played
  // Each image file the drawing names, as the check found it (its path as resolved).
  struct Image {
    std::filesystem::path path;
    FileIdentity identity;
    int32_t width = 0, height = 0;  // in pixels, as its header gave them
  };
  std::vector<Image> images;
};

// Reads and checks every line of `in`, and the header and size of every image it names
// (relative to `directory`). Answers false with `error` set at the first bad line.
bool check_drawing(std::istream& in, const std::filesystem::path& directory, DrawingCheck& check,
                   DrawingError& error);

// A drawing opened so that it can be read twice, to check it and to play it, and asked in
// between whether the file read is still the one checked.
struct OpenDrawing {
  OpenDrawing() = default;
  OpenDrawing(const OpenDrawing&) = delete;
  OpenDrawing& operator=(const OpenDrawing&) = delete;
  ~OpenDrawing();

  std::ifstream in;     // reads the file `fd` holds
  int fd = -1;          // the file read, held open to be asked about; closed with this
  bool copied = false;  // a pipe, terminal or other stream, read from a private copy
  // The path named one of the process's own descriptors (a redirected standard input): what it
  // reads lies in no folder the path tells.
  bool by_descriptor = false;
  FileIdentity source;  // what the path named when opened (the pipe itself for a copy)
  FileIdentity opened;  // the file read, as it was when opened

  // Whether the file read is still as it was opened: the same file, of the same size,
  // modification and status-change times. A private copy stays so.
  bool unchanged() const;

  // Whether the drawing's relative image names, and the configuration beside it, are looked for
  // beside its path: not for a stream or a descriptor, which start from the current folder.
  bool has_folder() const { return !copied && !by_descriptor; }
};

// Whether `path` names one of the process's own descriptors as the kernel offers them:
// /proc/self/fd/N (or /proc/PID/fd/N of this process), and what leads there through links, as
// /dev/fd/N, /dev/stdin and a link of the user's to one.
bool names_own_descriptor(const std::filesystem::path& path);

// Opens the drawing at `path`: a file as it is; a pipe, terminal or other stream is first copied
// into a private file in `temp_folder`, gone from the folder at once and from the disk when
// `drawing` goes. False with `why` set, the reason included, when it cannot be read or copied,
// or is a folder.
bool open_drawing(const std::filesystem::path& path, const std::filesystem::path& temp_folder,
                  OpenDrawing& drawing, std::string& why);

// Reads the document name of a drawing (its "document" line, empty when none) without playing.
std::string drawing_document_name(std::istream& in);

// Plays `in`, a drawing check_drawing accepted as `check`, line by line as it is read. Each line
// is checked again, and each image as it is drawn, for the file may have changed since: a line
// that fails now, or a count of calls that differs from the check's, answers false with `error`
// set, what came before it played. True when cancelled.
bool play_checked_drawing(std::istream& in, const DrawingCheck& check, HT_Renderer_Data& device,
                          const DrawingPlayer& player, DrawingError& error);
// Checks the whole of `in` from where it stands (images relative to the player's folder), so
// that a bad line draws nothing, then goes back there and plays it. `in` must be able to seek.
bool play_drawing(std::istream& in, HT_Renderer_Data& device, const DrawingPlayer& player,
                  DrawingError& error);
