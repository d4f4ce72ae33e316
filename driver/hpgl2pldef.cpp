// The driver's plotter definition: construction and the services it answers the host.
#include "hpgl2pldef.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "driverdir.h"
#include "hpgl2.h"  // palette_assign_entry
#include "hpgl2msg.h"
#include "hpgl2plfactory.h"
#include "ht_pm.h"
#include "resource.h"
#include "vorn3.h"
#include "win.h"
#include "ztx_build.h"

namespace {

constexpr const char* kRevision = "$Workfile: hpgl2pldef $ $Revision: 45 $";
constexpr const char* kInitMetaCaps = "HT_HPGL2_Plotter_Definition::initMetaCaps";
constexpr const char16_t kDriverVersion[] = u"2.10";

// Set once the media-file warning has been shown; cleared whenever the file is found.
bool MediaFileWarningShown = false;

// Being noreturn, it lets callers use a pointer right after its null check without another branch.
[[noreturn]] void fail(int number, const std::string& function, const char* expression) {
  throw HT_Error(GetResourceDllHandle(), number, function, expression, kRevision);
}
// Variant for places that report the source file in the function position of the error instead of
// a function name.
[[noreturn]] void fail_here(int number, const char* expression) {
  fail(number, source_file_text("hpgl2pldef", __FILE__), expression);
}

// Memory of the host allocator, freed on every path.
struct Host_Free {
  // Pairs with HT_Allocate. A unique_ptr does not call its deleter for null, so a failed
  // allocation can simply be tested and dropped.
  void operator()(void* p) const { HT_Free(p); }
};
template <class T>
using Host_Buffer = std::unique_ptr<T[], Host_Free>;

// The driver's version resource: one translation, the build's language with Unicode (1200).
const bool kVersionResource = [] {
  // The address of this static lies inside the driver's own module, which is how module_of finds
  // that module rather than the host's.
  static const int anchor = 0;
  // The code page goes in the high half and the language in the low half: 1200 is 0x4B0, so
  // language 0x409 gives 0x04B00409.
  win::set_module_translations(win::module_of(&anchor),
                               std::vector<uint32_t>{1200u << 16 | ztx::build().language_id});
  // The value itself carries nothing; the constant exists so that the registration runs during
  // static initialisation.
  return true;
}();

// The header's text fields have fixed sizes and may fill them without a terminator, so the length
// is searched for only within the field.
std::string bounded(const char* text, std::size_t size) { return std::string(text, ::strnlen(text, size)); }

// " - VORN DB Version <version> <text8> (<text3>)", the last part only when the header has it.
std::string database_banner(const Vorn_Header_Info& header) {
  const std::string version = bounded(header.database_version, sizeof header.database_version);
  const std::string text8 = bounded(header.text8, sizeof header.text8);
  const std::string text3 = bounded(header.text3, sizeof header.text3);
  // Holds 63 characters and the terminator; snprintf cuts a longer banner there instead of writing
  // past the end.
  char banner[64];
  if (!text3.empty())
    std::snprintf(banner, sizeof banner, " - VORN DB Version %s %s (%s)", version.c_str(), text8.c_str(),
                  text3.c_str());
  else
    std::snprintf(banner, sizeof banner, " - VORN DB Version %s %s", version.c_str(), text8.c_str());
  return banner;
}

void show_media_warning() {
  std::u16string text = not_installed_text(kModelNameTable[0]);
  win::MessageBoxW(nullptr, text.c_str(), ztx::build().warning_caption, win::MB_ICONERROR);
  MediaFileWarningShown = true;
}

// The media database's banner for the version text; warns when the file is missing or is not
// of format 3.0.
std::string media_database_banner() {
  // Gives an empty banner when the driver directory or the file is not found, and also when the
  // file is there but cannot be loaded. A file that loads with another format version still gives
  // its banner, together with the warning.
  std::string narrow;
  std::u16string wide;
  if (!find_driver_directory(narrow, wide)) {
    if (!MediaFileWarningShown) show_media_warning();
    return {};
  }
  wide += kMediaInfoFileTable[0];
  // Opened by the file system's own form of the path, as the device opens it: a code-page copy
  // cannot name a folder outside that code page.
  const std::string path = media_file_system_path(wide);
  std::error_code ec;
  // The error_code overload reports trouble through ec instead of throwing, so a path that cannot
  // be examined counts as a missing file.
  if (!std::filesystem::exists(std::filesystem::path(path), ec)) {
    if (!MediaFileWarningShown) show_media_warning();
    return {};
  }
  std::string banner;
  Vorn_Header_Info header{};
  bool loaded = false;
  // The first call, with no buffer, asks for the size; the second fills an image of that size, and
  // the header is read only if that succeeded. The calloc memory is released by free when the
  // block ends.
  if (uint32_t size = vorn3Load(path.c_str(), nullptr, 0)) {
    std::unique_ptr<void, decltype(&std::free)> image(std::calloc(size, 1), &std::free);
    if (image && vorn3Load(path.c_str(), static_cast<Vorn_Image*>(image.get()), size) &&
        vorn3GetHeaderInfo(static_cast<const Vorn_Image*>(image.get()), &header)) {
      loaded = true;
      banner = database_banner(header);
    }
  }
  // Cleared before the format test, so a file that is present but unsuitable warns on each call,
  // whereas a missing file warns once until the flag is reset.
  MediaFileWarningShown = false;
  if (!loaded || bounded(header.format_version, sizeof header.format_version) != "3.0") show_media_warning();
  return banner;
}

// A property of the resource file as wide text; the buffer holds size / 2 characters and a
// terminator whatever the property manager writes.
Host_Buffer<char16_t> read_property(PM_Object& pm, const std::u16string& path) {
  // A negative size counts as 0 and gives an empty string. An odd size is rounded down: 7 bytes
  // make 3 characters, so 4 are allocated, GetProperty is offered 6 bytes and the last character
  // stays the terminator.
  const HT_String name(path);
  int size = pm.getPropertySize(name, -1);
  if (size < 0) size = 0;
  const std::size_t chars = static_cast<std::size_t>(size) / 2;
  Host_Buffer<char16_t> buffer(static_cast<char16_t*>(HT_Allocate((chars + 1) * sizeof(char16_t))));
  if (!buffer) fail(kMsgDriverInit, kInitMetaCaps, "descriptor");
  std::memset(buffer.get(), 0, (chars + 1) * sizeof(char16_t));
  pm.GetProperty(name, buffer.get(), static_cast<int>(chars * sizeof(char16_t)), -1);
  buffer[chars] = 0;
  return buffer;
}

}  // namespace

