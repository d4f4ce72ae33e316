// Host plotter-configuration stand-in.
#include "ht_plotter.h"

#include <mutex>

HT_Smart_Pointer<HT_Custom_Item> HT_Custom_Items::lookup(const HT_String& key) const {
  auto it = m_items.find(key.text());
  return it == m_items.end() ? HT_Smart_Pointer<HT_Custom_Item>() : it->second;
}

void HT_Custom_Items::add(HT_Custom_Item* item) {
  if (item) m_items[item->name().text()] = item;
}

void HT_Custom_Items::set_long(const HT_String& key, int32_t value) {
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
  for (const auto& [key, item] : m_items)
    copy->add(new HT_Custom_Item(item->name(), item->data() ? item->data()->clone() : nullptr));
  return copy;
}

HT_Plotter_Capabilities::HT_Plotter_Capabilities()
    : m_custom(new HT_Custom_Items),
      m_pens(new HT_Phys_Pen_Capabilities),
      m_rcm(new HT_Res_Color_Mem_Capabilities),
      m_media(new HT_Media_Capabilities) {}

HT_Plotter_Capabilities* HT_Plotter_Capabilities::clone() const {
  auto* copy = new HT_Plotter_Capabilities;
  if (!copy) return nullptr;
  copy->m_custom = m_custom->clone();
  copy->m_pens = new HT_Phys_Pen_Capabilities(*m_pens);
  copy->m_rcm = m_rcm;  // holds nothing the device changes
  copy->m_media = new HT_Media_Capabilities(*m_media);
  return copy;
}

HT_Media_Configuration::HT_Media_Configuration() : m_flag(new HT_Media_Flag_Holder(true)) {}

HT_Media_Configuration* HT_Media_Configuration::clone() const { return new HT_Media_Configuration(*this); }

HT_Res_Color_Mem_Configuration::HT_Res_Color_Mem_Configuration() : m_entry(new HT_Res_Color_Mem_Entry) {}

HT_Res_Color_Mem_Configuration* HT_Res_Color_Mem_Configuration::clone() const {
  auto* copy = new HT_Res_Color_Mem_Configuration(*this);
  if (copy) copy->m_entry = new HT_Res_Color_Mem_Entry(*m_entry);
  return copy;
}

HT_Plotter_Configuration::HT_Plotter_Configuration()
    : m_custom(new HT_Custom_Items),
      m_media(new HT_Media_Configuration),
      m_rcm(new HT_Res_Color_Mem_Configuration),
      m_io(new HT_IO_Configuration),
      m_pens(new HT_Phys_Pen_Configuration) {}

HT_Plotter_Configuration* HT_Plotter_Configuration::clone() const {
  auto* copy = new HT_Plotter_Configuration;
  if (!copy) return nullptr;
  copy->m_custom = m_custom->clone();
  copy->m_media = m_media->clone();
  copy->m_rcm = m_rcm->clone();
  copy->m_io = new HT_IO_Configuration(*m_io);
  copy->m_pens = new HT_Phys_Pen_Configuration(*m_pens);  // the pens themselves are shared
  return copy;
}

HT_Plotter_Definition::HT_Plotter_Definition() = default;
HT_Plotter_Definition::HT_Plotter_Definition(HT_Smart_Pointer<HT_Error_Handler> handler)
    : m_handler(std::move(handler)) {}
HT_Plotter_Definition::~HT_Plotter_Definition() = default;

HT_File_Plotter_IO::~HT_File_Plotter_IO() { close(); }

void HT_File_Plotter_IO::open_document(HT_Document_Info*) {
  close();
  m_file = std::fopen(m_path.c_str(), "wb");
}

void HT_File_Plotter_IO::close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

int HT_File_Plotter_IO::write(const void* data, int length) {
  if (!m_file || length <= 0) return 0;
  return static_cast<int>(std::fwrite(data, 1, static_cast<std::size_t>(length), m_file));
}

int HT_Recording_Plotter_IO::write(const void* data, int length) {
  const char* p = static_cast<const char*>(data);
  blocks.emplace_back(p, p + length);
  int taken = length;
  if (short_at_block == static_cast<int>(blocks.size())) taken = length / 2;
  bytes.append(p, p + taken);
  return taken;
}

namespace {
std::mutex g_maker_mutex;
HT_Std_Plotter_Class_Factory::Maker g_maker;
}  // namespace

HT_Plotter_IO* HT_Std_Plotter_Class_Factory::HD_Create_Plotter_IO(HT_Smart_Pointer<HT_Error_Handler> handler) {
  std::lock_guard lock(g_maker_mutex);
  return g_maker ? g_maker(std::move(handler)) : nullptr;
}

void HT_Std_Plotter_Class_Factory::set_plotter_io_maker(Maker maker) {
  std::lock_guard lock(g_maker_mutex);
  g_maker = std::move(maker);
}

HT_Plotter_Device_Data::~HT_Plotter_Device_Data() = default;
