// Headless stand-in for the class-library windows the driver's dialogs use: dialogs and property
// sheets whose controls are plain records addressed by id, run modally by a scripted "user"
// that tests queue up. Also: dynamic loading of libraries, string resources, the keyboard
// state and the host's help calls, each recorded where a test needs to see it.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "win.h"

namespace win {

constexpr int IDCANCEL = 2, IDHELP = 9, ID_APPLY_NOW = 12321;
constexpr int CB_ERR = -1;
constexpr int VK_RETURN = 0x0D, VK_MENU = 0x12, VK_ESCAPE = 0x1B;

// Notifications a control sends to its dialog.
enum Notify {
  BN_CLICKED = 0,
  CBN_SELCHANGE = 1,
  CBN_EDITCHANGE = 5,
  CBN_EDITUPDATE = 6,
  TVN_SELCHANGED = 100
};

enum class ControlKind { Static, Button, CheckBox, Radio, ComboBox, Slider, Tree, Edit, Image, Group };

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

struct ListLine {
  std::u16string text;
  intptr_t data = 0;
};

struct TreeItem {
  std::u16string text;
  intptr_t data = 0;
  int parent = -1;  // index of the parent item, -1 at the top level
  bool expanded = false, bold = false, selected = false;
};

// One control of a dialog. Lists keep their lines; the current selection is -1 for none.
struct Control {
  int id = 0;
  ControlKind kind = ControlKind::Static;
  std::u16string text;
  bool enabled = true, visible = true;
  int check = 0;
  Rect rect;
  int font = 0;
  // combo boxes
  std::vector<ListLine> lines;
  int selection = -1;
  // slider
  int range_min = 0, range_max = 100, position = 0, tick_frequency = 0, line_size = 0;
  // tree
  std::vector<TreeItem> tree;
  int caret = -1;
  int top_item = -1;

  void ResetContent() { lines.clear(), selection = -1; }
  int AddString(std::u16string s) {
    lines.push_back({std::move(s), 0});
    return static_cast<int>(lines.size()) - 1;
  }
  int SetItemData(int line, intptr_t data);
  // CB_ERR for a line that does not exist, as the list answers.
  intptr_t GetItemData(int line) const;
  // Answers the line, or CB_ERR (selection cleared) when it does not exist.
  int SetCurSel(int line);
  int GetCurSel() const { return selection; }
  int InsertTreeItem(std::u16string text, intptr_t data, int parent);
};

class PropertySheet;

// A modal dialog on a template. Controls exist as soon as they are named; the template's
// texts are given by the resource set (set_dialog_template).
class Dialog {
 public:
  explicit Dialog(int template_id);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Initialises the dialog, hands it to the next queued user script and answers the code the
  // dialog ended with (IDCANCEL when the user just closes it).
  virtual int DoModal();
  void EndDialog(int code);
  bool ended() const { return ended_; }
  int end_code() const { return end_code_; }
  int template_id() const { return template_id_; }
  // The dialog's window handle: a number of its own, never 0.
  uint32_t hwnd() const { return hwnd_; }

  Control& item(int id);
  bool has_item(int id) const { return controls_.count(id) != 0; }
  void EnableItem(int id, bool on) { item(id).enabled = on; }
  void CheckItem(int id, int check) { item(id).check = check; }
  void SetFocusTo(int id) { focus_ = id; }
  int focus() const { return focus_; }
  bool UpdateData(bool save = true);
  void SetTimer(int id, int period_ms) { timers_[id] = period_ms; }
  void KillTimer(int id) { timers_.erase(id); }
  const std::map<int, int>& timers() const { return timers_; }
  std::u16string caption;

  virtual bool OnInitDialog();
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // A control's notification; answers true when the dialog handled it.
  virtual bool OnCommand(int /*id*/, int /*notify*/) { return false; }
  virtual void OnTimer(int /*id*/) {}
  virtual void OnHScroll(int /*id*/) {}
  virtual void OnDestroy() {}
  // A key message before dispatch; true consumes it.
  virtual bool PreTranslateMessage(int /*message*/, int /*key*/) { return false; }

 protected:
  // Puts the template's controls and caption in place.
  void CreateFromTemplate();

 private:
  friend class PropertySheet;
  int template_id_;
  std::map<int, Control> controls_;
  int focus_ = 0;
  std::map<int, int> timers_;
  bool ended_ = false;
  int end_code_ = IDCANCEL;
  PropertySheet* sheet_ = nullptr;
  uint32_t hwnd_;