// Lets code outside this file rearm the missing-file warning, since the flag is local to it.
void reset_media_file_warning() { MediaFileWarningShown = false; }

// Leaves path empty when it returns false; a module that cannot be found or a failed allocation
// throws instead.
bool getDriverPathName(std::u16string& path) {
  path.clear();
  static const int anchor = 0;
  win::HMODULE module = win::module_of(&anchor);
  if (!module) fail_here(kMsgMemoryAllocation, "procmodule");
  // Grow the buffer while the name fills it; a name longer than any Windows path is refused.
  constexpr uint32_t kLimit = 1u << 16;
  uint32_t size = 64;
  // GetModuleFileNameW answers the full buffer size when it had to cut the name. A 100-character
  // path therefore answers 64 on the first pass, then 100 with 128 characters, and 101 < 128
  // accepts it. Each pass frees its buffer before the next is made.
  for (;;) {
    Host_Buffer<char16_t> buffer(static_cast<char16_t*>(HT_Allocate(size * sizeof(char16_t))));
    if (!buffer) fail_here(kMsgMemoryAllocation, "buffer");
    uint32_t answer = win::GetModuleFileNameW(module, buffer.get(), size);
    if (answer == 0) return false;
    if (answer + 1 < size) {
      path.assign(buffer.get(), answer);
      return true;
    }
    // The buffer of 65536 characters has been tried by the time this is true, so the doubling ends
    // there.
    if (size >= kLimit) return false;
    size *= 2;
  }
}

