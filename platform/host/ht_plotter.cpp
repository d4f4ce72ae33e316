// Host plotter-configuration stand-in.
#include "ht_plotter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

// Keeps the parts that describe a plotter and its settings, makes them through a factory, and
// takes the plotted bytes into a file, a descriptor or memory. The capability and configuration
// owners start with default parts, and their part setters report their own name to a process-wide
// hook before storing the new part. Cloning an owner copies some parts and shares others by
// pointer, which decides whether a later change to a part shows in both. The family, model and
// meta setters append numbered lines to a call log. The plotter IO comes from a maker that must be
// installed first.
HT_Smart_Pointer<HT_Custom_Item> HT_Custom_Items::lookup(const HT_String& key) const {
  // The key is noted before the search, so keys that have no item are recorded as well.
  m_looked_up->insert(key.text());
  auto it = m_items.find(key.text());
  return it == m_items.end() ? HT_Smart_Pointer<HT_Custom_Item>() : it->second;
}

void HT_Custom_Items::add(HT_Custom_Item* item) {
  // An item of the same name is replaced, and a null item is ignored.
  if (item) m_items[item->name().text()] = item;
}

void HT_Custom_Items::set_long(const HT_String& key, int32_t value) {
  // A new item takes the place of the old one instead of changing its value, so whoever still
  // holds the old item keeps seeing the old value. The kind of data may change this way too, for
  // example from a long to a bool.
  add(new HT_Custom_Item(key, new HT_Std_Long_Custom_Data(value)));
}
void HT_Custom_Items::set_bool(const HT_String& key, bool value) {
  add(new HT_Custom_Item(key, new HT_Std_Bool_Custom_Data(value)));
}
void HT_Custom_Items::set_double(const HT_String& key, double value) {
  add(new HT_Custom_Item(key, new HT_Std_Double_Custom_Data(value)));
}

HT_Custom_Items* HT_Custom_Items::clone() const {
  auto* copy = new HT_Custom_Items;
  if (!copy) return nullptr;
  // The pointer is copied, not the set: keys looked up in the clone are recorded together with
  // those of the original.
  copy->m_looked_up = m_looked_up;
  // Items are rebuilt with cloned data, so the two collections do not share item objects. An item
  // without data stays without.
  for (const auto& [key, item] : m_items)
    copy->add(new HT_Custom_Item(item->name(), item->data() ? item->data()->clone() : nullptr));
  return copy;
}

namespace {
// Guards g_setter_hook, which is process-wide and may be replaced while another thread calls a
// setter.
std::mutex g_hook_mutex;
std::function<void(const char*)> g_setter_hook;

std::string text_of(const HT_String& text) { return text.utf8(); }
}  // namespace

// An empty function switches the reporting off.
void HT_Set_Part_Setter_Hook(std::function<void(const char* setter)> hook) {
  std::lock_guard lock(g_hook_mutex);
  g_setter_hook = std::move(hook);
}

void HT_Part_Setter_Called(const char* setter) {
  std::function<void(const char*)> hook;
  {
    // The hook is copied under the lock and called after it is released, so a hook may itself call
    // a part setter or install another hook without deadlocking on the mutex. A call already under
    // way can therefore still run the previous hook.
    std::lock_guard lock(g_hook_mutex);
    hook = g_setter_hook;
  }
  if (hook) hook(setter);
}

// All eight parts start as default objects. clone() uses the No_Parts constructor instead and
// assigns the eight itself.
HT_Plotter_Capabilities::HT_Plotter_Capabilities()
    : m_custom(new HT_Custom_Items),
      m_pens(new HT_Phys_Pen_Capabilities),
      m_rcm(new HT_Res_Color_Mem_Capabilities),
      m_media(new HT_Media_Capabilities),
      m_io(new HT_Plotter_IO_Capabilities),
      m_raster(new HT_Raster_Capabilities),
      m_linetype(new HT_Linetype_Capabilities),
      m_init_term(new HT_InitTerm_Capabilities) {}

