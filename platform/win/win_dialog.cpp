// Headless dialogs, property sheets, library loading, string resources, keyboard and help.
#include "win_dialog.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace win {
namespace {

// Dialogs run here without a screen. DoModal fills the controls from a module's resource table,
// calls the dialog's handlers and gives the dialog to the oldest queued script, which plays the
// user through the functions in `user`; those change a control first and then call the handler
// that would hear of it. A sheet builds a page when it is first shown, and a page passes its end
// on to the sheet. Scripts, keys, resource settings and help calls are shared by the whole process
// and have no lock.
std::deque<UserScript> g_scripts;
// Indexed by virtual-key code: 0x80 while a key is down, 0 while it is up.
uint8_t g_keys[256];
// The module whose templates CreateFromTemplate searches; while it is null, dialogs get no
// controls from a template.
HINSTANCE g_resource_module = nullptr;
std::optional<std::filesystem::path> g_main_program;
std::vector<HelpCall> g_help_calls;

// Never destroyed: a library's unload may still forget its resources while the process exits.
std::map<HINSTANCE, const ResourceTable*>& module_resources() {
  static auto* resources = new std::map<HINSTANCE, const ResourceTable*>;
  return *resources;
}

const ResourceTable* table_of(HINSTANCE module) {
  if (!module) return nullptr;
  // A registered table wins over the one the module exports under kResourceTableSymbol. The map
  // keeps a bare pointer, so the table must live until it is unregistered.
  if (auto own = module_resources().find(module); own != module_resources().end()) return own->second;
  return static_cast<const ResourceTable*>(::dlsym(module, kResourceTableSymbol));
}

}  // namespace

// ---- controls ------------------------------------------------------------------------------

int Control::SetItemData(int line, intptr_t data) {
  if (line < 0 || line >= static_cast<int>(lines.size())) return CB_ERR;
  lines[line].data = data;
  return 0;
}

intptr_t Control::GetItemData(int line) const {
  if (line < 0 || line >= static_cast<int>(lines.size())) return CB_ERR;
  return lines[line].data;
}

int Control::SetCurSel(int line) {
  if (line < 0 || line >= static_cast<int>(lines.size())) {
    // A bad line also clears the old selection, so a failed call is not without effect.
    selection = -1;
    return CB_ERR;
  }
  selection = line;
  return line;
}

int Control::InsertTreeItem(std::u16string s, intptr_t data, int parent) {
  tree.push_back({std::move(s), data, parent});
  // The index can serve as `parent` for later items; this function appends at the end, so it does
  // not shift earlier ones.
  return static_cast<int>(tree.size()) - 1;
}

// ---- dialogs -------------------------------------------------------------------------------

Dialog::Dialog(int template_id) : template_id_(template_id) {
  static uint32_t next_handle = 0x10000;
  // The step comes before the assignment, so the first dialog gets 0x10004.
  hwnd_ = next_handle += 4;
}
Dialog::~Dialog() = default;

Control& Dialog::item(int id) {
  // An unknown id creates a control with default values, so a lookup does not fail but can add an
  // entry.
  Control& c = controls_[id];
  c.id = id;
  return c;
}

bool Dialog::UpdateData(bool) { return true; }

void Dialog::EndDialog(int code) {
  // The test against `this` keeps a sheet that is its own sheet from calling itself without end.
  if (sheet_ && sheet_ != this) {
    sheet_->EndDialog(code);
    return;
  }
  // The first code stands; later calls, such as those after a handler has already closed the
  // dialog, change nothing.
  if (ended_) return;
  ended_ = true;
  end_code_ = code;
}

void Dialog::CreateFromTemplate() {
  const ResourceTable* table = table_of(g_resource_module);
  if (!table) return;
  for (int i = 0; i < table->template_count; ++i) {
    const ResourceTemplate& t = table->templates[i];
    if (t.id != template_id_) continue;
    // A caption set before the dialog opens is kept in place of the template's.
    if (caption.empty() && t.caption) caption = t.caption;
    for (int k = 0; k < t.control_count; ++k) {
      // Controls set up earlier are reused, but their kind and text are overwritten, so text set
      // before DoModal is lost for ids in the template.
      Control& c = item(t.controls[k].id);
      c.kind = t.controls[k].kind;
      c.text = t.controls[k].text ? t.controls[k].text : u"";
    }
  }
}

bool Dialog::OnInitDialog() { return true; }