// Writes the translations of the module's version resource as hexadecimal numbers separated by
// commas. The text is appended, so the caller passes an empty string, and nothing is added on the
// paths that return false.
bool getDriverLocale(const std::u16string& module_path, std::u16string& locale) {
  const uint32_t size = win::GetFileVersionInfoSizeW(module_path.c_str());
  if (size == 0) return false;
  Host_Buffer<uint8_t> block(static_cast<uint8_t*>(HT_Allocate(size)));
  if (!block || !win::GetFileVersionInfoW(module_path.c_str(), size, block.get())) return false;
  const void* value = nullptr;
  uint32_t length = 0;
  if (!win::VerQueryValueW(block.get(), u"\\VarFileInfo\\Translation", &value, &length)) return false;
  // VerQueryValueW answers with a pointer into the block, so block must outlive the loop. In the
  // test that follows, length > size comes before size - length, which keeps the unsigned
  // subtraction from wrapping.
  const uint8_t* entries = static_cast<const uint8_t*>(value);
  // The entries must lie inside the block the call filled.
  if (entries < block.get() || length > size ||
      static_cast<std::size_t>(entries - block.get()) > size - length)
    return false;
  // Stops before an incomplete last entry: a length of 10 gives two entries and ignores the
  // remaining 2 bytes.
  for (uint32_t i = 0; i + 4 <= length; i += 4) {
    // Put together byte by byte, lowest first, so neither alignment nor the machine's byte order
    // matters. The bytes 09 04 B0 04 become 0x04B00409 and are written as 4B00409, without the
    // leading zero.
    const uint32_t entry = uint32_t{entries[i]} | uint32_t{entries[i + 1]} << 8 |
                           uint32_t{entries[i + 2]} << 16 | uint32_t{entries[i + 3]} << 24;
    // The longest text is a comma, eight digits and the terminator, 10 characters in all.
    char text[16];
    std::snprintf(text, sizeof text, i == 0 ? "%X" : ",%X", entry);
    for (const char* p = text; *p; ++p) locale.push_back(static_cast<char16_t>(*p));
  }
  return true;
}

// The factory must come first, because the four steps after it make their objects through it. A
// failure in any step leaves the constructor as an exception.
HT_HPGL2_Plotter_Definition::HT_HPGL2_Plotter_Definition(HT_Smart_Pointer<HT_Error_Handler> handler)
    : HT_Std_Plotter_Definition(std::move(handler)) {
  m_cf = new HT_HPGL2_Plotter_Class_Factory;
  if (!m_cf) fail_here(kMsgMemoryAllocation, "m_cf");
  initMetaCaps();
  initPlotterCaps();
  initPlotterConfig();
  initShoebox();
}

HT_HPGL2_Plotter_Definition::~HT_HPGL2_Plotter_Definition() = default;

// The pointer is borrowed: m_cf keeps the ownership, so callers must not release it.
HT_Std_Plotter_Class_Factory* HT_HPGL2_Plotter_Definition::factory() const {
  return static_cast<HT_Std_Plotter_Class_Factory*>(m_cf.get());
}

