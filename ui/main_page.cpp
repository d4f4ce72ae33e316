// The Main page: its lists filled from the media-information database, and its choices, which
// cascade downwards (media, priority, quality, colour mode, colour controls).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driverdir.h"
#include "pages.h"
#include "settings_rules.h"
#include "ui_strings.h"
#include "vorn3.h"
#include "win.h"
#include "ztx_build.h"

// ---- module state ----------------------------------------------------------------------------

int32_t SheetClosed, ActivePage, MnemonicHit, FocusedButton, MnemonicKey1, MnemonicKey2;
uint8_t KeyboardStateBuffer[256];
// Rebuilt by FillMediaTypeList. Entries are packed in the order media are accepted, and -1 in
// `line` and `category` marks an unused one.
MediaLine MediaLineTable[kMediaLineCapacity];
int32_t MediaLineCount;
// After a successful fill the index is the list line, not the row of PrintQualitySets, so rows
// without a method leave no gaps here.
QualityLine QualityLineTable[3];
// First index is the set chosen by quality flag 0x100, second the quality row. Method 0 means the
// row is empty. BuildPrintModeTable writes just the rows it finds, so the table must be cleared
// before another medium or priority is read.
PrintQualityRow PrintQualitySets[2][3];
// PriorityLineMask has its own coding: 2 stands for the line with item data 4, and 1 for the line
// with item data 2.
int32_t DefaultPriorityLine, LineDrawingOffered, PriorityLineCount, PriorityLineMask;
// Set to 1 by the caller before a fill. The filler sets the flag to 0 when a line matches both the
// stored position and the stored value; if it is still 1 afterwards, the caller falls back to a
// default line.
int32_t MediaLineNotFound, PriorityLineNotFound, QualityLineNotFound, ColorLineNotFound;
int32_t FirstActivation;
// Working copies shared with the dialogs opened from this page. They are loaded from the settings
// before DoModal and written back only on IDOK, so a cancelled dialog changes no setting.
int32_t PaperHeadEdgeCopy, DryPageCopy, DryScanCopy, SaftyLeadCopy, CutSpeedCopy, ChosenMediaLine,
    DetailEndCode;
int32_t BoxModeCopy, BoxIDCopy, SavePrintCopy, ProfileCopy;

const ColorMatching ColorMatchingTable[4] = {
    {"Perceptual", 1}, {"Colorimetric", 3}, {"Saturation", 2}, {"None", 0}};

namespace {

constexpr int kMediaType = 1007, kSettings = 1037, kPriority = 141, kPriorityLabel = 1069, kQuality = 142,
              kQualityLabel = 1070, kColorMode = 143, kColorModeLabel = 1068, kMatching = 1050,
              kMatchingLabel = 1058, kSlider = 145, kPale = 1005, kEconomy = 1001, kCompatibility = 140,
              kOutputMethod = 137, kDefaults = 136, kFocusTimer = 2000;
constexpr std::initializer_list<int> kBrightnessGroup = {145, 1059, 146, 147, 148, 149};

CustomSettingsState& S() { return g_custom_settings; }

// Device_ID indexes the per-model tables. The page refuses one without a model when it opens;
// the index stays within the tables all the same.
int model_index() { return S().Device_ID >= 0 && S().Device_ID < 4 ? S().Device_ID : 0; }

// Zero and negative values count as monochrome. The value -2 is handled separately in the fillers:
// it also switches off the colour mode list and the brightness group.
bool colour_device() { return S().HostColorValue > 0; }

// The media-type codes of each category of the compiled-in media table, eight rows per code.
struct CategoryCode {
  int32_t code, category;
};
// `category` indexes kCategoryNames. With thirteen codes at eight rows each, the k / 8 lookup in
// make_builtin_media stays in range for up to 104 media.
constexpr CategoryCode kCategoryCodes[] = {{3, 0},  {36, 1}, {37, 1}, {38, 2}, {39, 2}, {52, 3}, {45, 4},
                                           {13, 5}, {40, 5}, {44, 5}, {4, 5},  {8, 6},  {14, 8}};
constexpr const char* kCategoryNames[9] = {"Plain Paper", "Coated Paper", "Photo Paper", "Art Paper", "Cloth",
                                           "Film",        "POP Board",    "Other",       "Special"};

// Row k gets id k + 1, and its code and name follow from k / 8 and k % 8. For k = 9 that is entry
// 1, {36, 1}, so the row has id 10, code 36 and the name "Coated Paper 2".
std::vector<BuiltinMedia> make_builtin_media() {
  std::vector<BuiltinMedia> rows(kBuiltinMediaCount);
  for (int k = 0; k < kBuiltinMediaCount; ++k) {
    const CategoryCode& cc = kCategoryCodes[k / 8];
    BuiltinMedia& row = rows[k];
    row.media_id = k + 1;
    row.category = cc.category;
    for (int32_t& code : row.codes) code = cc.code;
    std::snprintf(row.name, sizeof row.name, "%s %d", kCategoryNames[cc.category], k % 8 + 1);
  }
  return rows;
}

// Linear search in which the first row holding the code wins. An unknown code gives -1, the same
// value that marks an unused category in MediaLineTable.
int category_of_code(int32_t code) {
  const BuiltinMedia* table = builtin_media_table();
  for (int k = 0; k < kBuiltinMediaCount; ++k)
    for (int32_t c : table[k].codes)
      if (c == code) return table[k].category;
  return -1;
}

// A loaded media-information image, freed on every way out of a filler.
struct MediaImage {
  std::vector<uint8_t> bytes;
  // The pointer refers into `bytes`, so it holds only until the vector is resized, cleared or
  // destroyed.
  Vorn_Image* get() { return reinterpret_cast<Vorn_Image*>(bytes.data()); }
};

// A failed conversion yields an empty string, so callers get no separate error.
std::u16string to_wide(const char* text) {
  auto wide = win::code_page_to_wide(text, ztx::build().ansi_code_page);
  return wide ? *wide : std::u16string();
}

// Bit 2 takes precedence over bit 4: a mode of 6 gives 2, a mode of 4 gives 4, and a mode with
// neither bit gives 0, which callers treat as no priority to select.
int priority_of(int32_t opt_mode) { return opt_mode & 2 ? 2 : opt_mode & 4 ? 4 : 0; }

}  // namespace

