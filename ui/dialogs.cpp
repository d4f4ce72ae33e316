// The dialogs of the Main page: paper detailed settings, output method and colour
// compatibility. Each edits only its working copies; the page takes them over on OK.
#include <string>

#include "pages.h"
#include "ui_strings.h"
#include "win.h"
#include "ztx_build.h"

namespace {
// Shared settings of the page. The dialogs here only read Paper_Kind from them and never write to
// them.
CustomSettingsState& S() { return g_custom_settings; }

// Text that cannot be converted from the build's code page becomes an empty string.
std::u16string to_wide(const char* text) {
  auto wide = win::code_page_to_wide(text, ztx::build().ansi_code_page);
  return wide ? *wide : std::u16string();
}

// Fills a drop-down list with `count` strings from `first` and selects `line`.
void fill_list(win::Control& list, int first, int count, int line) {
  list.ResetContent();
  for (int i = 0; i < count; ++i) list.AddString(ui_text(first + i));
  list.SetCurSel(line);
}
}  // namespace

void show_driver_help(const void* window) {
  const std::string file = ztx::build().hints_help_file;
  // Widens byte by byte without a code page, which is right for plain ASCII file names.
  const std::u16string wide_file(file.begin(), file.end());
  if (ztx::build().html_help)
    win::DoHtmlHelp(wide_file, ztx::build().ui_help_topic, 0);
  else
    win::DoHelp(window, wide_file, ztx::build().ui_help_topic, 0);
}

// ---- paper detailed settings -------------------------------------------------------------------

namespace {
constexpr int kTree = 1080, kKeepSize = 1021, kBetweenPages = 1008, kBetweenScans = 1060, kNearEnd = 1061,
              kCutSpeed = 1053, kDetailDefaults = 1035;
constexpr int32_t kGrey = 0xC0C0C0;  // RGB(192, 192, 192)
}  // namespace

CDlgDetailSetting::CDlgDetailSetting() : win::Dialog(ui_id::kDlgDetail) {
  // -1 means that no tree item exists for this slot; OnDefaults relies on it when there are no
  // media.
  for (int& p : tree_positions) p = -1;
}

bool CDlgDetailSetting::OnInitDialog() {
  win::Dialog::OnInitDialog();
  item(kKeepSize).visible = false;
  item(kKeepSize).enabled = false;
  CheckItem(kKeepSize, PaperHeadEdgeCopy != 0);
  fill_list(item(kBetweenScans), ui_id::kBetweenScans, 7, DryScanCopy);
  fill_list(item(kBetweenPages), ui_id::kBetweenPages, 9, DryPageCopy);
  fill_list(item(kNearEnd), ui_id::kNearEndMargin, 3, SaftyLeadCopy);
  fill_list(item(kCutSpeed), ui_id::kCutSpeed, 4, CutSpeedCopy);

  win::Control& tree = item(kTree);
  tree.tree.clear();
  for (int& p : tree_positions) p = -1;
  std::u16string root_text = ui_text(ui_id::kTreeRoot).substr(0, 200);
  const int root = tree.InsertTreeItem(root_text, -1, -1);
  tree_positions[0] = root;
  int marked = root;
  ChosenMediaLine = S().Paper_Kind;
  int next = 10;
  const int count = std::min<int>(MediaLineCount, kMediaLineCapacity);
  for (int c = 0; c < 9; ++c) {
    bool any = false;
    for (int i = 0; i < count; ++i) any = any || MediaLineTable[i].category == c;
    // A category without media gets no heading and its slot stays -1. A line whose category is
    // outside 0 to 8 does not appear in the tree at all.
    if (!any) continue;
    const int category = tree.InsertTreeItem(ui_text(ui_id::kCategories + c), -1, root);
    tree_positions[1 + c] = category;
    for (int i = 0; i < count; ++i) {
      if (MediaLineTable[i].category != c) continue;
      // The item's data is the line index, while root and headings carry -1. OnSelchangedMediaTree
      // tells media from headings by this.
      const int medium = tree.InsertTreeItem(to_wide(MediaLineTable[i].name), i, category);
      tree_positions[next++] = medium;
      if (i == S().Paper_Kind) marked = medium;
    }
  }
  for (win::TreeItem& t : tree.tree)
    if (t.data == -1) t.expanded = t.bold = true;
  // Clears all flags first so that just one item ends up selected. That is the root if the page's
  // medium is not in the tree.
  for (win::TreeItem& t : tree.tree) t.selected = false;
  tree.tree[marked].selected = true;
  tree.caret = tree.top_item = marked;
  OnSelchangedMediaTree();
  // Set after the selection handler, which stores 0 when the root is marked. OK pressed without
  // touching the tree thus ends with IDOK and the page's own medium.
  DetailEndCode = win::IDOK;
  UpdateData(false);
  return true;
}

