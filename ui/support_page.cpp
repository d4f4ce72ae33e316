// The Support page: two picture buttons that open the maker's support web page or the user
// manual through the web-page library in the host program's "drv" folder.
#include <cstring>
#include <string>

#include "driverdir.h"
#include "pages.h"
#include "ui_strings.h"
#include "win.h"
#include "ztx_build.h"

// Opens one of two web pages through a library that is loaded for each request. Initialisation
// fills the shared request and the library folder; each button action then adds its page kind and
// makes the call. Clicks, Alt mnemonics, Return and the owner drawing all end in the same two
// actions. MnemonicHit and FocusedButton carry pending keys and focus between the key handlers and
// the drawing.
WebHelperRequest g_web_request;
char16_t HelperFolder[1024];

namespace {
constexpr int kSupportButton = 136, kManualButton = 137;
constexpr int kSupportBitmap = 146, kManualBitmap = 147;
constexpr uint32_t kSupportTransparent = 0xC5C5C5, kManualTransparent = 0xC0C0C0;  // RGB(197..), RGB(192..)

using WebShowPageFn = int (*)(WebHelperRequest*);
}  // namespace

CPropSupport::CPropSupport() : win::PropertyPage(ui_id::kPageSupport) {}

bool CPropSupport::OnInitDialog() {
  win::PropertyPage::OnInitDialog();
  // The device number indexes the model name table, so the settings must be loaded before this
  // page starts. A number outside 0..3 uses entry 0.
  const int device =
      g_custom_settings.Device_ID >= 0 && g_custom_settings.Device_ID < 4 ? g_custom_settings.Device_ID : 0;
  const std::string model = win::wide_to_code_page(kModelNameTable[device], 1252);
  // Clearing first and copying at most 63 bytes keeps the name zero-terminated; a longer name is
  // cut.
  std::memset(g_web_request.model_name, 0, sizeof g_web_request.model_name);
  std::memcpy(g_web_request.model_name, model.data(),
              std::min(model.size(), sizeof g_web_request.model_name - 1));
  g_web_request.owner_window = hwnd();
  g_web_request.language_id = ztx::build().web_language_id;
  MnemonicKey1 = ztx::build().mnemonic_key1;
  MnemonicKey2 = ztx::build().mnemonic_key2;

  // The drive and folder of the host program, then "drv/". A folder that does not fit leaves
  // the helper folder empty, so the library is not found.
  const std::u16string program = win::main_program_file_name();
  // The separator is kept: "C:\Host\app.exe" gives "C:\Host\drv/". A program name without a
  // separator gives the relative folder "drv/".
  const std::size_t slash = program.find_last_of(u"/\\");
  const std::u16string folder =
      (slash == std::u16string::npos ? u"" : program.substr(0, slash + 1)) + u"drv/";
  HelperFolder[0] = 0;
  // The strict comparison leaves room for the terminator, so at most 1023 characters fit.
  if (folder.size() < sizeof HelperFolder / sizeof HelperFolder[0]) {
    std::memcpy(HelperFolder, folder.data(), folder.size() * sizeof(char16_t));
    HelperFolder[folder.size()] = 0;
  }
  std::memset(KeyboardStateBuffer, 0, sizeof KeyboardStateBuffer);
  FocusedButton = 0;
  // An empty text leaves the button with the caption it already has.
  const std::u16string first = ui_text(ui_id::kSupportButton1), second = ui_text(ui_id::kSupportButton2);
  if (!first.empty()) item(kSupportButton).text = first;
  if (!second.empty()) item(kManualButton).text = second;
  return true;
}