void HT_Plotter_Capabilities::set_media_capabilities(HT_Media_Capabilities* p) {
  // The hook runs before the assignment in all these setters, so a hook that inspects the object
  // still finds the old part.
  HT_Part_Setter_Called("set_media_capabilities");
  m_media = p;
}
void HT_Plotter_Capabilities::set_io_capabilities(HT_Plotter_IO_Capabilities* p) {
  HT_Part_Setter_Called("set_io_capabilities");
  m_io = p;
}
void HT_Plotter_Capabilities::set_phys_pen_capabilities(HT_Phys_Pen_Capabilities* p) {
  HT_Part_Setter_Called("set_phys_pen_capabilities");
  m_pens = p;
}
void HT_Plotter_Capabilities::set_raster_capabilities(HT_Raster_Capabilities* p) {
  HT_Part_Setter_Called("set_raster_capabilities");
  m_raster = p;
}
void HT_Plotter_Capabilities::set_linetype_capabilities(HT_Linetype_Capabilities* p) {
  HT_Part_Setter_Called("set_linetype_capabilities");
  m_linetype = p;
}
void HT_Plotter_Capabilities::set_res_color_mem_capabilities(HT_Res_Color_Mem_Capabilities* p) {
  HT_Part_Setter_Called("set_res_color_mem_capabilities");
  m_rcm = p;
}
void HT_Plotter_Capabilities::set_init_term_capabilities(HT_InitTerm_Capabilities* p) {
  HT_Part_Setter_Called("set_init_term_capabilities");
  m_init_term = p;
}
void HT_Plotter_Capabilities::set_custom_capabilities(HT_Custom_Items* p) {
  HT_Part_Setter_Called("set_custom_capabilities");
  m_custom = p;
}

HT_Plotter_Capabilities* HT_Plotter_Capabilities::clone() const {
  auto* copy = new HT_Plotter_Capabilities(No_Parts{});
  if (!copy) return nullptr;
  // Custom items need their own clone(), as it rebuilds the items one by one; the pens and media
  // go through their copy constructors. A part that was set to null stays null in the copy.
  copy->m_custom = m_custom ? m_custom->clone() : nullptr;
  copy->m_pens = m_pens ? new HT_Phys_Pen_Capabilities(*m_pens) : nullptr;
  copy->m_rcm = m_rcm;  // holds nothing the device changes
  copy->m_media = m_media ? new HT_Media_Capabilities(*m_media) : nullptr;
  // This part and the three after it are shared: a change made inside one of them shows in both
  // objects, while a setter call on the copy replaces only the copy's pointer.
  copy->m_io = m_io;
  copy->m_raster = m_raster;
  copy->m_linetype = m_linetype;
  copy->m_init_term = m_init_term;
  return copy;
}

// The leading number names the operation and the rest is its argument: set_number_3(7) logs "3:
// 7". The value is kept nowhere else here.
void HT_Family::set_number_3(int value) { calls.push_back("3: " + std::to_string(value)); }
void HT_Family::set_text_5(const HT_String& text) { calls.push_back("5: " + text_of(text)); }
void HT_Family::set_text_6(const HT_String& text) { calls.push_back("6: " + text_of(text)); }

// Here the caller chooses the operation number, so set_number(4, 20) logs "4: 20".
void HT_Model::set_number(int operation, int value) {
  calls.push_back(std::to_string(operation) + ": " + std::to_string(value));
}
void HT_Model::set_text(int operation, const HT_String& text) {
  calls.push_back(std::to_string(operation) + ": " + text_of(text));
}
// Both numbers share one line under operation 5: the pair 2 and 9 becomes "5: 2,9".
void HT_Model::add_number_pair(int first, int second) {
  calls.push_back("5: " + std::to_string(first) + "," + std::to_string(second));
}

void HT_Meta_Capabilities::set_driver_path(const HT_String& path) {
  // The path, version and tag line are stored as well as logged; the log holds their UTF-8 text.
  m_path = path;
  calls.push_back("10: " + text_of(path));
}
void HT_Meta_Capabilities::set_version(const HT_String& version) {
  m_version = version;
  calls.push_back("11: " + text_of(version));
}
void HT_Meta_Capabilities::set_tag_line(const HT_String& text) {
  m_tag_line = text;
  calls.push_back("12: " + text_of(text));
}
void HT_Meta_Capabilities::set_family(HT_Family* family) {
  m_family = family;
  // The log tells only that a family was set, not which one; calls on the family go to that
  // object's own log. The model is handled alike.
  calls.push_back("14: family");
}
void HT_Meta_Capabilities::set_model(HT_Model* model) {
  m_model = model;
  calls.push_back("15: model");
}
void HT_Meta_Capabilities::set_number_16(int value) { calls.push_back("16: " + std::to_string(value)); }