void CDlgDetailSetting::OnSelchangedMediaTree() {
  const win::Control& tree = item(kTree);
  if (tree.caret < 0 || tree.caret >= static_cast<int>(tree.tree.size())) return;
  const intptr_t data = tree.tree[tree.caret].data;
  // On the root or a heading the choice falls back to the page's medium and the end code becomes
  // 0, so OnOK then closes the dialog with 0 instead of IDOK.
  if (data == -1) {
    ChosenMediaLine = S().Paper_Kind;
    DetailEndCode = 0;
  } else {
    ChosenMediaLine = static_cast<int32_t>(data);
    DetailEndCode = win::IDOK;
  }
}

CDlgDetailSetting::CustomDraw CDlgDetailSetting::OnCustomdrawMediaTree(int stage, bool item_selected,
                                                                       bool tree_has_focus) {
  // Without this answer to the first stage the tree would not ask about single items, and the grey
  // below would never be applied. Grey marks the selected item while the focus is elsewhere; other
  // items keep the default drawing.
  if (stage == CDDS_PREPAINT) return {CDRF_NOTIFYITEMDRAW, -1};
  if (stage == CDDS_ITEMPREPAINT && item_selected && !tree_has_focus) return {CDRF_NEWFONT, kGrey};
  return {CDRF_DODEFAULT, -1};
}

void CDlgDetailSetting::OnDefaults() {
  PaperHeadEdgeCopy = 0;
  CheckItem(kKeepSize, 0);
  DryScanCopy = DryPageCopy = SaftyLeadCopy = CutSpeedCopy = 0;
  for (int id : {kBetweenPages, kBetweenScans, kNearEnd, kCutSpeed}) item(id).SetCurSel(0);
  ChosenMediaLine = S().Paper_Kind;
  win::Control& tree = item(kTree);
  const int first = tree_positions[10];
  if (first >= 0) {
    // Must be compared before the caret is moved below.
    const bool moves = tree.caret != first;
    for (win::TreeItem& t : tree.tree) t.selected = false;
    tree.tree[first].selected = true;
    tree.caret = tree.top_item = first;
    // The tree tells of a selection change only when there is one; with the first medium already
    // selected, the chosen medium stays the Main page's.
    if (moves) OnSelchangedMediaTree();
  }
  // Covers the paths that skip the selection handler, where an earlier click on a heading may have
  // left 0.
  DetailEndCode = win::IDOK;
  UpdateData(false);
}

void CDlgDetailSetting::OnKeepMediaSize() {
  PaperHeadEdgeCopy = !PaperHeadEdgeCopy;
  CheckItem(kKeepSize, PaperHeadEdgeCopy);
  UpdateData(true);
}

void CDlgDetailSetting::OnOK() {
  // The dialog stays open when UpdateData reports failure.
  if (UpdateData(true)) EndDialog(DetailEndCode);
}

void CDlgDetailSetting::OnCancel() { EndDialog(win::IDCANCEL); }

bool CDlgDetailSetting::OnCommand(int id, int notify) {
  if (notify == win::TVN_SELCHANGED && id == kTree) {
    OnSelchangedMediaTree();
    return true;
  }
  if (notify == win::CBN_SELCHANGE) {
    // Picks the working copy that belongs to the list; a list not named here is left unhandled.
    int32_t* copy = id == kBetweenPages   ? &DryPageCopy
                    : id == kBetweenScans ? &DryScanCopy
                    : id == kNearEnd      ? &SaftyLeadCopy
                    : id == kCutSpeed     ? &CutSpeedCopy
                                          : nullptr;
    if (!copy) return false;
    *copy = item(id).GetCurSel();
    UpdateData(true);
    return true;
  }
  if (notify == win::CBN_EDITCHANGE) return true;
  if (notify != win::BN_CLICKED) return false;
  if (id == kDetailDefaults)
    OnDefaults();
  else if (id == kKeepSize)
    OnKeepMediaSize();
  else
    return false;
  return true;
}

// ---- output method -----------------------------------------------------------------------------

namespace {
constexpr int kPrint = 1075, kSave = 1077, kInbox = 1006, kDrawingEdit = 1010, kDrawingText = 1081,
              kSaveFirst = 1001, kHddDefaults = 136, kHddHelp = 137;
// Switched together by enable_mail_box. Control numbers count only within their own dialog: 1080
// is the media tree in the paper dialog, and 1006 is also the profile list in the colour dialog.
constexpr int kMailBoxControls[] = {1078, 1079, 1080, 1010, 1081, 1006};
}  // namespace

CHdd::CHdd() : win::Dialog(ui_id::kDlgOutputMethod) {}

void CHdd::enable_mail_box(bool on) {
  for (int id : kMailBoxControls) EnableItem(id, on);
}