// Collects the driver's identity from the media database, the module path, the version resource
// and the driver resource file. The three objects are filled as locals and attached to the
// definition in the last lines, so a throw on the way leaves no half-filled capabilities behind.
void HT_HPGL2_Plotter_Definition::initMetaCaps() {
  HT_Smart_Pointer<HT_Meta_Capabilities> meta = factory()->HD_Create_Meta_Capabilities();
  HT_Smart_Pointer<HT_Model> model = factory()->HD_Create_Model();
  HT_Smart_Pointer<HT_Family> family = factory()->HD_Create_Family();
  if (!meta || !model || !family) fail(kMsgMemoryAllocation, kInitMetaCaps, "pmeta_pmodel_pfamily");

  // A missing media database does not stop construction: the banner is then empty and the version
  // stays at 2.10.
  const std::string banner = media_database_banner();
  std::u16string version = kDriverVersion;
  version += *win::code_page_to_wide(banner, 1252);
  meta->set_version(HT_String(version));
  meta->set_number_16(0);

  // Needed before the locale and the resource file, which are both looked up from this path.
  std::u16string path;
  if (!getDriverPathName(path) || path.empty()) fail(kMsgDriverInit, kInitMetaCaps, "driverPathName");
  meta->set_driver_path(HT_String(path));

  m_validator.note(HT_String());
  meta->set_tag_line(HT_String(ztx::build().tag_line));

  family->set_number_3(0);
  model->set_number(28, 0);
  model->set_number(27, 0);
  for (int operation : {21, 22, 25, 23, 24, 26}) model->set_text(operation, HT_String());

  // Zeroed first, so fields the call does not write read as 0. Platform 2 with version 6.1 becomes
  // the text 2,6,1.
  win::OSVERSIONINFOW os{};
  win::GetVersionExW(&os);
  char platform[48];
  std::snprintf(platform, sizeof platform, "%d,%d,%d", static_cast<int>(os.platform_id),
                static_cast<int>(os.major), static_cast<int>(os.minor));
  model->set_text(29, HT_String(platform));

  std::u16string locale;
  if (!getDriverLocale(path, locale)) fail(kMsgDriverInit, kInitMetaCaps, "driverlocale");
  model->set_text(30, HT_String(locale));

  model->set_number(3, 0);
  // Adds the pairs (5,3), (5,4), (5,7) and (5,8).
  for (int second : {3, 4, 7, 8}) model->add_number_pair(5, second);

  // The host's driver resource file lies beside the driver, under its name.
  std::filesystem::path drc = std::filesystem::path(win::utf16_to_utf8(path)).replace_extension(".DRC");
  // Opened only to find out whether the file can be read, so that its absence is reported under
  // its own label before the property manager tries to load it.
  if (std::FILE* f = std::fopen(drc.c_str(), "r"))
    std::fclose(f);
  else
    fail(kMsgDriverInit, kInitMetaCaps, "DRC File");

  PM_Object pm(get_error_handler());
  try {
    pm.load(HT_String(drc.u16string()), PM_FILE_DRC, HT_String(u"\\"));
  } catch (HT_Exception& e) {
    e.add_trace(kInitMetaCaps);  // kept to the trace's 32 entries
    throw;
  }
  // The raw iterator goes into a unique_ptr at once, so the throws below release it.
  std::unique_ptr<PM_Iterator> iterator(pm.newIterator(HT_String(u"\\DPIA_directory"), 1));
  if (!iterator) fail_here(kMsgMemoryAllocation, "pIter");
  HT_String node;
  int type = 0;
  // Only the first node under the directory is used. It has to be a named node that is not a
  // property, since its name becomes part of the paths below.
  if (!iterator->nextNode(node, type) || node.empty() || type == PM_NODE_PROPERTY)
    fail(kMsgDriverInit, kInitMetaCaps, "node_name");

  const std::u16string folder = u"\\DPIA_directory\\" + node.text() + u"\\";
  Host_Buffer<char16_t> descriptor = read_property(pm, folder + u"descriptor");
  Host_Buffer<char16_t> info = read_property(pm, folder + u"info");
  HT_String descriptor_first, descriptor_second, info_first, info_second;
  // Both properties are compound strings and must split in two. The first halves go to the family
  // and the second halves to the model.
  if (!extract_compound_str_ex(descriptor.get(), descriptor_first, descriptor_second) ||
      !extract_compound_str_ex(info.get(), info_first, info_second))
    fail(kMsgDriverInit, kInitMetaCaps, "descriptor");

  family->set_text_5(descriptor_first);
  model->set_text(19, descriptor_second);
  family->set_text_6(info_first);
  model->set_text(20, info_second);

  meta->set_family(family.get());
  meta->set_model(model.get());
  set_meta_capabilities(meta.get());
}

void HT_HPGL2_Plotter_Definition::initPlotterCaps() {
  if (!m_cf) fail_here(kMsgMemoryAllocation, "pCF");
  HT_Smart_Pointer<HT_Plotter_Capabilities> caps = factory()->HD_Create_Plotter_Capabilities(
      ztx::kEmptyHostText, ztx::kEmptyHostText, ztx::kEmptyHostText);
  if (!caps) fail_here(kMsgMemoryAllocation, "plotter_caps");
  set_plotter_capabilities(caps.get());
}

// The configuration gets its three custom items before it is attached, so a failed allocation
// leaves the definition without a partly filled one.
void HT_HPGL2_Plotter_Definition::initPlotterConfig() {
  if (!m_cf) fail_here(kMsgMemoryAllocation, "pCF");
  HT_Smart_Pointer<HT_Plotter_Configuration> config = factory()->HD_Create_Plotter_Configuration(
      ztx::kEmptyHostText, ztx::kEmptyHostText, ztx::kEmptyHostText);
  if (!config) fail_here(kMsgMemoryAllocation, "plotter_config");

  // One row per custom item: its name, a function that makes a data object of the right type, and
  // the label reported if that fails.
  struct Item {
    const char16_t* name;
    HT_Custom_Data* (*make)();
    const char* expression;
  };
  static const Item kItems[] = {
      {u"Merge_Control", []() -> HT_Custom_Data* { return new HT_Std_Boolean_Custom_Data; },
       "pBooleanCustom"},
      {u"Print_Quality", []() -> HT_Custom_Data* { return new HT_Std_Long_Custom_Data; }, "pLongCustom"},
      {u"Gamma_Correction", []() -> HT_Custom_Data* { return new HT_Std_Double_Custom_Data; },
       "pDoubleCustom"},
  };
  // The data object is made and checked before the item that will carry it; both are held by smart
  // pointers, so a throw between them leaks nothing.
  for (const Item& entry : kItems) {
    HT_Smart_Pointer<HT_Custom_Data> data = entry.make();
    if (!data) fail_here(kMsgMemoryAllocation, entry.expression);
    HT_Smart_Pointer<HT_Std_Custom_Config_Item> item = new HT_Std_Custom_Config_Item;
    if (!item) fail_here(kMsgMemoryAllocation, "pCustomCfgItem");
    item->set_name(HT_String(entry.name));
    item->set_data(data.get());
    item->set_value_9(0);
    item->set_value_10(0);
    config->get_custom_configuration()->add(item.get());
  }
  set_plotter_configuration(config.get());
}