HT_Media_Configuration::HT_Media_Configuration() : m_flag(new HT_Media_Flag_Holder(true)) {}

// Relies on the copy constructor alone: unlike the colour memory configuration below, no part is
// copied separately here.
HT_Media_Configuration* HT_Media_Configuration::clone() const { return new HT_Media_Configuration(*this); }

HT_Res_Color_Mem_Configuration::HT_Res_Color_Mem_Configuration() : m_entry(new HT_Res_Color_Mem_Entry) {}

HT_Res_Color_Mem_Configuration* HT_Res_Color_Mem_Configuration::clone() const {
  auto* copy = new HT_Res_Color_Mem_Configuration(*this);
  // Copying the configuration copies only the pointer to its entry, so the clone gets an entry of
  // its own; otherwise editing one would change both. m_entry must not be null here; the
  // constructor sets it.
  if (copy) copy->m_entry = new HT_Res_Color_Mem_Entry(*m_entry);
  return copy;
}

HT_Plotter_Configuration::HT_Plotter_Configuration()
    : m_custom(new HT_Custom_Items),
      m_media(new HT_Media_Configuration),
      m_rcm(new HT_Res_Color_Mem_Configuration),
      m_io(new HT_IO_Configuration),
      m_pens(new HT_Phys_Pen_Configuration),
      m_init_term(new HT_InitTerm_Configuration) {}

void HT_Plotter_Configuration::set_media_configuration(HT_Media_Configuration* p) {
  // As with the capabilities, the hook hears of the call before the part changes. The names end in
  // _configuration, so a hook can tell the two owners apart.
  HT_Part_Setter_Called("set_media_configuration");
  m_media = p;
}
void HT_Plotter_Configuration::set_io_configuration(HT_IO_Configuration* p) {
  HT_Part_Setter_Called("set_io_configuration");
  m_io = p;
}
void HT_Plotter_Configuration::set_res_color_mem_configuration(HT_Res_Color_Mem_Configuration* p) {
  HT_Part_Setter_Called("set_res_color_mem_configuration");
  m_rcm = p;
}
void HT_Plotter_Configuration::set_init_term_configuration(HT_InitTerm_Configuration* p) {
  HT_Part_Setter_Called("set_init_term_configuration");
  m_init_term = p;
}
void HT_Plotter_Configuration::set_phys_pen_configuration(HT_Phys_Pen_Configuration* p) {
  HT_Part_Setter_Called("set_phys_pen_configuration");
  m_pens = p;
}
void HT_Plotter_Configuration::set_custom_configuration(HT_Custom_Items* p) {
  HT_Part_Setter_Called("set_custom_configuration");
  m_custom = p;
}

HT_Plotter_Configuration* HT_Plotter_Configuration::clone() const {
  auto* copy = new HT_Plotter_Configuration(No_Parts{});
  if (!copy) return nullptr;
  copy->m_custom = m_custom ? m_custom->clone() : nullptr;
  copy->m_media = m_media ? m_media->clone() : nullptr;
  copy->m_rcm = m_rcm ? m_rcm->clone() : nullptr;
  // The IO settings are copied here, while the capabilities' clone shares its IO part.
  copy->m_io = m_io ? new HT_IO_Configuration(*m_io) : nullptr;
  copy->m_pens = m_pens ? new HT_Phys_Pen_Configuration(*m_pens) : nullptr;  // the pens themselves are shared
  // Shared with the original, so a change inside it shows in both configurations.
  copy->m_init_term = m_init_term;
  return copy;
}

HT_Plotter_Definition::HT_Plotter_Definition() = default;
HT_Plotter_Definition::HT_Plotter_Definition(HT_Smart_Pointer<HT_Error_Handler> handler)
    : m_handler(std::move(handler)) {}
HT_Plotter_Definition::~HT_Plotter_Definition() = default;

HT_Std_Plotter_Definition::HT_Std_Plotter_Definition(HT_Smart_Pointer<HT_Error_Handler> handler)
    : HT_Plotter_Definition(std::move(handler)) {}
HT_Std_Plotter_Definition::~HT_Std_Plotter_Definition() = default;

HT_File_Plotter_IO::HT_File_Plotter_IO(int fd)
    : m_fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)), m_by_descriptor(true) {}