const BuiltinMedia* builtin_media_table() {
  // Built on the first call and kept for the rest of the program, so the returned pointer stays
  // valid and callers need not free it.
  static const std::vector<BuiltinMedia> rows = make_builtin_media();
  return rows.data();
}

int GetMediaInfoFolder(std::string& narrow, std::u16string& wide) {
  return find_driver_directory(narrow, wide);
}

// ---- opening the database --------------------------------------------------------------------

namespace {

// Shows the not-installed box and ends the sheet.
void fail_with_box(CPropSetting& page, const std::u16string& message) {
  win::MessageBoxW(&page, message.c_str(), ztx::build().warning_caption, win::MB_ICONERROR);
  page.EndDialog(win::IDCANCEL);
}

// Loads the database into `image`; with `filter` also hides the records flagged 0x10 and reads
// the medium's priority mask. False (box shown, sheet ended) on failure.
bool open_database(CPropSetting& page, const std::u16string& message, bool filter, MediaImage& image,
                   uint32_t* mask = nullptr) {
  std::string narrow;
  std::u16string wide;
  if (!GetMediaInfoFolder(narrow, wide)) {
    fail_with_box(page, message);
    return false;
  }
  const std::u16string file = kMediaInfoFileTable[model_index()];
  wide += file;
  // The file system's own form of the path, as the device and the definition open it.
  const std::string path = media_file_system_path(wide);
  // With an error code argument exists() reports a file system error as false instead of throwing,
  // so it ends in the same message box. The empty name is tested separately because the path would
  // then be the folder itself, which does exist.
  std::error_code ec;
  if (file.empty() || !std::filesystem::exists(path, ec)) {
    fail_with_box(page, message);
    return false;
  }
  // The first call, without a buffer, asks for the size; the second fills a buffer of that size.
  // Failure of either leaves `bytes` empty, so one test below covers both.
  const uint32_t size = vorn3Load(path.c_str(), nullptr, 0);
  if (size != 0) {
    image.bytes.assign(size, 0);
    if (vorn3Load(path.c_str(), image.get(), size) == 0) image.bytes.clear();
  }
  if (image.bytes.empty()) {
    fail_with_box(page, message);
    return false;
  }
  // The media list is filled before a medium is chosen, so it stops here: the priority query below
  // needs a VornID that is already set.
  if (!filter) return true;
  vorn3FilterByFlags(image.get(), 0x10, 1);
  uint32_t m = 0;
  if (vorn3GetPriorityMask(image.get(), static_cast<uint16_t>(S().VornID), 1, &m) == 0) {
    fail_with_box(page, message);
    return false;
  }
  if (mask) *mask = m;
  return true;
}

// Selects the priority of VornOptMode and reads the values the quality list needs. False only
// for a lookup that failed after the selection succeeded.
bool select_priority(CPropSetting& page, Vorn_Image* image, uint16_t& default_method,
                     uint32_t& quality_flags) {
  const int priority = priority_of(S().VornOptMode);
  const uint16_t id = static_cast<uint16_t>(S().VornID);
  // Having no priority, or one that cannot be selected, is not an error. The outputs keep the
  // caller's initial zeros and PrintQualitySets is left untouched, so a table cleared beforehand
  // shows up as having no print modes.
  if (priority == 0 || !vorn3SelectPriority(image, id, priority)) return true;
  uint16_t values[3] = {};
  // The lookups work on the image after the priority has been selected in it. BuildPrintModeTable
  // also refills the module's PrintQualitySets, so even a caller that wants just the flags changes
  // that table.
  if (page.BuildPrintModeTable(image) != 1 || vorn3GetPriorityValues(image, id, priority, values) != 1 ||
      vorn3GetPriorityFlags(image, id, &quality_flags) != 1)
    return false;
  default_method = values[0];
  return true;
}

}  // namespace

// ---- the page --------------------------------------------------------------------------------

CPropSetting::CPropSetting() : win::PropertyPage(ui_id::kPageMain) {}

std::u16string CPropSetting::message() const { return not_installed_text(kModelNameTable[model_index()]); }

void CPropSetting::enable_group(std::initializer_list<int> ids, bool on) {
  for (int id : ids) EnableItem(id, on);
}

// Returns a pointer so that the slider is shown from and written back to the same setting. A
// nonzero SelectedColor or SelectedMono picks the first of each pair.
int32_t* CPropSetting::brightness_in_use() {
  if (colour_device()) return S().SelectedColor ? &S().BrightCAD : &S().BrightColor;
  return S().SelectedMono ? &S().BrightMono : &S().BrightBkink;
}

