// The "Custom Properties" sheet: Main and Support pages, and its own OK, Cancel and Help
// buttons in the places of the standard ones. Every end but its own Cancel writes the settings.
#include "app.h"
#include "hpgl2pldef.h"
#include "pages.h"
#include "ui_strings.h"
#include "win.h"
#include "ztx_build.h"

namespace {
constexpr int kOwnOk = 2000, kOwnCancel = 2001, kOwnHelp = 2002;
}

CCustomsheet::CCustomsheet(std::u16string caption, void* parent_window, int first_page)
    : win::PropertySheet(std::move(caption), parent_window, first_page) {
  AddPage(&main);
  AddPage(&support);
}

bool CCustomsheet::OnInitDialog() {
  // Cleared before the pages start too, so that a page ending the sheet during its first fill
  // has the settings written back like every other end but the own Cancel button.
  SheetClosed = 0;
  win::PropertySheet::OnInitDialog();
  if (ended()) return true;
  if (has_item(win::ID_APPLY_NOW)) item(win::ID_APPLY_NOW).text.clear();
  const win::Control standard_ok = item(win::IDOK), standard_cancel = item(win::IDCANCEL),
                     standard_help = item(win::IDHELP);
  for (int id : {win::IDOK, win::IDCANCEL, win::IDHELP}) item(id).visible = false;
  struct Own {
    int id, text;
    const win::Control& place;
  };
  const Own own[] = {{kOwnOk, ui_id::kOwnOk, standard_ok},
                     {kOwnCancel, ui_id::kOwnCancel, standard_cancel},
                     {kOwnHelp, ui_id::kOwnHelp, standard_help}};
  for (const Own& o : own) {
    win::Control& button = item(o.id);
    button.kind = win::ControlKind::Button;
    button.text = ui_text(o.text);
    button.visible = button.enabled = true;
    button.rect = o.place.rect;
    button.font = standard_ok.font;
  }
  SheetClosed = 0;
  SetFocusTo(kOwnOk);
  MnemonicHit = 0;
  return true;
}

void CCustomsheet::OnButtonOK() {
  UpdateData(true);
  SaveCustomSettings();
  SheetClosed = 1;
  EndDialog(win::IDOK);
}

void CCustomsheet::OnButtonCancel() {
  SheetClosed = 1;
  EndDialog(win::IDCANCEL);
}

void CCustomsheet::OnButtonHelp() { show_driver_help(this); }

void CCustomsheet::OnDestroy() {
  if (SheetClosed == 0) OnButtonOK();
}

bool CCustomsheet::OnCommand(int id, int notify) {
  if (notify != win::BN_CLICKED) return false;
  switch (id) {
    case kOwnOk:
      OnButtonOK();
      return true;
    case kOwnCancel:
      OnButtonCancel();
      return true;
    case kOwnHelp:
      OnButtonHelp();
      return true;
    default:
      return false;
  }
}

bool CCustomsheet::PreTranslateMessage(int message, int) {
  if (message == win::WM_KEYDOWN || message == win::WM_SYSKEYDOWN) {
    win::GetKeyboardState(KeyboardStateBuffer);
    auto down = [](int32_t vk) { return vk >= 0 && vk < 256 && (KeyboardStateBuffer[vk] & 0x80); };
    const bool alt = down(win::VK_MENU);
    if (alt && down(MnemonicKey1) && ActivePage == 2) MnemonicHit = 1;
    if (alt && down(MnemonicKey2) && ActivePage == 2) MnemonicHit = 2;
  }
  return false;
}

int run_custom_properties_sheet(HT_HPGL2_Plotter_Definition& definition, void* window) {
  // The driver module's own state for the call: its dialogs come from its own file.
  struct Own_Module_State {
    win::HINSTANCE previous = win::resource_module();
    Own_Module_State() { win::set_resource_module(driver_instance()); }
    ~Own_Module_State() { win::set_resource_module(previous); }
  } own_state;
  CDlgCustomSettings settings(&definition, window);
  std::u16string caption = ui_text(ui_id::kSheetCaption);
  CCustomsheet sheet(caption.empty() ? u"Custom Properties" : caption, nullptr, 0);
  sheet.flags |= win::PSH_NOAPPLYNOW | win::PSH_HASHELP;
  return sheet.DoModal();
}
