// The custom-properties sheet, its Main and Support pages and the dialogs the Main page opens,
// with the module-wide state they share. All of it runs on the host's user-interface thread,
// one sheet at a time.
#pragma once

#include <cstdint>
#include <string>

#include "settings_model.h"
#include "win_dialog.h"

struct Vorn_Image;

// ---- module state shared by the sheet and its pages ---------------------------------------

extern int32_t SheetClosed, ActivePage, MnemonicHit, FocusedButton, MnemonicKey1, MnemonicKey2;
extern uint8_t KeyboardStateBuffer[256];

// The Main page's Media Type lines.
struct MediaLine {
  int32_t line;
  int32_t category;  // 0..8, or -1
  char name[256];    // 8-bit text as shown
};
inline constexpr int kMediaLineCapacity = 200;
extern MediaLine MediaLineTable[kMediaLineCapacity];
extern int32_t MediaLineCount;

struct QualityLine {
  uint16_t method, resolution;
};
extern QualityLine QualityLineTable[3];

struct PrintQualityRow {
  uint16_t method, resolution;
};
// Two sets of three rows: set 1 "High", "Standard", "Draft"; set 2 "Highest", "High", "Standard".
extern PrintQualityRow PrintQualitySets[2][3];

extern int32_t DefaultPriorityLine, LineDrawingOffered, PriorityLineCount, PriorityLineMask;
extern int32_t MediaLineNotFound, PriorityLineNotFound, QualityLineNotFound, ColorLineNotFound;
extern int32_t FirstActivation;

// Working copies of the sub-dialogs.
extern int32_t PaperHeadEdgeCopy, DryPageCopy, DryScanCopy, SaftyLeadCopy, CutSpeedCopy, ChosenMediaLine,
    DetailEndCode;
extern int32_t BoxModeCopy, BoxIDCopy, SavePrintCopy, ProfileCopy;

// A row of the compiled-in media table: the fallback name of a media id and the category of a
// media-type code.
struct BuiltinMedia {
  char name[64];
  int32_t media_id;
  int32_t category;
  int32_t codes[5];
};
inline constexpr int kBuiltinMediaCount = 104;
const BuiltinMedia* builtin_media_table();

// The job-option lists of the paper detailed settings: {name, code} rows ending in an empty row.
struct JobOptionCode {
  const char* name;
  int32_t code;
};

// Colour matching names and the codes the output device uses.
struct ColorMatching {
  const char* name;
  int32_t code;
};
extern const ColorMatching ColorMatchingTable[4];

// ---- Main page ----------------------------------------------------------------------------

class CPropSetting : public win::PropertyPage {
 public:
  CPropSetting();
  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnCommand(int id, int notify) override;
  void OnTimer(int id) override;
  void OnHScroll(int id) override;

  int FillMediaTypeList(const std::u16string& message);
  int FillPrintPriorityList(const std::u16string& message);
  int FillPrintQualityList(const std::u16string& message);
  int FillColorModeList(const std::u16string& message);
  int BuildPrintModeTable(Vorn_Image* image);
  int UpdateEconomyPrinting(const std::u16string& message);
  void UpdateColorCompatibility();
  void RefreshColorControls();

  void OnSelchangeMediaType();
  void OnSelchangePrintPriority();
  void OnSelchangePrintQuality();
  void OnSelchangeColorMode();
  void OnSelchangeColorMatching();
  void OnDefaults();
  void OnAdjPaleColor();
  void OnEconomyPrinting();
  void OnSettings();
  void OnOutputMethod();
  void OnColorCompatibility();