// An empty list marks the keys so that their stored values are left alone; a list with lines
// removes that mark. Returns whether there is a line to take.
bool CPropSetting::offers_lines(int list, std::initializer_list<int> keys) {
  const bool any = !item(list).lines.empty();
  for (int key : keys) S().LeaveStored[key] = !any;
  return any;
}

// Keeps the list selection, Paper_Kind and VornID in step. It must run before the priority,
// quality and colour fillers, which look up the database by VornID. False means the list is empty
// and nothing was changed except the LeaveStored marks.
bool CPropSetting::take_media_line(int line) {
  if (!offers_lines(kMediaType, {kKeyPaperKind, kKeyVornId})) return false;
  win::Control& list = item(kMediaType);
  S().Paper_Kind = line;
  list.SetCurSel(line);
  S().VornID = static_cast<int32_t>(list.GetItemData(line));
  return true;
}

void CPropSetting::take_priority_line(int line) {
  win::Control& list = item(kPriority);
  if (list.lines.empty()) {
    // A medium with neither priority has no print mode to offer. No priority is stored, as the
    // page shows none, so the job refuses the medium as one it cannot print on instead of
    // failing to select the priority of the medium before.
    S().PriorityPicture = S().VornOptMode = 0;
    S().LeaveStored[kKeyPriorityPicture] = S().LeaveStored[kKeyVornOptMode] = false;
    return;
  }
  S().PriorityPicture = line;
  list.SetCurSel(line);
  S().VornOptMode = static_cast<int32_t>(list.GetItemData(line));
}

void CPropSetting::take_quality_line(int line) {
  if (!offers_lines(kQuality, {kKeyPrintQuality, kKeyVornPrintMethod, kKeyVornRes})) return;
  S().PrintQuality = line;
  item(kQuality).SetCurSel(line);
  // The clamp keeps the index inside the three entries whatever line was passed: -1 reads entry 0
  // and 5 reads entry 2.
  const QualityLine q = QualityLineTable[std::clamp(line, 0, 2)];
  S().VornPrintMethod = q.method;
  S().VornRes = q.resolution;
}

void CPropSetting::keep_settings_without_medium() {
  for (int id : {kPriority, kQuality, kColorMode}) item(id).ResetContent();
  enable_group({kPriority, kPriorityLabel, kQuality, kQualityLabel, kColorMode, kColorModeLabel}, false);
  for (int key : {kKeyPaperKind, kKeyVornId, kKeyPriorityPicture, kKeyVornOptMode, kKeyPrintQuality,
                  kKeyVornPrintMethod, kKeyVornRes, kKeyPrintQuaDefault, kKeyColorMode})
    S().LeaveStored[key] = true;
  // Just the selection of the device's own kind is marked; a value below 1 means the monochrome
  // one.
  S().LeaveStored[S().HostColorValue < 1 ? kKeySelectedMono : kKeySelectedColor] = true;
}

void CPropSetting::store_color_mode_line(int line) {
  win::Control& list = item(kColorMode);
  // An empty list (a medium or priority without the device's colour modes) keeps the colour
  // mode the page holds, not the list's error value (which reads as "Color (CAD)"). The colour
  // controls go on showing that mode, so the write-back stores it too, even when it was chosen
  // on this sheet.
  if (list.lines.empty()) return;
  // A line that the list does not have (a colour medium with one colour mode) takes the last
  // line there is, so no error value is stored as a colour mode.
  const int lines = static_cast<int>(list.lines.size());
  if (line < 0 || line >= lines) line = lines - 1;
  list.SetCurSel(line);
  S().ColorMode = line;
  const int32_t data = static_cast<int32_t>(list.GetItemData(line));
  (S().HostColorValue < 1 ? S().SelectedMono : S().SelectedColor) = data;
}