 public:
  PropertySheet* sheet() const { return sheet_; }
};

constexpr int WM_KEYDOWN = 0x100, WM_SYSKEYDOWN = 0x104;

class PropertyPage : public Dialog {
 public:
  using Dialog::Dialog;
  virtual bool OnSetActive() { return true; }
  bool created = false;
};

// A modal property sheet of pages. Ending a page ends the sheet.
class PropertySheet : public Dialog {
 public:
  PropertySheet(std::u16string caption, void* parent, int first_page);
  void AddPage(PropertyPage* page);
  int page_count() const { return static_cast<int>(pages_.size()); }
  PropertyPage* page(int n) const { return pages_.at(n); }
  PropertyPage* active_page() const { return pages_.empty() ? nullptr : pages_[active_]; }
  // Makes page n the active one, creating it the first time.
  bool SetActivePage(int n);
  int DoModal() override;
  // Creates the first page; the derived sheet's OnInitDialog runs it first.
  bool OnInitDialog() override;
  unsigned flags = 0;
  void* parent = nullptr;

 private:
  std::vector<PropertyPage*> pages_;
  int active_ = 0;
};

constexpr unsigned PSH_NOAPPLYNOW = 0x80, PSH_HASHELP = 0x200;

// ---- the scripted user --------------------------------------------------------------------

using UserScript = std::function<void(Dialog&)>;
// Queues the script of the next DoModal; each modal dialog takes the next one in order. A
// dialog with no script left is closed by the user at once.
void push_user_script(UserScript script);
void clear_user_scripts();
std::size_t pending_user_scripts();

namespace user {
// The actions of the user on a dialog (ignored once the dialog has ended).
void click(Dialog& dialog, int id);                  // a button; 1 is OK, 2 Cancel
void choose(Dialog& dialog, int id, int line);       // a line of a drop-down list
void choose_tree(Dialog& dialog, int id, int item);  // an item of a tree
void slide(Dialog& dialog, int id, int position);    // a slider
void escape(Dialog& dialog);                         // Esc or the close box
// A key press (held down with Alt when `alt`), offered to the active page, then the sheet.
void key(PropertySheet& sheet, int vk, bool alt);
void tick(Dialog& dialog, int timer);
}  // namespace user

// Dialog templates and strings of the resource set: caption and control texts by id.
struct TemplateControl {
  int id;
  ControlKind kind;
  const char16_t* text;
};

// ---- keyboard -----------------------------------------------------------------------------

void GetKeyboardState(uint8_t state[256]);
void set_key_down(int vk, bool down);
void clear_keyboard();

// ---- libraries ----------------------------------------------------------------------------

using HINSTANCE = void*;
// LoadLibraryW through the system loader; null when the file does not load.
HINSTANCE LoadLibraryW(const char16_t* path);
void* GetProcAddress(HINSTANCE module, const char* name);
bool FreeLibrary(HINSTANCE module);
// The file name of the process's main program (the host's); a test may set another.
std::u16string main_program_file_name();
void set_main_program_file_name(std::optional<std::filesystem::path> name);

// The exported table of a resource library: strings by id and dialog templates.
struct ResourceString {
  int id;
  const char16_t* text;
};
struct ResourceTemplate {
  int id;
  const char16_t* caption;
  const TemplateControl* controls;
  int control_count;
};
struct ResourceTable {
  const ResourceString* strings;
  int string_count;
  const ResourceTemplate* templates;
  int template_count;
};
inline constexpr const char* kResourceTableSymbol = "ztx_resource_table";
// The resources a module carries in its own file (the driver library's dialogs and strings),
// found by the module's handle as a loaded library's exported table is; null forgets them.
void set_module_resources(HINSTANCE module, const ResourceTable* table);
// The module whose table dialogs and strings come from (the application object sets it).
void set_resource_module(HINSTANCE module);
HINSTANCE resource_module();
// LoadStringW: the string `id` of the module's table into `buffer` of `size` characters
// (cut to fit); answers the characters written, 0 when there is none.
int LoadStringW(HINSTANCE module, int id, char16_t* buffer, int size);
// The string as text; empty when the module or the id has none.
std::u16string load_string(HINSTANCE module, int id);

// ---- help ---------------------------------------------------------------------------------

struct HelpCall {
  bool html;  // _DoHtmlHelp, else _DoHelp
  std::u16string file, topic;
  const void* window;
};
void DoHtmlHelp(const std::u16string& file, const std::u16string& topic, int command);
void DoHelp(const void* window, const std::u16string& file, const std::u16string& topic, int command);
const std::vector<HelpCall>& help_calls();
void clear_help_calls();

}  // namespace win