 private:
  std::u16string message() const;
  void refresh_color_controls(bool at_init);
  void store_color_mode_line(int line);
  // A list without lines has no line to take: the settings of `keys` keep their loaded values
  // and the write-back leaves their items alone. True when the list has lines.
  bool offers_lines(int list, std::initializer_list<int> keys);
  // Take a line of the Media Type or Print Quality list into its settings; a list without lines
  // leaves them as loaded. False when the list has no lines.
  bool take_media_line(int line);
  void take_quality_line(int line);
  // Takes a line of the Print Priority list; an empty list stores no priority (line 0, bit 0).
  void take_priority_line(int line);
  // The page without a listed medium: nothing below the medium can be listed or taken.
  void keep_settings_without_medium();
  // Lists the chosen medium's priorities and takes the default one, then lists its qualities and
  // takes the default quality; 0 when a list failed (the page has ended), else the quality
  // list's answer.
  int take_default_priority_and_quality(const std::u16string& msg);
  void enable_group(std::initializer_list<int> ids, bool on);
  int32_t* brightness_in_use();

  // False when the first fill listed no medium (a media source the database offers nothing
  // for): the lists below the medium stay empty and the loaded settings are kept.
  bool media_listed_ = true;
};

// The media-information folder as 8-bit and wide text; 1, or 0 when it cannot be had.
int GetMediaInfoFolder(std::string& narrow, std::u16string& wide);

// ---- dialogs of the Main page -------------------------------------------------------------

class CDlgDetailSetting : public win::Dialog {
 public:
  CDlgDetailSetting();
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(int id, int notify) override;
  void OnDefaults();
  void OnSelchangedMediaTree();
  void OnKeepMediaSize();
  // Custom drawing of a tree item: the result, and the text background set (-1 when none).
  struct CustomDraw {
    int result;
    int32_t text_background;
  };
  static CustomDraw OnCustomdrawMediaTree(int stage, bool item_selected, bool tree_has_focus);
  // Tree positions: 0 the root, 1..9 the categories, then the media in insertion order.
  int tree_positions[10 + kMediaLineCapacity];
};

constexpr int CDDS_PREPAINT = 1, CDDS_ITEMPREPAINT = 0x10001;
constexpr int CDRF_DODEFAULT = 0, CDRF_NEWFONT = 2, CDRF_NOTIFYITEMDRAW = 0x20;

class CHdd : public win::Dialog {
 public:
  CHdd();
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(int id, int notify) override;
  void OnDefaults();
  void OnPrint();
  void OnSaveInMailBox();
  void OnSaveBeforePrinting();
  void OnSelchangeInboxNo();
  void OnHelp();

 private:
  void enable_mail_box(bool on);
};

class Cprofile : public win::Dialog {
 public:
  Cprofile();
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(int id, int notify) override;
  void OnDefaults();
  void OnHelp();
};

// Shows the driver's help at its topic, as the build shows help.
void show_driver_help(const void* window);

// ---- Support page -------------------------------------------------------------------------

// The request handed to the web-page library (76 bytes on the wire of the maker's library;
// here laid out field by field).
struct WebHelperRequest {
  char model_name[64];
  int32_t page_kind;
  int32_t language_id;
  uint32_t owner_window;
};
static_assert(sizeof(WebHelperRequest) == 76);
extern WebHelperRequest g_web_request;
extern char16_t HelperFolder[1024];

class CPropSupport : public win::PropertyPage {
 public:
  CPropSupport();
  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnCommand(int id, int notify) override;
  bool PreTranslateMessage(int message, int key) override;
  void OnSupportInfo();
  void OnUserManual();
  void ShowWebPage();
  // Owner drawing of button 136 or 137: its state as the system reports it.
  struct DrawItem {
    int id;
    bool selected, focus;
    bool state_empty;
  };
  void OnDrawItem(const DrawItem& item);
  // The bitmap last drawn on each button, with its transparent colour (headless record).
  struct DrawnBitmap {
    int bitmap;
    uint32_t transparent;
  };
  DrawnBitmap drawn[2] = {};
};

// ---- the sheet ----------------------------------------------------------------------------

class CCustomsheet : public win::PropertySheet {
 public:
  CCustomsheet(std::u16string caption, void* parent, int first_page);
  bool OnInitDialog() override;
  bool OnCommand(int id, int notify) override;
  bool PreTranslateMessage(int message, int key) override;
  void OnDestroy() override;
  void OnButtonOK();
  void OnButtonCancel();
  void OnButtonHelp();

  CPropSupport support;
  CPropSetting main;
};