HT_File_Plotter_IO::~HT_File_Plotter_IO() {
  // The stream goes first, so that its buffered bytes are written out. It has a descriptor of its
  // own, so nothing is closed twice.
  close();
  if (m_fd >= 0) ::close(m_fd);
}

void HT_File_Plotter_IO::open_document(HT_Document_Info*) {
  close();
  // Cleared after close(), so an error from finishing the previous document must be read before
  // the next one is opened.
  m_error = 0;
  if (!m_by_descriptor) {
    m_file = std::fopen(m_path.c_str(), "wb");
    // EIO stands in when the library leaves errno at 0, so that a failure never looks like
    // success.
    if (!m_file) m_error = errno ? errno : EIO;
    return;
  }
  // A regular file starts empty, as "wb" would make it; a device or pipe takes the job as it comes.
  struct stat st {};
  // Truncating does not move the file offset: without the seek, a file last written up to byte 500
  // would begin its new content there, after 500 zero bytes. The tests stop at the first failure,
  // so errno belongs to the call that failed.
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0 ||
      (S_ISREG(st.st_mode) && (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0))) {
    // With a negative descriptor no system call was made and errno would be stale, hence the fixed
    // EBADF.
    m_error = m_fd < 0 ? EBADF : errno ? errno : EIO;
    return;
  }
  // A stream of its own over a duplicate, so that closing the document leaves the descriptor.
  const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
  m_file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!m_file) {
    m_error = errno ? errno : EIO;
    // fdopen takes over the descriptor only when it succeeds. The error is saved first because
    // ::close may change errno.
    if (fd >= 0) ::close(fd);
  }
}

void HT_File_Plotter_IO::close() {
  // fclose writes out what is still buffered, so a full disk may show only here. An earlier error
  // is kept, as the first one tells the cause.
  if (m_file && std::fclose(m_file) != 0 && !m_error) m_error = errno ? errno : EIO;
  // The stream is gone even when fclose fails; null makes a repeated close() do nothing.
  m_file = nullptr;
}

int HT_File_Plotter_IO::write(const void* data, int length) {
  // Writing without an open document, or with nothing to write, answers 0 and leaves m_error
  // alone.
  if (!m_file || length <= 0) return 0;
  // The count covers bytes accepted into the stream's buffer, so a full count does not yet mean
  // that they reached the file.
  const std::size_t n = std::fwrite(data, 1, static_cast<std::size_t>(length), m_file);
  if (n < static_cast<std::size_t>(length) && !m_error) m_error = errno ? errno : EIO;
  return static_cast<int>(n);
}

int HT_Recording_Plotter_IO::write(const void* data, int length) {
  const char* p = static_cast<const char*>(data);
  // The block is recorded as offered, before any shortening. length must not be negative.
  blocks.emplace_back(p, p + length);
  int taken = length;
  // Blocks count from 1, as the new one is already in the list. With short_at_block 2 and two
  // blocks of 100, the second call answers 50: blocks then hold 200 bytes in all, and bytes holds
  // 150.
  if (short_at_block == static_cast<int>(blocks.size())) taken = length / 2;
  bytes.append(p, p + taken);
  return taken;
}

namespace {
std::mutex g_maker_mutex;
HT_Std_Plotter_Class_Factory::Maker g_maker;
}  // namespace

HT_Std_Plotter_Class_Factory::~HT_Std_Plotter_Class_Factory() = default;