bool CHdd::OnInitDialog() {
  win::Dialog::OnInitDialog();
  for (int id : {kDrawingEdit, kSaveFirst}) item(id).visible = item(id).enabled = false;
  EnableItem(kInbox, true);
  win::Control& inbox = item(kInbox);
  inbox.ResetContent();
  for (int i = 1; i <= 9; ++i) inbox.AddString(win::utf8_to_utf16(std::to_string(i)));
  // A mail box outside 1..9 (none chosen yet) leaves the list without a selection.
  inbox.SetCurSel(BoxIDCopy >= 1 && BoxIDCopy <= 9 ? BoxIDCopy - 1 : -1);
  item(kDrawingEdit).text = item(kDrawingText).text = ui_text(ui_id::kDrawingName);
  // Modes above 1 all show as saving, and the stored value stays as it is until a button is
  // pressed; OnSaveInMailBox then writes 2.
  if (BoxModeCopy > 1) {
    CheckItem(kPrint, 0);
    CheckItem(kSave, 1);
    enable_mail_box(true);
  } else {
    // Mode 1 checks neither button and leaves the mail box controls disabled, just as for
    // printing.
    CheckItem(kPrint, BoxModeCopy == 0);
    CheckItem(kSave, 0);
    enable_mail_box(false);
  }
  CheckItem(kSaveFirst, SavePrintCopy != 0);
  UpdateData(false);
  return true;
}

void CHdd::OnPrint() {
  CheckItem(kPrint, 1);
  CheckItem(kSave, 0);
  enable_mail_box(false);
  BoxModeCopy = 0;
  UpdateData(true);
}

void CHdd::OnSaveInMailBox() {
  CheckItem(kPrint, 0);
  CheckItem(kSave, 1);
  enable_mail_box(true);
  BoxModeCopy = 2;
  UpdateData(true);
}

void CHdd::OnSelchangeInboxNo() {
  BoxIDCopy = item(kInbox).GetCurSel() + 1;
  UpdateData(true);
}

void CHdd::OnSaveBeforePrinting() {
  SavePrintCopy = !SavePrintCopy;
  CheckItem(kSaveFirst, SavePrintCopy);
  UpdateData(true);
}

void CHdd::OnDefaults() {
  BoxIDCopy = 1;
  SavePrintCopy = 0;
  BoxModeCopy = 0;
  SetFocusTo(kPrint);
  CheckItem(kPrint, 1);
  CheckItem(kSave, 0);
  enable_mail_box(false);
  CheckItem(kSaveFirst, 0);
  item(kInbox).SetCurSel(0);
  item(kDrawingEdit).text = ui_text(ui_id::kDrawingName);
  UpdateData(true);
}

void CHdd::OnHelp() { show_driver_help(this); }
// Nothing is read from the controls here, because the handlers have already stored each change in
// the working copies.
void CHdd::OnOK() { EndDialog(win::IDOK); }
void CHdd::OnCancel() { EndDialog(win::IDCANCEL); }

bool CHdd::OnCommand(int id, int notify) {
  // The mail box list is handled before the click test, since its notifications are not clicks and
  // would be turned away there.
  if (id == kInbox) {
    if (notify == win::CBN_SELCHANGE)
      OnSelchangeInboxNo();
    else if (notify == win::CBN_EDITCHANGE || notify == win::CBN_EDITUPDATE)
      UpdateData(true);
    else
      return false;
    return true;
  }
  if (notify != win::BN_CLICKED) return false;
  switch (id) {
    case kHddDefaults:
      OnDefaults();
      return true;
    case kPrint:
      OnPrint();
      return true;
    case kSave:
      OnSaveInMailBox();
      return true;
    case kSaveFirst:
      OnSaveBeforePrinting();
      return true;
    case kHddHelp:
      OnHelp();
      return true;
    default:
      return false;
  }
}

// ---- colour compatibility ----------------------------------------------------------------------

namespace {
constexpr int kProfileList = 1006, kProfileDefaults = 136, kProfileHelp = 137;
}  // namespace

Cprofile::Cprofile() : win::Dialog(ui_id::kDlgColorCompatibility) {}

bool Cprofile::OnInitDialog() {
  win::Dialog::OnInitDialog();
  EnableItem(kProfileList, true);
  fill_list(item(kProfileList), ui_id::kProfiles, 6, ProfileCopy);
  UpdateData(false);
  return true;
}

void Cprofile::OnDefaults() {
  // Changes the working copy at once, unlike a choice in the list, which waits for OnOK. After a
  // cancel the copy therefore still holds 0, and the caller has to go by the IDCANCEL result.
  ProfileCopy = 0;
  item(kProfileList).SetCurSel(0);
  UpdateData(true);
}

void Cprofile::OnOK() {
  // With no line selected the profile stays as it was.
  const int line = item(kProfileList).GetCurSel();
  if (line >= 0) ProfileCopy = line;
  EndDialog(win::IDOK);
}

void Cprofile::OnCancel() { EndDialog(win::IDCANCEL); }
void Cprofile::OnHelp() { show_driver_help(this); }

bool Cprofile::OnCommand(int id, int notify) {
  // Selection changes in the profile list are not handled, which is why OnOK has to read the list
  // itself.
  if (notify != win::BN_CLICKED) return false;
  if (id == kProfileDefaults)
    OnDefaults();
  else if (id == kProfileHelp)
    OnHelp();
  else
    return false;
  return true;
}