int CPropSetting::FillMediaTypeList(const std::u16string& msg) {
  MediaImage image;
  if (!open_database(*this, msg, false, image)) return 0;
  Vorn_Header_Info header{};
  // Any format other than "3.0" is refused in the same way as an unreadable file. The comparison
  // is bounded by the field size, so a version text without a terminator is not read past its end.
  if (!vorn3GetHeaderInfo(image.get(), &header) ||
      std::strncmp(header.format_version, "3.0", sizeof header.format_version) != 0) {
    fail_with_box(*this, msg);
    return 0;
  }
  const uint16_t n = vorn3CountMedia(image.get());
  // Runs to n inclusive. At most n entries get used, so the entry after the last used one reads -1
  // unless the table is full; for n = 5, entries 0 to 5 are reset.
  for (int i = 0; i <= n && i < kMediaLineCapacity; ++i)
    MediaLineTable[i].line = MediaLineTable[i].category = -1;
  MediaLineCount = 0;
  win::Control& list = item(kMediaType);
  list.ResetContent();
  const int32_t source = S().MediaSourceIndex;
  for (uint16_t j = 1; j <= n; ++j) {
    uint16_t id = 0;
    uint16_t codes[2] = {};
    vorn3GetMediaId(image.get(), j, &id);
    if (vorn3GetMediaCodes(image.get(), id, codes) != 1) return 0;
    const int category = category_of_code(codes[0]);
    const uint16_t bits = vorn3GetCategoryFlags(image.get(), id, 1);
    char name[256] = {};
    const int16_t length = vorn3GetMediaName(image.get(), id, ztx::build().language_code, name);
    // Without a name in the user's language, the compiled-in name with the same id is used. If
    // that table has no such id either, the name stays empty and the record is skipped below.
    if (length == 0 || length == -1) {
      name[0] = 0;
      const BuiltinMedia* table = builtin_media_table();
      for (int k = 0; k < kBuiltinMediaCount; ++k)
        if (static_cast<uint16_t>(table[k].media_id) == id) {
          std::snprintf(name, sizeof name, "%s", table[k].name);
          break;
        }
    }
    uint32_t flags = 0;
    vorn3GetMediaFlags(image.get(), id, &flags);
    // This image was opened without the filter, so records flagged 0x10 have to be dropped here.
    if (name[0] == 0 || (flags & 0x10) || bits == 0) continue;
    // The media source picks which category bits count. Bits of 0x200 list the medium for source 0
    // but not for source 1, 0x280 lists it for both, and a source above 1 lists nothing.
    const bool listed = (source <= 0 && (bits & (0x100 | 0x200 | 0x400 | 0x800))) ||
                        (source == 1 && (bits & (0x80 | 0x1000 | 0x2000)));
    // The Main page and the detailed settings share the table; media past it are not offered.
    if (!listed || MediaLineCount >= kMediaLineCapacity) continue;
    const int line = list.AddString(to_wide(name));
    // The id is stored sign-extended from 16 bits, and the comparison with VornID below uses the
    // same cast. An id of 0xFFFF is therefore -1 in both places.
    list.SetItemData(line, static_cast<int16_t>(id));
    MediaLine& entry = MediaLineTable[MediaLineCount++];
    entry.line = line;
    entry.category = category;
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    if (line == S().Paper_Kind && static_cast<int16_t>(id) == S().VornID) MediaLineNotFound = 0;
  }
  // This counts the records read, not the lines added. A source without media therefore returns
  // nonzero with an empty list, which take_media_line then reports.
  return n;
}

int CPropSetting::FillPrintPriorityList(const std::u16string& msg) {
  MediaImage image;
  uint32_t mask = 0;
  if (!open_database(*this, msg, true, image, &mask)) return 0;
  win::Control& list = item(kPriority);
  list.ResetContent();
  // These describe the list about to be built and are reset first, because the selection handlers
  // read them long after this call.
  DefaultPriorityLine = LineDrawingOffered = PriorityLineCount = PriorityLineMask = 0;
  int last = 0;
  if (mask & 4) {
    last = list.AddString(ui_text(ui_id::kPriorityImage));
    list.SetItemData(last, 4);
    ++PriorityLineCount;
    PriorityLineMask |= 2;
    if (last == S().PriorityPicture && (S().VornOptMode & 4)) PriorityLineNotFound = 0;
  }
  if (mask & 2) {
    last = list.AddString(ui_text(ui_id::kPriorityLine));
    list.SetItemData(last, 2);
    ++PriorityLineCount;
    PriorityLineMask |= 1;
    if (last == S().PriorityPicture && (S().VornOptMode & 2)) PriorityLineNotFound = 0;
  }
  if (mask & 2) {
    DefaultPriorityLine = 1;
    LineDrawingOffered = 1;
    if (mask == 2) DefaultPriorityLine = 0;
  }
  // `last` starts at 0, so an empty list returns 1. Zero is left to mean that the database could
  // not be opened or read.
  return last + 1;
}

int CPropSetting::BuildPrintModeTable(Vorn_Image* image) {
  const uint16_t id = static_cast<uint16_t>(S().VornID);
  const uint16_t methods = vorn3GetMethodMask(image, id);
  // Later matches overwrite earlier ones, so the last fitting code in each order wins. If codes 1
  // and 4 both fit, set 0 (4, 2, 1, 8) ends with 1 and set 1 (8, 1, 2, 4) ends with 4.
  static constexpr uint16_t kOrder[2][4] = {{4, 2, 1, 8}, {8, 1, 2, 4}};
  for (uint16_t m : {1, 2, 4}) {
    if (!(methods & m)) continue;
    // Maps method 4 to row 0, method 2 to row 1 and method 1 to row 2, which is the order of the
    // quality texts.
    const int row = m == 1 ? 2 : m == 2 ? 1 : 0;
    const uint16_t res = vorn3GetResolutionMask(image, id, m);
    for (int set = 0; set < 2; ++set)
      for (uint16_t code : kOrder[set]) {
        if (!(res & code)) continue;
        uint16_t values[6] = {};
        if (vorn3GetPrintModeValues(image, id, m, code, values) != 1) return 0;
        // A host resolution of 300 accepts modes whose first value is 1, 600 accepts 2, and 0
        // accepts any mode. Any other resolution fills no row.
        const float x = S().HostResolutionX;
        if ((x == 300.0f && values[0] == 1) || (x == 600.0f && values[0] == 2) || x == 0.0f)
          PrintQualitySets[set][row] = {m, code};
      }
  }
  return 1;
}