void CPropSupport::ShowWebPage() {
  const std::u16string path = std::u16string(HelperFolder) + u"qdwiwebi.dll";
  win::HINSTANCE library = HelperFolder[0] ? win::LoadLibraryW(path.c_str()) : nullptr;
  if (!library) {
    win::MessageBoxW(this, u"DLL not found: qdwiwebi.dll", nullptr, win::MB_OK);
    return;
  }
  auto show = reinterpret_cast<WebShowPageFn>(win::GetProcAddress(library, "Web_ShowPage"));
  if (!show) {
    win::MessageBoxW(this, u"Function not found: Web_ShowPage", nullptr, win::MB_OK);
    win::FreeLibrary(library);
    return;
  }
  // The library may be freed only after this call returns, since the function pointer is valid
  // only while it is loaded.
  show(&g_web_request);
  win::FreeLibrary(library);
}

void CPropSupport::OnSupportInfo() {
  // Cleared before the focus moves, so that drawing the focused button does not open the page
  // again from OnDrawItem.
  MnemonicHit = 0;
  SetFocusTo(kSupportButton);
  g_web_request.page_kind = 1;
  ShowWebPage();
}

void CPropSupport::OnUserManual() {
  MnemonicHit = 0;
  SetFocusTo(kManualButton);
  g_web_request.page_kind = 2;
  ShowWebPage();
}

void CPropSupport::OnDrawItem(const DrawItem& d) {
  if (d.id != kSupportButton && d.id != kManualButton) return;
  // FocusedButton uses 1 for button 136 and 2 for 137, and bit - 1 indexes the drawn record.
  const int bit = d.id == kSupportButton ? 1 : 2;
  if (!d.selected && d.focus) FocusedButton = bit;
  // Only this button's bit is removed: with FocusedButton at 1, an empty state of button 137 gives
  // 1 & ~2 = 1.
  if (d.state_empty) FocusedButton &= ~bit;
  drawn[bit - 1] = d.id == kSupportButton ? DrawnBitmap{kSupportBitmap, kSupportTransparent}
                                          : DrawnBitmap{kManualBitmap, kManualTransparent};
  // Completes a mnemonic noted by the sheet once the drawing shows that this button has the focus.
  if (MnemonicHit && FocusedButton == bit) {
    if (bit == 1)
      OnSupportInfo();
    else
      OnUserManual();
  }
}

bool CPropSupport::PreTranslateMessage(int message, int key) {
  if (message != win::WM_KEYDOWN && message != win::WM_SYSKEYDOWN) return false;
  win::GetKeyboardState(KeyboardStateBuffer);
  const bool alt = KeyboardStateBuffer[win::VK_MENU] & 0x80;
  // The range check keeps a mnemonic code from the build settings inside the 256-byte buffer; bit
  // 0x80 marks a key that is down.
  auto down = [](int32_t vk) { return vk >= 0 && vk < 256 && (KeyboardStateBuffer[vk] & 0x80); };
  if (alt && down(MnemonicKey1)) {
    MnemonicHit = 0;
    OnSupportInfo();
    return true;
  }
  if (alt && down(MnemonicKey2)) {
    MnemonicHit = 0;
    OnUserManual();
    return true;
  }
  // Return is consumed even when neither button has the focus, so it goes no further.
  if (message == win::WM_KEYDOWN && key == win::VK_RETURN) {
    if (FocusedButton == 1) {
      MnemonicHit = 0;
      OnSupportInfo();
    } else if (FocusedButton == 2) {
      MnemonicHit = 0;
      OnUserManual();
    }
    return true;
  }
  return false;
}

bool CPropSupport::OnSetActive() {
  SetFocusTo(kSupportButton);
  // Return does nothing until a draw reports which button has the focus.
  FocusedButton = 0;
  // The sheet records mnemonics only while this is 2.
  ActivePage = 2;
  return win::PropertyPage::OnSetActive();
}

bool CPropSupport::OnCommand(int id, int notify) {
  if (notify != win::BN_CLICKED) return false;
  if (id == kSupportButton)
    OnSupportInfo();
  else if (id == kManualButton)
    OnUserManual();
  else
    return false;
  return true;
}