int Dialog::DoModal() {
  // Clearing the last run's result lets one object be shown again.
  ended_ = false;
  end_code_ = IDCANCEL;
  CreateFromTemplate();
  OnInitDialog();
  // A dialog that ends itself in OnInitDialog takes no script; it stays queued for the next
  // dialog.
  if (!ended_ && !g_scripts.empty()) {
    // The script leaves the queue before it runs, so a dialog opened from within it gets the next
    // script and not this one again.
    UserScript script = std::move(g_scripts.front());
    g_scripts.pop_front();
    script(*this);
  }
  // With no script, or one that leaves the dialog open, the user is taken to cancel. An OnCancel
  // that does not end the dialog is overruled on the next line, so DoModal returns.
  if (!ended_) OnCancel();
  if (!ended_) EndDialog(IDCANCEL);
  OnDestroy();
  return end_code_;
}

PropertySheet::PropertySheet(std::u16string c, void* p, int first_page)
    : Dialog(0), parent(p), active_(first_page) {
  caption = std::move(c);
}

void PropertySheet::AddPage(PropertyPage* page) {
  // The back pointer is how a page ends its sheet. The sheet keeps a plain pointer to the page,
  // which must still exist when the sheet is shown.
  page->sheet_ = this;
  pages_.push_back(page);
}

bool PropertySheet::SetActivePage(int n) {
  if (n < 0 || n >= page_count() || ended()) return false;
  // Set before the handlers run, so that they already find the new page active.
  active_ = n;
  PropertyPage* p = pages_[n];
  if (!p->created) {
    // Marked first, so a handler that activates this page again does not build it twice.
    p->created = true;
    p->CreateFromTemplate();
    p->OnInitDialog();
    // OnInitDialog may have closed the sheet; OnSetActive is then skipped, though active_ has
    // already moved.
    if (ended()) return false;
  }
  p->OnSetActive();
  return true;
}

bool PropertySheet::OnInitDialog() {
  // The standard buttons of a sheet, in the places the class library gives them.
  auto button = [this](int id, const char16_t* text, Rect rect) {
    Control& c = item(id);
    c.kind = ControlKind::Button;
    c.text = text;
    c.rect = rect;
    c.font = 1;
  };
  button(IDOK, u"OK", {236, 370, 311, 393});
  button(IDCANCEL, u"Cancel", {317, 370, 392, 393});
  button(IDHELP, u"Help", {398, 370, 473, 393});
  if (!(flags & PSH_NOAPPLYNOW)) button(ID_APPLY_NOW, u"Apply", {479, 370, 554, 393});
  // A first page beyond the end falls back to page 0: 5 in a sheet of three pages opens the first.
  if (!pages_.empty()) SetActivePage(active_ < page_count() ? active_ : 0);
  return true;
}

int PropertySheet::DoModal() {
  // Makes the pages build again on each run. It has to come first, because Dialog::DoModal
  // activates the first page through OnInitDialog.
  for (PropertyPage* p : pages_) p->created = false;
  return Dialog::DoModal();
}

// ---- the scripted user ---------------------------------------------------------------------

void push_user_script(UserScript script) { g_scripts.push_back(std::move(script)); }
void clear_user_scripts() { g_scripts.clear(); }
std::size_t pending_user_scripts() { return g_scripts.size(); }

namespace user {
namespace {
// A page counts as closed once its sheet has ended, even if it was not ended itself.
bool open(const Dialog& d) { return !d.ended() && !(d.sheet() && d.sheet()->ended()); }
}  // namespace

void click(Dialog& d, int id) {
  if (!open(d)) return;
  Control& c = d.item(id);
  if (!c.enabled || !c.visible) return;
  d.SetFocusTo(id);
  // A command handler that answers true has dealt with the click, and OnOK or OnCancel is not
  // called.
  if (!d.OnCommand(id, BN_CLICKED)) {
    if (id == IDOK) d.OnOK();
    if (id == IDCANCEL) d.OnCancel();
  }
}

void choose(Dialog& d, int id, int line) {
  if (!open(d)) return;
  Control& c = d.item(id);
  // The enabled test comes first, so a disabled list keeps its selection. A line out of range
  // clears it and sends no notification.
  if (!c.enabled || c.SetCurSel(line) == CB_ERR) return;
  d.OnCommand(id, CBN_SELCHANGE);
}

void choose_tree(Dialog& d, int id, int index) {
  if (!open(d)) return;
  Control& c = d.item(id);
  if (index < 0 || index >= static_cast<int>(c.tree.size())) return;
  // One item at a time is selected, so the old mark goes before the new one is set.
  for (TreeItem& t : c.tree) t.selected = false;
  c.tree[index].selected = true;
  c.caret = index;
  d.OnCommand(id, TVN_SELCHANGED);
}

void slide(Dialog& d, int id, int position) {
  if (!open(d)) return;
  Control& c = d.item(id);
  if (!c.enabled) return;
  // Clamped as a real slider would be: in a range of 0 to 10, 15 becomes 10 and -3 becomes 0.
  c.position = std::max(c.range_min, std::min(c.range_max, position));
  d.OnHScroll(id);
}

void escape(Dialog& d) {
  if (!open(d)) return;
  // The hidden standard Cancel button answers Esc and the close box.
  if (d.sheet() && d.sheet() != &d) {
    // The sheet ends directly; neither the page's OnCancel nor the sheet's is called.
    d.sheet()->EndDialog(IDCANCEL);
    return;
  }
  d.OnCancel();
}

void key(PropertySheet& sheet, int vk, bool alt) {
  if (sheet.ended()) return;
  // Key states are set before the message goes out, so a handler that calls GetKeyboardState sees
  // the keys held.
  set_key_down(VK_MENU, alt);
  set_key_down(vk, true);
  const int message = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
  PropertyPage* page = sheet.active_page();
  // The active page gets the key first; the sheet gets it if there is no page or the page does not
  // take it.
  if (!(page && page->PreTranslateMessage(message, vk))) sheet.PreTranslateMessage(message, vk);
  set_key_down(vk, false);
  set_key_down(VK_MENU, false);
}

void tick(Dialog& d, int timer) {
  // A timer the dialog does not have is ignored, so a script cannot fire one that was not started.
  if (!open(d) || !d.timers().count(timer)) return;
  d.OnTimer(timer);
}
}  // namespace user