// Returns 0 on failure with the sheet ended, -1 when no print mode exists, and otherwise a
// positive number. Callers take a quality line only for a positive result.
int CPropSetting::FillPrintQualityList(const std::u16string& msg) {
  MediaImage image;
  if (!open_database(*this, msg, true, image)) return 0;
  uint16_t default_method = 0;
  uint32_t quality_flags = 0;
  if (!select_priority(*this, image.get(), default_method, quality_flags)) {
    fail_with_box(*this, msg);
    return 0;
  }
  enable_group({kQuality, kQualityLabel}, true);
  win::Control& list = item(kQuality);
  list.ResetContent();
  const int set = quality_flags & 0x100 ? 1 : 0;
  bool any = false;
  for (const auto& rows : PrintQualitySets)
    for (const PrintQualityRow& r : rows) any = any || r.method != 0;
  if (!any) {
    enable_group({kQuality, kQualityLabel}, false);
    // The zeros are meant to be stored, so the marks that would keep the old method and resolution
    // are removed. This differs from an empty media list, where the stored values are preserved.
    S().VornPrintMethod = S().VornRes = 0;
    S().LeaveStored[kKeyVornPrintMethod] = S().LeaveStored[kKeyVornRes] = false;
    for (int r = 0; r < 3; ++r)
      QualityLineTable[r] = {PrintQualitySets[set][r].method, PrintQualitySets[set][r].resolution};
    return -1;
  }
  S().PrintQuaDefault = 0;
  int lines = 0;
  for (int r = 0; r < 3; ++r) {
    const PrintQualityRow& row = PrintQualitySets[set][r];
    if (row.method == 0) continue;
    const int line = list.AddString(ui_text((set ? ui_id::kQualitySet2 : ui_id::kQualitySet1) + r));
    lines = line + 1;
    if (default_method == row.method) S().PrintQuaDefault = line;
    if (line == S().PrintQuality && S().VornPrintMethod == row.method) QualityLineNotFound = 0;
    QualityLineTable[line] = {row.method, row.resolution};
  }
  // An empty list still returns 1, so it is not mistaken for a failure; take_quality_line then
  // finds no lines and keeps the stored values.
  return lines > 0 ? lines : 1;
}

int CPropSetting::FillColorModeList(const std::u16string& msg) {
  MediaImage image;
  if (!open_database(*this, msg, true, image)) return 0;
  uint32_t colour_flags = 0;
  const int priority = priority_of(S().VornOptMode);
  const uint16_t id = static_cast<uint16_t>(S().VornID);
  // Without a selectable priority the flags stay 0, so no colour mode is offered and the list
  // remains empty. Only a flags lookup that fails after a successful selection ends the sheet.
  if (priority != 0 && vorn3SelectPriority(image.get(), id, priority) &&
      vorn3GetPriorityFlags(image.get(), id, &colour_flags) != 1) {
    fail_with_box(*this, msg);
    return 0;
  }
  enable_group({kColorMode, kColorModeLabel}, true);
  win::Control& list = item(kColorMode);
  list.ResetContent();
  // The list has already been emptied at this point. Returning -1 tells the callers to store no
  // colour mode, without treating it as a failure.
  if (S().HostColorValue == -2) {
    enable_group({kColorMode, kColorModeLabel}, false);
    return -1;
  }
  struct Offer {
    uint32_t bit;
    int text;
    int data;
  };
  // `data` becomes SelectedColor or SelectedMono. The monochrome values run opposite to the list
  // order: the first offer carries 1 and the second 0.
  const Offer colour[] = {{1, ui_id::kColorModes + 0, 0}, {8, ui_id::kColorModes + 1, 1}};
  const Offer mono[] = {{2, ui_id::kColorModes + 2, 1}, {0x10, ui_id::kColorModes + 3, 0}};
  const int32_t selected = colour_device() ? S().SelectedColor : S().SelectedMono;
  int last = 0;
  // Both arrays must keep the same number of entries. With different lengths the conditional would
  // yield a pointer instead of an array, and the loop would not compile.
  for (const Offer& o : colour_device() ? colour : mono) {
    if (!(colour_flags & o.bit)) continue;
    last = list.AddString(ui_text(o.text));
    list.SetItemData(last, o.data);
    if (last == S().ColorMode && selected == o.data) ColorLineNotFound = 0;
  }
  return last + 1;
}

// Returns 0 both when the database fails and when the print mode is simply not found. Callers
// therefore look at sheet()->ended() instead of the result to decide whether to stop.
int CPropSetting::UpdateEconomyPrinting(const std::u16string& msg) {
  if (!media_listed_) {
    // No medium, so no print mode to ask: the setting stays as loaded and cannot be changed.
    CheckItem(kEconomy, S().PrintEco != 0);
    EnableItem(kEconomy, false);
    return 1;
  }
  MediaImage image;
  if (!open_database(*this, msg, true, image)) return 0;
  uint16_t default_method = 0;
  uint32_t quality_flags = 0;
  if (!select_priority(*this, image.get(), default_method, quality_flags)) {
    fail_with_box(*this, msg);
    return 0;
  }
  uint16_t flags = 0;
  const int q = S().PrintQuality;
  // The range test comes first and guards the table index below. The lookup combines the stored
  // method with the resolution of the chosen quality line.
  const bool found = q >= 0 && q < 3 &&
                     vorn3GetPrintModeFlags(image.get(), static_cast<uint16_t>(S().VornID),
                                            static_cast<uint16_t>(S().VornPrintMethod),
                                            QualityLineTable[q].resolution, &flags) != 0;
  if (!found) {
    S().PrintEco = 0;
    CheckItem(kEconomy, 0);
    EnableItem(kEconomy, false);
    return 0;
  }
  // Flag 0x100 tells whether this print mode allows economy printing. Where it does not, the
  // setting is cleared as well as disabled, so an earlier choice does not carry over to this mode.
  if (flags & 0x100) {
    EnableItem(kEconomy, true);
    if (S().PrintEco) CheckItem(kEconomy, 1);
  } else {
    S().PrintEco = 0;
    CheckItem(kEconomy, 0);
    EnableItem(kEconomy, false);
    UpdateData(true);
  }
  return 1;
}