HT_Caps_Loader* HT_Std_Plotter_Class_Factory::HD_Create_Caps_Loader(
    HT_Smart_Pointer<HT_Error_Handler>) const {
  return nullptr;  // the host's own loader reads no driver resource file; a driver gives its own
}
HT_Custom_Items* HT_Std_Plotter_Class_Factory::HD_Create_Custom_Capabilities() const {
  // Each call makes a new, empty collection; capabilities and configurations use the same type.
  return new HT_Custom_Items;
}
HT_Custom_Items* HT_Std_Plotter_Class_Factory::HD_Create_Custom_Configurations() const {
  return new HT_Custom_Items;
}
HT_InitTerm_Capabilities* HT_Std_Plotter_Class_Factory::HD_Create_InitTerm_Capabilities() const {
  return new HT_InitTerm_Capabilities;
}
HT_InitTerm_Configuration* HT_Std_Plotter_Class_Factory::HD_Create_InitTerm_Configuration() const {
  return new HT_InitTerm_Configuration;
}
HT_IO_Configuration* HT_Std_Plotter_Class_Factory::HD_Create_Plotter_IO_Configuration() const {
  return new HT_IO_Configuration;
}
HT_Plotter_IO_Capabilities* HT_Std_Plotter_Class_Factory::HD_Create_Plotter_IO_Capabilities() const {
  return new HT_Plotter_IO_Capabilities;
}
HT_Linetype_Capabilities* HT_Std_Plotter_Class_Factory::HD_Create_Linetype_Capabilities() const {
  return new HT_Linetype_Capabilities;
}
HT_Media_Capabilities* HT_Std_Plotter_Class_Factory::HD_Create_Media_Capabilities() const {
  return new HT_Media_Capabilities;
}
HT_Media_Configuration* HT_Std_Plotter_Class_Factory::HD_Create_Media_Configuration() const {
  return new HT_Media_Configuration;
}
HT_Model* HT_Std_Plotter_Class_Factory::HD_Create_Model() const { return new HT_Model; }
HT_Family* HT_Std_Plotter_Class_Factory::HD_Create_Family() const { return new HT_Family; }
HT_Meta_Capabilities* HT_Std_Plotter_Class_Factory::HD_Create_Meta_Capabilities() const {
  return new HT_Meta_Capabilities;
}
HT_Phys_Pen_Capabilities* HT_Std_Plotter_Class_Factory::HD_Create_Pen_Capabilities() const {
  return new HT_Phys_Pen_Capabilities;
}
HT_Phys_Pen_Configuration* HT_Std_Plotter_Class_Factory::HD_Create_Pen_Configuration() const {
  return new HT_Phys_Pen_Configuration;
}
HT_Raster_Capabilities* HT_Std_Plotter_Class_Factory::HD_Create_Raster_Capabilities() const {
  return new HT_Raster_Capabilities;
}
HT_Res_Color_Mem_Capabilities* HT_Std_Plotter_Class_Factory::HD_Create_ResColorMem_Capabilities() const {
  return new HT_Res_Color_Mem_Capabilities;
}
HT_Res_Color_Mem_Configuration* HT_Std_Plotter_Class_Factory::HD_Create_ResColorMem_Configuration() const {
  return new HT_Res_Color_Mem_Configuration;
}
HT_Plotter_Capabilities* HT_Std_Plotter_Class_Factory::HD_Create_Plotter_Capabilities(
    const ztx::HostChar*, const ztx::HostChar*, const ztx::HostChar*) const {
  // The three strings are ignored: the result is the same default object for whatever is passed.
  return new HT_Std_Plotter_Capabilities;
}
HT_Plotter_Configuration* HT_Std_Plotter_Class_Factory::HD_Create_Plotter_Configuration(
    const ztx::HostChar*, const ztx::HostChar*, const ztx::HostChar*) const {
  return new HT_Std_Plotter_Configuration;
}
HT_Plotter_Definition* HT_Std_Plotter_Class_Factory::HD_Create_Plotter_Definition(
    HT_Smart_Pointer<HT_Error_Handler> handler) const {
  return new HT_Std_Plotter_Definition(std::move(handler));
}
HT_Shoebox* HT_Std_Plotter_Class_Factory::HD_Create_Shoebox() const { return new HT_Shoebox; }
HT_AutoCAD_Shoebox* HT_Std_Plotter_Class_Factory::HD_Create_AutoCAD_Shoebox() const {
  return new HT_AutoCAD_Shoebox;
}

HT_Plotter_IO* HT_Std_Plotter_Class_Factory::HD_Create_Plotter_IO(
    HT_Smart_Pointer<HT_Error_Handler> handler) {
  // Held while the maker runs, so makers run one at a time, and a maker must not call this method
  // or set_plotter_io_maker: the mutex is not recursive.
  std::lock_guard lock(g_maker_mutex);
  // Null until a maker is installed, so callers must check the result.
  return g_maker ? g_maker(std::move(handler)) : nullptr;
}

void HT_Std_Plotter_Class_Factory::set_plotter_io_maker(Maker maker) {
  std::lock_guard lock(g_maker_mutex);
  // The maker is process-wide and serves every factory object; an empty one brings back the null
  // answer.
  g_maker = std::move(maker);
}

HT_Plotter_Device_Data::~HT_Plotter_Device_Data() = default;