// Built from the inside out: the AutoCAD part is completed, put into the shoebox, and the shoebox
// is then given to the definition.
void HT_HPGL2_Plotter_Definition::initShoebox() {
  HT_Smart_Pointer<HT_AutoCAD_Shoebox> autocad = factory()->HD_Create_AutoCAD_Shoebox();
  // Left unchecked by older builds, which then crash; a definition without a shoebox is refused.
  if (!autocad) fail_here(kMsgMemoryAllocation, "pAutoCADShoebox");
  autocad->set_folder(HT_String(u"c:\\"));
  HT_Smart_Pointer<HT_Shoebox> shoebox = factory()->HD_Create_Shoebox();
  if (!shoebox) fail_here(kMsgMemoryAllocation, "pShoebox");
  shoebox->set_autocad_shoebox(autocad.get());
  set_shoebox(shoebox.get());
}

// ---- services ------------------------------------------------------------------------------

bool HT_HPGL2_Plotter_Definition::Custom_Config_UI_Available() { return true; }

bool HT_HPGL2_Plotter_Definition::Longplot_UI_Available() { return true; }

bool HT_HPGL2_Plotter_Definition::CustomConfigure(void* window) {
  // The sheet writes the settings back into this definition when it closes with OK.
  return run_custom_properties_sheet(*this, window) == win::IDOK;
}

bool HT_HPGL2_Plotter_Definition::get_driver_hints_helpfile(HT_String& file, HT_String& topic) {
  file = HT_String(ztx::build().hints_help_file);
  topic = HT_String(u"SHT000100");
  return true;
}

// Fills the caller's palette with the device's pure inks: cyan, magenta, yellow and black in
// entries 0 to 3 for a colour device, or black in entry 0 alone otherwise. Returns false, with the
// palette untouched, when the palette or the colour capabilities are absent.
bool HT_HPGL2_Plotter_Definition::get_true_device_colors(HT_Smart_Pointer<HT_Palette> palette) const {
  if (!palette) return false;
  HT_Plotter_Capabilities* caps = get_plotter_capabilities();
  HT_Res_Color_Mem_Capabilities* rcm = caps ? caps->get_res_color_mem_capabilities() : nullptr;
  if (!rcm) return false;

  // A colour device has an entry of a kind other than 3 with colours.
  bool colour = false;
  // An empty list, or one where no entry qualifies, leaves the device monochrome. One qualifying
  // entry settles it, so the search stops there.
  if (rcm->entry_count(0) > 0) {
    for (const auto& entry : rcm->entry_list()) {
      if (!entry || entry->color_kind() == 3) continue;
      if (entry->color_count() > 0) {
        colour = true;
        break;
      }
    }
  }
  // The components run blue, green, red, then a fourth value of 255: cyan has 0 in the third place
  // and yellow has 0 in the first.
  constexpr HT_RGB32 kCyan{255, 255, 0, 255}, kMagenta{255, 0, 255, 255}, kYellow{0, 255, 255, 255},
      kBlack{0, 0, 0, 255};
  // Entry 0 is recoloured in place when the palette has it and skipped otherwise; the return value
  // is true either way.
  HT_Palette_Entry* first = palette->entry_helper(0);
  if (first) first->set_color(colour ? kCyan : kBlack);
  if (colour) {
    palette_assign_entry(palette.get(), 1, kMagenta);
    palette_assign_entry(palette.get(), 2, kYellow);
    palette_assign_entry(palette.get(), 3, kBlack);
  }
  return true;
}