void CPropSetting::UpdateColorCompatibility() {
  EnableItem(kCompatibility, false);
  if (colour_device() && S().SelectedColor != 0) EnableItem(kCompatibility, true);
}

void CPropSetting::refresh_color_controls(bool at_init) {
  win::Control& matching = item(kMatching);
  matching.ResetContent();
  // Colour matching applies only to a colour device with SelectedColor 0. Otherwise the list stays
  // empty and disabled, while the ColorMatch setting is kept.
  if (S().HostColorValue <= 0 || S().SelectedColor) {
    enable_group({kMatching, kMatchingLabel}, false);
  } else {
    enable_group({kMatching, kMatchingLabel}, true);
    for (int i = 0; i < 4; ++i) matching.AddString(ui_text(ui_id::kColorMatching + i));
    matching.SetCurSel(S().ColorMatch);
  }
  win::Control& slider = item(kSlider);
  auto set_slider = [&](int position) {
    slider.range_min = 0, slider.range_max = 4, slider.tick_frequency = 1, slider.line_size = 1;
    slider.position = position;
  };
  // No brightness setting is in use here, so on opening the slider is just given its range and the
  // middle position, 2 of 0 to 4. Later refreshes leave it alone.
  if (S().HostColorValue == -2) {
    if (at_init) set_slider(2);
    enable_group(kBrightnessGroup, false);
  } else {
    enable_group(kBrightnessGroup, true);
    set_slider(*brightness_in_use());
  }
  if (!colour_device()) {
    CheckItem(kPale, 0);
    EnableItem(kPale, false);
  } else {
    EnableItem(kPale, true);
    CheckItem(kPale, S().SelectedColor ? S().StrongCAD : S().StrongColor);
  }
  UpdateEconomyPrinting(message());
  // UpdateEconomyPrinting reopens the database and may have ended the sheet, in which case no
  // further control should be touched.
  if (sheet() && sheet()->ended()) return;
  UpdateColorCompatibility();
}

void CPropSetting::RefreshColorControls() { refresh_color_controls(false); }

bool CPropSetting::OnInitDialog() {
  win::PropertyPage::OnInitDialog();
  // These tables are module state and can still hold the rows of an earlier sheet, so they are
  // emptied before the first fill.
  for (auto& rows : PrintQualitySets)
    for (PrintQualityRow& r : rows) r = {0, 0};
  for (QualityLine& q : QualityLineTable) q = {0, 0};
  // A Device_ID without a model has no media to list; the device refuses it alike.
  if (!settings_rules::model_known(S().Device_ID)) {
    const std::u16string refusal = settings_rules::unknown_model_text(S().Device_ID);
    win::MessageBoxW(this, refusal.c_str(), ztx::build().warning_caption, win::MB_ICONERROR);
    EndDialog(win::IDCANCEL);
    return true;
  }
  const std::u16string msg = message();

  // From here each step depends on the one before: the medium sets VornID, the priority sets
  // VornOptMode, and the quality and colour lists are read with both. A filler that returns 0 ends
  // the sequence.
  MediaLineNotFound = 1;
  if (FillMediaTypeList(msg) == 0) return true;
  media_listed_ = take_media_line(MediaLineNotFound ? 0 : S().Paper_Kind);
  if (!media_listed_) {
    // The media source has no media in the database: the stored medium and everything chosen
    // for it stay as they are, for the next sheet or job on another source.
    keep_settings_without_medium();
    refresh_color_controls(true);
    FirstActivation = 1;
    UpdateData(false);
    return true;
  }

  PriorityLineNotFound = 1;
  if (FillPrintPriorityList(msg) == 0) return true;
  take_priority_line(PriorityLineNotFound ? 0 : S().PriorityPicture);

  QualityLineNotFound = 1;
  int r = FillPrintQualityList(msg);
  if (r == 0) return true;
  // A result of -1 means there is no quality to choose; the method and resolution have already
  // been zeroed by the filler and must stay so.
  if (r > 0) take_quality_line(QualityLineNotFound ? S().PrintQuaDefault : S().PrintQuality);

  ColorLineNotFound = 1;
  r = FillColorModeList(msg);
  if (r == 0) return true;
  if (r > 0) store_color_mode_line(ColorLineNotFound ? 0 : S().ColorMode);
  refresh_color_controls(true);
  // Makes the next OnSetActive start the timer that moves the focus to the media list.
  FirstActivation = 1;
  UpdateData(false);
  return true;
}

// ---- choices ---------------------------------------------------------------------------------

int CPropSetting::take_default_priority_and_quality(const std::u16string& msg) {
  // Passes on the result of FillPrintQualityList, so callers must tell 0 (stop) from -1 (no
  // quality, but carry on with the colour modes).
  if (FillPrintPriorityList(msg) == 0) return 0;
  take_priority_line(DefaultPriorityLine);
  int r = FillPrintQualityList(msg);
  if (r > 0) take_quality_line(S().PrintQuaDefault);
  return r;
}