// ---- keyboard ------------------------------------------------------------------------------

void GetKeyboardState(uint8_t state[256]) { std::memcpy(state, g_keys, sizeof g_keys); }
void set_key_down(int vk, bool down) {
  if (vk >= 0 && vk < 256) g_keys[vk] = down ? 0x80 : 0;
}
void clear_keyboard() { std::memset(g_keys, 0, sizeof g_keys); }

// ---- libraries -----------------------------------------------------------------------------

HINSTANCE LoadLibraryW(const char16_t* path) {
  if (!path) return nullptr;
  // RTLD_NOW makes a library with unresolved functions fail here and not at a later call;
  // RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
  return ::dlopen(utf16_to_utf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The null test matters: dlsym may take a null handle as a search through the whole program and
// find a function of the same name elsewhere.
void* GetProcAddress(HINSTANCE module, const char* name) { return module ? ::dlsym(module, name) : nullptr; }

bool FreeLibrary(HINSTANCE module) { return module && ::dlclose(module) == 0; }

std::u16string main_program_file_name() {
  if (g_main_program) return utf8_to_utf16(g_main_program->string());
  std::error_code ec;
  // The error code form does not throw on a failed read; the answer is then empty.
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::u16string() : utf8_to_utf16(p.string());
}

void set_main_program_file_name(std::optional<std::filesystem::path> name) {
  g_main_program = std::move(name);
}

void set_module_resources(HINSTANCE module, const ResourceTable* table) {
  if (!module) return;
  // A null table unregisters the module, after which table_of looks for the exported symbol again.
  if (table)
    module_resources()[module] = table;
  else
    module_resources().erase(module);
}

void set_resource_module(HINSTANCE module) { g_resource_module = module; }
HINSTANCE resource_module() { return g_resource_module; }

std::u16string load_string(HINSTANCE module, int id) {
  const ResourceTable* table = table_of(module);
  if (!table) return {};
  // Entries without text are passed over. A missing string gives an empty result, the same as one
  // that is present but empty.
  for (int i = 0; i < table->string_count; ++i)
    if (table->strings[i].id == id && table->strings[i].text) return table->strings[i].text;
  return {};
}

int LoadStringW(HINSTANCE module, int id, char16_t* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::u16string s = load_string(module, id);
  // One unit is kept for the terminator: "Cancel" into a buffer of 5 gives "Canc" and answers 4.
  // The test for size <= 0 above keeps the subtraction from wrapping.
  const std::size_t n = std::min<std::size_t>(s.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(buffer, s.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return static_cast<int>(n);
}

// ---- help ----------------------------------------------------------------------------------

void DoHtmlHelp(const std::u16string& file, const std::u16string& topic, int) {
  // Help is recorded, not shown. The flag tells the two kinds apart, and this kind has no window;
  // the last argument is dropped in both.
  g_help_calls.push_back({true, file, topic, nullptr});
}
void DoHelp(const void* window, const std::u16string& file, const std::u16string& topic, int) {
  g_help_calls.push_back({false, file, topic, window});
}
const std::vector<HelpCall>& help_calls() { return g_help_calls; }
void clear_help_calls() { g_help_calls.clear(); }

}  // namespace win