namespace {
// Needed before every change of medium or priority, since BuildPrintModeTable overwrites only
// matching rows and the old ones would otherwise be offered again.
void clear_print_mode_rows() {
  for (auto& rows : PrintQualitySets)
    for (PrintQualityRow& r : rows) r = {0, 0};
}
}  // namespace

void CPropSetting::OnSelchangeMediaType() {
  const std::u16string msg = message();
  const int line = item(kMediaType).GetCurSel();
  if (line < 0 || line >= static_cast<int>(item(kMediaType).lines.size())) return;  // nothing chosen
  take_media_line(line);
  // The detailed settings go back to 0 with a new medium. OnSettings relies on knowing this and
  // applies its own values again after calling this method.
  S().PaperHeadEdge = S().DryScan = S().DryPage = S().SaftyLead = S().CutSpeed = 0;
  clear_print_mode_rows();
  int r = take_default_priority_and_quality(msg);
  if (r == 0) return;
  r = FillColorModeList(msg);
  if (r == 0) return;
  // A colour device starts on the second colour mode when the priority with data 2 is offered. If
  // the list has a single line, store_color_mode_line brings the 1 down to 0.
  if (r > 0) store_color_mode_line(colour_device() && LineDrawingOffered ? 1 : 0);
  RefreshColorControls();
  UpdateData(true);
}

void CPropSetting::OnSelchangePrintPriority() {
  const std::u16string msg = message();
  win::Control& priority = item(kPriority);
  S().PriorityPicture = priority.GetCurSel();
  // Kept because ColorMode is overwritten before it is known whether the new priority has any
  // colour modes.
  const int32_t stored_mode = S().ColorMode;
  if (S().PriorityPicture == 1) {
    S().ColorMode = colour_device() ? 1 : 0;
  } else {
    S().ColorMode = PriorityLineCount == 1 && colour_device() && (PriorityLineMask & 1) ? 1 : 0;
    S().ColorMatch = 1;
  }
  S().VornOptMode = static_cast<int32_t>(priority.GetItemData(S().PriorityPicture));
  clear_print_mode_rows();
  int r = FillPrintQualityList(msg);
  if (r == 0) return;
  if (r > 0) take_quality_line(S().PrintQuaDefault);
  r = FillColorModeList(msg);
  if (r == 0) return;
  if (r > 0) {
    // store_color_mode_line leaves the settings alone for an empty list, so the provisional
    // ColorMode set above has to be undone here.
    if (item(kColorMode).lines.empty()) S().ColorMode = stored_mode;
    store_color_mode_line(S().ColorMode);
  }
  RefreshColorControls();
  UpdateData(true);
}

void CPropSetting::OnSelchangePrintQuality() {
  const int line = item(kQuality).GetCurSel();
  // The limit matches the three entries of QualityLineTable; -1 means that nothing is selected.
  if (line < 0 || line > 2) return;
  take_quality_line(line);
  ColorLineNotFound = 1;
  const int r = FillColorModeList(message());
  if (r == 0) return;
  if (r > 0) store_color_mode_line(ColorLineNotFound ? 0 : S().ColorMode);
  RefreshColorControls();
  UpdateData(true);
}

void CPropSetting::OnSelchangeColorMode() {
  store_color_mode_line(item(kColorMode).GetCurSel());
  RefreshColorControls();
  UpdateData(true);
}

void CPropSetting::OnSelchangeColorMatching() {
  S().ColorMatch = item(kMatching).GetCurSel();
  UpdateData(true);
}

void CPropSetting::OnHScroll(int id) {
  // With -2 no brightness setting belongs to the slider, so its position is not stored.
  if (id == kSlider && S().HostColorValue != -2) *brightness_in_use() = item(kSlider).position;
  UpdateData(true);
}

void CPropSetting::OnAdjPaleColor() {
  if (colour_device()) {
    // Toggles the value of the colour mode in use, the same one that refresh_color_controls shows,
    // so each mode remembers its own state.
    int32_t& strong = S().SelectedColor ? S().StrongCAD : S().StrongColor;
    strong = !strong;
    CheckItem(kPale, strong);
  }
  UpdateData(true);
}

void CPropSetting::OnEconomyPrinting() {
  S().PrintEco = !S().PrintEco;
  CheckItem(kEconomy, S().PrintEco);
  UpdateData(true);
}

void CPropSetting::OnDefaults() {
  const std::u16string msg = message();
  clear_print_mode_rows();
  // Without a listed medium there is no first one to take, and nothing below it to list.
  if (take_media_line(0)) {
    int r = take_default_priority_and_quality(msg);
    if (r == 0) return;
    r = FillColorModeList(msg);
    if (r == 0) return;
    // The default is the second colour mode on every colour device, without asking
    // LineDrawingOffered as a change of medium does. A shorter list falls back to its last line.
    if (r > 0) store_color_mode_line(colour_device() ? 1 : 0);
  }

  S().ColorMatch = 1;
  win::Control& matching = item(kMatching);
  matching.ResetContent();
  if (!colour_device() || S().SelectedColor) {
    matching.SetCurSel(1);
    enable_group({kMatching, kMatchingLabel}, false);
  } else {
    enable_group({kMatching, kMatchingLabel}, true);
    for (int i = 0; i < 4; ++i) matching.AddString(ui_text(ui_id::kColorMatching + i));
    matching.SetCurSel(1);
  }

  if (S().HostColorValue == -2) {
    enable_group(kBrightnessGroup, false);
  } else {
    enable_group(kBrightnessGroup, true);
    // All four settings are reset, not just the visible one, so switching colour mode later also
    // shows the middle position.
    S().BrightCAD = S().BrightColor = S().BrightMono = S().BrightBkink = 2;
    win::Control& slider = item(kSlider);
    slider.range_min = 0, slider.range_max = 4, slider.tick_frequency = 1, slider.line_size = 1;
    slider.position = *brightness_in_use();
  }

  if (!colour_device()) {
    CheckItem(kPale, 0);
    EnableItem(kPale, false);
  } else {
    EnableItem(kPale, true);
    S().StrongCAD = S().StrongColor = 0;
    CheckItem(kPale, 0);
  }

  // Cleared before the call below because UpdateEconomyPrinting ticks the box if PrintEco is set.
  // That call then decides from the print mode whether the box is enabled.
  S().PrintEco = 0;
  CheckItem(kEconomy, 0);
  EnableItem(kEconomy, false);
  UpdateEconomyPrinting(msg);
  if (sheet() && sheet()->ended()) return;
  S().PrintEco = 0;
  CheckItem(kEconomy, 0);
  UpdateColorCompatibility();

  S().Profile = 0;
  S().PaperHeadEdge = S().DryScan = S().DryPage = S().SaftyLead = S().CutSpeed = 0;
  S().BoxMode = 0;
  S().BoxID = 1;
  S().SavePrint = 0;
  SetFocusTo(kMediaType);
  UpdateData(false);
}

void CPropSetting::OnSettings() {
  CDlgDetailSetting dialog;
  PaperHeadEdgeCopy = S().PaperHeadEdge;
  DryScanCopy = S().DryScan;
  DryPageCopy = S().DryPage;
  SaftyLeadCopy = S().SaftyLead;
  CutSpeedCopy = S().CutSpeed;
  if (dialog.DoModal() != win::IDOK) return;
  auto take_copies = [] {
    S().PaperHeadEdge = PaperHeadEdgeCopy;
    S().DryScan = DryScanCopy;
    S().DryPage = DryPageCopy;
    S().SaftyLead = SaftyLeadCopy;
    S().CutSpeed = CutSpeedCopy;
  };
  take_copies();
  if (ChosenMediaLine != S().Paper_Kind) {
    // The selection has to be set first, as OnSelchangeMediaType reads the new line from the list.
    item(kMediaType).SetCurSel(ChosenMediaLine);
    OnSelchangeMediaType();
    if (sheet() && sheet()->ended()) return;
    // Applied a second time because the change of medium has just set these five values to 0.
    take_copies();
  }
  UpdateData(true);
}

void CPropSetting::OnOutputMethod() {
  CHdd dialog;
  BoxModeCopy = S().BoxMode;
  BoxIDCopy = S().BoxID;
  SavePrintCopy = S().SavePrint;
  if (dialog.DoModal() != win::IDOK) return;
  S().BoxMode = BoxModeCopy;
  S().BoxID = BoxIDCopy;
  S().SavePrint = SavePrintCopy;
  UpdateData(true);
}

void CPropSetting::OnColorCompatibility() {
  Cprofile dialog;
  ProfileCopy = S().Profile;
  if (dialog.DoModal() != win::IDOK) return;
  S().Profile = ProfileCopy;
  UpdateData(true);
}

bool CPropSetting::OnSetActive() {
  MnemonicHit = 0;
  ActivePage = 1;
  // The focus is set from a timer shortly after the first activation, not directly in this method.
  if (FirstActivation) SetTimer(kFocusTimer, 100);
  return win::PropertyPage::OnSetActive();
}

void CPropSetting::OnTimer(int id) {
  if (id != kFocusTimer) return;
  // The timer is stopped on its first tick, and clearing FirstActivation below keeps later page
  // switches from moving the focus again.
  KillTimer(kFocusTimer);
  SetFocusTo(kMediaType);
  FirstActivation = 0;
}

// Returns true only for notifications handled here. Edit notifications from the five lists merely
// call UpdateData, while a changed selection goes to the handler that refills the lists below it.
bool CPropSetting::OnCommand(int id, int notify) {
  if (notify == win::CBN_EDITCHANGE || notify == win::CBN_EDITUPDATE) {
    if (id == kMediaType || id == kPriority || id == kQuality || id == kColorMode || id == kMatching) {
      UpdateData(true);
      return true;
    }
    return false;
  }
  if (notify == win::CBN_SELCHANGE) {
    switch (id) {
      case kMediaType:
        OnSelchangeMediaType();
        return true;
      case kPriority:
        OnSelchangePrintPriority();
        return true;
      case kQuality:
        OnSelchangePrintQuality();
        return true;
      case kColorMode:
        OnSelchangeColorMode();
        return true;
      case kMatching:
        OnSelchangeColorMatching();
        return true;
      default:
        return false;
    }
  }
  if (notify != win::BN_CLICKED) return false;
  switch (id) {
    case kDefaults:
      OnDefaults();
      return true;
    case kPale:
      OnAdjPaleColor();
      return true;
    case kEconomy:
      OnEconomyPrinting();
      return true;
    case kSettings:
      OnSettings();
      return true;
    case kOutputMethod:
      OnOutputMethod();
      return true;
    case kCompatibility:
      OnColorCompatibility();
      return true;
    default:
      return false;
  }
}
