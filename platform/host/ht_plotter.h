// Stand-in for the host's plotter-configuration side: custom items, capabilities and
// configuration, the plotter definition and its shoebox, the progress object, the plotter
// output and the plotter device base. Operations the driver knows only by their position in
// the host's interface say so in a comment.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ht_renderer.h"
#include "ztx_generation.h"

// ---- custom items ----------------------------------------------------------------------------

enum class HT_Custom_Type { Long, Bool, Double };

class HT_Custom_Data : public HT_Counted {
 public:
  virtual HT_Custom_Type type() const = 0;
  // custom data, operation 7: the value (each typed data answers its own kind; the other two
  // accessors convert it)
  virtual int32_t long_value() const = 0;
  virtual bool bool_value() const { return long_value() != 0; }
  virtual double double_value() const { return long_value(); }
  virtual HT_Custom_Data* clone() const = 0;
};

class HT_Std_Long_Custom_Data : public HT_Custom_Data {
 public:
  explicit HT_Std_Long_Custom_Data(int32_t value = 0) : m_value(value) {}
  HT_Custom_Type type() const override { return HT_Custom_Type::Long; }
  int32_t long_value() const override { return m_value; }
  HT_Custom_Data* clone() const override { return new HT_Std_Long_Custom_Data(m_value); }

 private:
  int32_t m_value;
};

class HT_Std_Bool_Custom_Data : public HT_Custom_Data {
 public:
  explicit HT_Std_Bool_Custom_Data(bool value = false) : m_value(value) {}
  HT_Custom_Type type() const override { return HT_Custom_Type::Bool; }
  int32_t long_value() const override { return m_value ? 1 : 0; }
  bool bool_value() const override { return m_value; }
  HT_Custom_Data* clone() const override { return new HT_Std_Bool_Custom_Data(m_value); }

 private:
  bool m_value;
};

class HT_Std_Double_Custom_Data : public HT_Custom_Data {
 public:
  explicit HT_Std_Double_Custom_Data(double value = 0) : m_value(value) {}
  HT_Custom_Type type() const override { return HT_Custom_Type::Double; }
  int32_t long_value() const override { return static_cast<int32_t>(m_value); }
  double double_value() const override { return m_value; }
  HT_Custom_Data* clone() const override { return new HT_Std_Double_Custom_Data(m_value); }

 private:
  double m_value;
};

// One named custom item: a capability entry (allowed values and default) or a configuration
// entry (current value); both carry one data object.
class HT_Custom_Item : public HT_Counted {
 public:
  HT_Custom_Item(HT_String name, HT_Custom_Data* data) : m_name(std::move(name)), m_data(data) {}
  const HT_String& name() const { return m_name; }
  // capability, operation 10 / configuration item, operation 3: the item's data
  HT_Custom_Data* data() const { return m_data.get(); }
  void set_data(HT_Custom_Data* data) { m_data = data; }  // custom item, operation 8

 protected:
  void rename(const HT_String& name) { m_name = name; }

 private:
  HT_String m_name;
  HT_Smart_Pointer<HT_Custom_Data> m_data;
};

// The host's standard configuration item, built empty and then given its name and data.
class HT_Std_Custom_Config_Item : public HT_Custom_Item {
 public:
  HT_Std_Custom_Config_Item() : HT_Custom_Item(HT_String(), nullptr) {}
  void set_name(const HT_String& name) { rename(name); }  // custom item, operation 6
  // custom item, operations 9 and 10: two values of the host's own, 0 for a driver item
  void set_value_9(int value) { m_value_9 = value; }
  void set_value_10(int value) { m_value_10 = value; }
  int value_9() const { return m_value_9; }
  int value_10() const { return m_value_10; }

 private:
  int m_value_9 = -1, m_value_10 = -1;  // -1: never set
};

using HT_Std_Boolean_Custom_Data = HT_Std_Bool_Custom_Data;

// The custom capabilities or custom configurations of a plotter: items by key.
class HT_Custom_Items : public HT_Counted {
 public:
  // custom capabilities / configurations, operation 2: look an item up; null when absent
  HT_Smart_Pointer<HT_Custom_Item> lookup(const HT_String& key) const;
  void add(HT_Custom_Item* item);
  void set_long(const HT_String& key, int32_t value);
  void set_bool(const HT_String& key, bool value);
  void set_double(const HT_String& key, double value);
  std::size_t size() const { return m_items.size(); }
  // A copy whose lookups are recorded with these items' own.
  HT_Custom_Items* clone() const;

  // Whether `key` was looked up here or in a copy, and whether anything was: the host program
  // names a configured item the driver never asked for, most often a misspelt key.
  bool looked_up(const HT_String& key) const { return m_looked_up->count(key.text()) != 0; }
  bool any_looked_up() const { return !m_looked_up->empty(); }

 private:
  std::map<std::u16string, HT_Smart_Pointer<HT_Custom_Item>> m_items;
  std::shared_ptr<std::set<std::u16string>> m_looked_up = std::make_shared<std::set<std::u16string>>();
};

// ---- capabilities ------------------------------------------------------------------------------

class HT_Phys_Pen_Capabilities : public HT_Counted {
 public:
  explicit HT_Phys_Pen_Capabilities(int pens = 0) : m_pens(pens) {}
  // physical-pen capabilities, operation 16: how many physical pens, asked with the number of
  // pens the caller can use
  int physical_pen_count(int /*up_to*/) const { return m_pens; }
  void set_physical_pen_count(int pens) { m_pens = pens; }

 private:
  int m_pens;
};

// A dithering the plotter offers.
class HT_Dithering : public HT_Counted {
 public:
  HT_Dithering(HT_String name, int code, int flag) : m_name(std::move(name)), m_code(code), m_flag(flag) {}
  const HT_String& name() const { return m_name; }
  int code() const { return m_code; }  // dithering, operation 3
  int flag() const { return m_flag; }  // dithering, operation 10 (0 for an ordinary dithering)

 private:
  HT_String m_name;
  int m_code, m_flag;
};

// One res/colour/memory capability entry: its elements, each naming a dithering.
class HT_Res_Color_Mem_Cap_Entry : public HT_Counted {
 public:
  HT_Res_Color_Mem_Cap_Entry(HT_String name, std::vector<HT_String> ditherings, int color_kind = 0,
                             int color_count = 0)
      : m_name(std::move(name)),
        m_ditherings(std::move(ditherings)),
        m_kind(color_kind),
        m_colors(color_count) {}
  const HT_String& name() const { return m_name; }
  int color_count() const { return m_colors; }  // entry, operation 5: how many colours
  int color_kind() const { return m_kind; }     // entry, operation 10: the kind of colour

  // entry, operation 8 then the element's operation 3: the dithering name of element `value`;
  // null when there is no such element
  const HT_String* element_dithering(int value) const {
    return value >= 0 && static_cast<std::size_t>(value) < m_ditherings.size() ? &m_ditherings[value]
                                                                               : nullptr;
  }

 private:
  HT_String m_name;
  std::vector<HT_String> m_ditherings;
  int m_kind, m_colors;
};

class HT_Res_Color_Mem_Capabilities : public HT_Counted {
 public:
  // res/colour/memory capabilities, operation 17: the entry of a configuration name, or null
  HT_Res_Color_Mem_Cap_Entry* find_entry(const HT_String& name) const {
    for (const auto& e : m_entries)
      if (e->name() == name) return e.get();
    return nullptr;
  }
  // res/colour/memory capabilities, operation 23: the dithering of a name, or null
  HT_Dithering* find_dithering(const HT_String& name) const {
    for (const auto& d : m_ditherings)
      if (d->name() == name) return d.get();
    return nullptr;
  }
  // res/colour/memory capabilities, operation 1: how many entries (asked with 0)
  int entry_count(int /*which*/) const { return static_cast<int>(m_entries.size()); }
  // res/colour/memory capabilities, operation 16: the entries in order
  const std::vector<HT_Smart_Pointer<HT_Res_Color_Mem_Cap_Entry>>& entry_list() const { return m_entries; }
  void add_entry(HT_Res_Color_Mem_Cap_Entry* entry) { m_entries.emplace_back(entry); }
  void add_dithering(HT_Dithering* dithering) { m_ditherings.emplace_back(dithering); }

 private:
  std::vector<HT_Smart_Pointer<HT_Res_Color_Mem_Cap_Entry>> m_entries;
  std::vector<HT_Smart_Pointer<HT_Dithering>> m_ditherings;
};

class HT_Media_Size_Capability {
 public:
  HT_String name;
  float width_mm = 0, height_mm = 0;
};

class HT_Media_Capabilities : public HT_Counted {
 public:
  void add_size(const HT_String& name, float width_mm, float height_mm) {
    m_sizes.push_back({name, width_mm, height_mm});
  }
  // media capabilities, operations 22 (size entry by name), 28 (the entry's media size, by the
  // entry's operation-5 value) and the size's operation 3 (width, height) in one step; null
  // when no size has that name
  const HT_Media_Size_Capability* size_by_name(const HT_String& name) const {
    for (const auto& s : m_sizes)
      if (s.name == name) return &s;
    return nullptr;
  }

 private:
  std::vector<HT_Media_Size_Capability> m_sizes;
};

// Parts the driver creates empty and never reads.
class HT_Plotter_IO_Capabilities : public HT_Counted {};
class HT_Raster_Capabilities : public HT_Counted {};
class HT_Linetype_Capabilities : public HT_Counted {};
class HT_InitTerm_Capabilities : public HT_Counted {};
class HT_InitTerm_Configuration : public HT_Counted {};

// Tests: called with the setter's name by every part setter of the standard capabilities and
// configuration, so a test can make one throw; null switches it off.
void HT_Set_Part_Setter_Hook(std::function<void(const char* setter)> hook);
void HT_Part_Setter_Called(const char* setter);

class HT_Plotter_Capabilities : public HT_Counted {
 public:
  // Every part present and empty, as the host program and tests shape them.
  HT_Plotter_Capabilities();
  HT_Custom_Items* get_custom_capabilities() const { return m_custom.get(); }
  HT_Phys_Pen_Capabilities* get_phys_pen_capabilities() const { return m_pens.get(); }
  HT_Res_Color_Mem_Capabilities* get_res_color_mem_capabilities() const { return m_rcm.get(); }
  HT_Media_Capabilities* get_media_capabilities() const { return m_media.get(); }
  HT_Plotter_IO_Capabilities* get_io_capabilities() const { return m_io.get(); }
  HT_Raster_Capabilities* get_raster_capabilities() const { return m_raster.get(); }
  HT_Linetype_Capabilities* get_linetype_capabilities() const { return m_linetype.get(); }
  HT_InitTerm_Capabilities* get_init_term_capabilities() const { return m_init_term.get(); }
  void set_media_capabilities(HT_Media_Capabilities* p);
  void set_io_capabilities(HT_Plotter_IO_Capabilities* p);
  void set_phys_pen_capabilities(HT_Phys_Pen_Capabilities* p);
  void set_raster_capabilities(HT_Raster_Capabilities* p);
  void set_linetype_capabilities(HT_Linetype_Capabilities* p);
  void set_res_color_mem_capabilities(HT_Res_Color_Mem_Capabilities* p);
  void set_init_term_capabilities(HT_InitTerm_Capabilities* p);
  void set_custom_capabilities(HT_Custom_Items* p);
  HT_Plotter_Capabilities* clone() const;

 protected:
  struct No_Parts {};
  explicit HT_Plotter_Capabilities(No_Parts) {}

 private:
  HT_Smart_Pointer<HT_Custom_Items> m_custom;
  HT_Smart_Pointer<HT_Phys_Pen_Capabilities> m_pens;
  HT_Smart_Pointer<HT_Res_Color_Mem_Capabilities> m_rcm;
  HT_Smart_Pointer<HT_Media_Capabilities> m_media;
  HT_Smart_Pointer<HT_Plotter_IO_Capabilities> m_io;
  HT_Smart_Pointer<HT_Raster_Capabilities> m_raster;
  HT_Smart_Pointer<HT_Linetype_Capabilities> m_linetype;
  HT_Smart_Pointer<HT_InitTerm_Capabilities> m_init_term;
};

// The host's standard capabilities: they start without parts; whoever builds them sets each.
class HT_Std_Plotter_Capabilities : public HT_Plotter_Capabilities {
 public:
  HT_Std_Plotter_Capabilities() : HT_Plotter_Capabilities(No_Parts{}) {}
};

// The meta capabilities and their model and family. The setters are known to the driver only
// by their position in the host's interfaces; each records "operation: value" in `calls` so
// the host program and tests can read what the driver gave, in order.
class HT_Family : public HT_Counted {
 public:
  void set_number_3(int value);            // family, operation 3
  void set_text_5(const HT_String& text);  // family, operation 5
  void set_text_6(const HT_String& text);  // family, operation 6
  std::vector<std::string> calls;
};

class HT_Model : public HT_Counted {
 public:
  void set_number(int operation, int value);            // model, operations 3, 27, 28
  void set_text(int operation, const HT_String& text);  // model, operations 19-26, 29, 30
  void add_number_pair(int first, int second);          // model, operation 5
  std::vector<std::string> calls;
};

class HT_Meta_Capabilities : public HT_Counted {
 public:
  HT_Meta_Capabilities* clone() const { return new HT_Meta_Capabilities(*this); }
  void set_driver_path(const HT_String& path);  // meta capabilities, operation 10
  void set_version(const HT_String& version);   // meta capabilities, operation 11
  void set_tag_line(const HT_String& text);     // meta capabilities, operation 12
  void set_family(HT_Family* family);           // meta capabilities, operation 14
  void set_model(HT_Model* model);              // meta capabilities, operation 15
  void set_number_16(int value);                // meta capabilities, operation 16
  const HT_String& version() const { return m_version; }
  const HT_String& driver_path() const { return m_path; }
  const HT_String& tag_line() const { return m_tag_line; }
  HT_Family* family() const { return m_family.get(); }
  HT_Model* model() const { return m_model.get(); }
  std::vector<std::string> calls;

 private:
  HT_String m_version, m_path, m_tag_line;
  HT_Smart_Pointer<HT_Family> m_family;
  HT_Smart_Pointer<HT_Model> m_model;
};

// ---- configuration -----------------------------------------------------------------------------

// The object the media configuration answers at its operation 19: the media flag and the
// orientation switch.
class HT_Media_Flag_Holder : public HT_Counted {
 public:
  explicit HT_Media_Flag_Holder(bool flag = true, bool orientation = false)
      : m_flag(flag), m_orientation(orientation) {}
  bool orientation() const { return m_orientation; }  // operation 8: the orientation switch
  bool flag() const { return m_flag; }                // operation 15

 private:
  bool m_flag;
  bool m_orientation;
};

class HT_Media_Configuration : public HT_Counted {
 public:
  HT_Media_Configuration();
  // media configuration, operation 11: media source name ("P0" ... "P3")
  const HT_String& media_source_name() const { return m_source; }
  // media configuration, operation 12: media type name
  const HT_String& media_type_name() const { return m_type; }
  // media configuration, operation 13: media size name
  const HT_String& media_size_name() const { return m_size; }
  // media configuration, operation 19: the holder of the media flag
  HT_Media_Flag_Holder* media_flag_holder() const { return m_flag.get(); }
  // media configuration, operation 20: copies
  int copies() const { return m_copies; }
  // media configuration, operation 26: printable area in millimetres
  HT_Float_Rectangle printable_area() const { return m_printable; }

  void set_media_source_name(HT_String s) { m_source = std::move(s); }
  void set_media_type_name(HT_String s) { m_type = std::move(s); }
  void set_media_size_name(HT_String s) { m_size = std::move(s); }
  void set_media_flag(bool flag) { m_flag = new HT_Media_Flag_Holder(flag, m_flag->orientation()); }
  void set_orientation(bool orientation) { m_flag = new HT_Media_Flag_Holder(m_flag->flag(), orientation); }
  void set_copies(int copies) { m_copies = copies; }
  void set_printable_area(HT_Float_Rectangle r) { m_printable = r; }
  HT_Media_Configuration* clone() const;

 private:
  HT_String m_source, m_type, m_size;
  HT_Smart_Pointer<HT_Media_Flag_Holder> m_flag;  // never null
  int m_copies = 1;
  HT_Float_Rectangle m_printable;
};

// One entry of the res/colour/memory configuration.
class HT_Res_Color_Mem_Entry : public HT_Counted {
 public:
  // entry, operation 3: colour output code (4 means colour)
  int color_code() const { return m_color_code; }
  // entry, operation 4: colour system code (1 direct, 2 bitonal, else mapped)
  int color_system_code() const { return m_system_code; }
  // entry, operation 5: resolution in dots per inch, x and y
  void resolution(float& x, float& y) const { x = m_res_x, y = m_res_y; }

  void set_color_code(int c) { m_color_code = c; }
  void set_color_system_code(int c) { m_system_code = c; }
  void set_resolution(float x, float y) { m_res_x = x, m_res_y = y; }

 private:
  int m_color_code = 4;
  int m_system_code = 1;
  float m_res_x = 600, m_res_y = 600;
};

class HT_Res_Color_Mem_Configuration : public HT_Counted {
 public:
  HT_Res_Color_Mem_Configuration();
  const HT_String& name() const { return m_name; }                         // operation 9
  int value() const { return m_value; }                                    // operation 10
  int image_kind() const { return m_image_kind; }                          // operation 11
  int image_kind_alt() const { return m_image_kind_alt; }                  // operation 12
  int raster_level() const { return m_raster_level; }                      // operation 14
  HT_Res_Color_Mem_Entry* current_entry() const { return m_entry.get(); }  // operation 16
  // res/colour/memory configuration, operation 20: the merge switch
  bool merge() const { return m_merge; }

  void set_name(HT_String n) { m_name = std::move(n); }
  void set_value(int v) { m_value = v; }
  void set_image_kinds(int kind, int alt, int level) {
    m_image_kind = kind, m_image_kind_alt = alt, m_raster_level = level;
  }
  void set_merge(bool merge) { m_merge = merge; }
  HT_Res_Color_Mem_Configuration* clone() const;

 private:
  HT_String m_name;
  int m_value = 0, m_image_kind = 0, m_image_kind_alt = 0, m_raster_level = 50;
  bool m_merge = false;
  HT_Smart_Pointer<HT_Res_Color_Mem_Entry> m_entry;
};

class HT_IO_Configuration : public HT_Counted {
 public:
  int port_code() const { return m_code; }  // I/O configuration, operation 10
  void set_port_code(int code) { m_code = code; }

 private:
  int m_code = 0;
};

// One configured physical pen.
class HT_Pen : public HT_Counted {
 public:
  HT_Pen(HT_String name, HT_RGB32 color, float width)
      : m_name(std::move(name)), m_color(color), m_width(width) {}
  const HT_String& name() const { return m_name; }  // pen, operation 1
  HT_RGB32 color() const { return m_color; }        // pen, operation 3
  float width() const { return m_width; }           // tenths of a millimetre

 private:
  HT_String m_name;
  HT_RGB32 m_color;
  float m_width;
};

class HT_Pen_List : public HT_Counted {
 public:
  void add(HT_Pen* pen) { m_pens.emplace_back(pen); }
  std::size_t size() const { return m_pens.size(); }
  bool empty() const { return m_pens.empty(); }
  HT_Pen* at(std::size_t i) const { return i < m_pens.size() ? m_pens[i].get() : nullptr; }

 private:
  std::vector<HT_Smart_Pointer<HT_Pen>> m_pens;
};

class HT_Phys_Pen_Configuration : public HT_Counted {
 public:
  // physical-pen configuration, operation 1: the pen list, or null
  HT_Pen_List* pen_list() const { return m_pens.get(); }
  void set_pen_list(HT_Pen_List* pens) { m_pens = pens; }

 private:
  HT_Smart_Pointer<HT_Pen_List> m_pens;
};

class HT_Plotter_Configuration : public HT_Counted {
 public:
  // Every part present and empty, as the host program and tests shape them.
  HT_Plotter_Configuration();
  HT_Custom_Items* get_custom_configuration() const { return m_custom.get(); }
  HT_Media_Configuration* get_media_configuration() const { return m_media.get(); }
  HT_Res_Color_Mem_Configuration* get_res_color_mem_configuration() const { return m_rcm.get(); }
  HT_IO_Configuration* get_io_configuration() const { return m_io.get(); }
  HT_Phys_Pen_Configuration* get_phys_pen_configuration() const { return m_pens.get(); }
  HT_InitTerm_Configuration* get_init_term_configuration() const { return m_init_term.get(); }
  void set_media_configuration(HT_Media_Configuration* p);
  void set_io_configuration(HT_IO_Configuration* p);
  void set_res_color_mem_configuration(HT_Res_Color_Mem_Configuration* p);
  void set_init_term_configuration(HT_InitTerm_Configuration* p);
  void set_phys_pen_configuration(HT_Phys_Pen_Configuration* p);
  void set_custom_configuration(HT_Custom_Items* p);
  HT_Plotter_Configuration* clone() const;

 protected:
  struct No_Parts {};
  explicit HT_Plotter_Configuration(No_Parts) {}

 private:
  HT_Smart_Pointer<HT_Custom_Items> m_custom;
  HT_Smart_Pointer<HT_Media_Configuration> m_media;
  HT_Smart_Pointer<HT_Res_Color_Mem_Configuration> m_rcm;
  HT_Smart_Pointer<HT_IO_Configuration> m_io;
  HT_Smart_Pointer<HT_Phys_Pen_Configuration> m_pens;
  HT_Smart_Pointer<HT_InitTerm_Configuration> m_init_term;
};

// The host's standard configuration: it starts without parts; whoever builds it sets each.
class HT_Std_Plotter_Configuration : public HT_Plotter_Configuration {
 public:
  HT_Std_Plotter_Configuration() : HT_Plotter_Configuration(No_Parts{}) {}
};

// ---- progress and shoebox ----------------------------------------------------------------------

class HT_Progress : public HT_Counted {
 public:
  // progress object, operation 12: code 0 asks whether the user cancelled (non-zero: yes);
  // code 2 reports that a write to the plotter output fell short.
  virtual int query(int code) = 0;
};

class HT_Progress_Holder : public HT_Counted {
 public:
  explicit HT_Progress_Holder(HT_Progress* progress) : m_progress(progress) {}
  HT_Progress* progress() const { return m_progress.get(); }  // holder, operation 7

 private:
  HT_Smart_Pointer<HT_Progress> m_progress;
};

class HT_AutoCAD_Shoebox : public HT_Counted {
 public:
  void set_folder(const HT_String& folder) { m_folder = folder; }  // AutoCAD shoebox, operation 9
  const HT_String& folder() const { return m_folder; }

 private:
  HT_String m_folder;
};

class HT_Shoebox : public HT_Counted {
 public:
  HT_Progress_Holder* progress_holder() const { return m_holder.get(); }  // shoebox, operation 1
  void set_progress(HT_Progress* progress) {
    m_holder = progress ? new HT_Progress_Holder(progress) : nullptr;
  }
  // shoebox, operation 4: the AutoCAD shoebox it carries
  void set_autocad_shoebox(HT_AutoCAD_Shoebox* box) { m_autocad = box; }
  HT_AutoCAD_Shoebox* autocad_shoebox() const { return m_autocad.get(); }

 private:
  HT_Smart_Pointer<HT_Progress_Holder> m_holder;
  HT_Smart_Pointer<HT_AutoCAD_Shoebox> m_autocad;
};

// ---- plotter definition ------------------------------------------------------------------------

class HT_Plotter_Class_Factory;

// The object the standard definition holds just before its class factory; the driver calls
// its operation 22 once while it builds the meta capabilities.
class HT_Plotter_Validator {
 public:
  virtual ~HT_Plotter_Validator() = default;
  // plotter validator, operation 22: takes a text (the driver gives an empty one)
  virtual void note(const HT_String& text) {
    ++calls;
    last = text;
  }
  int calls = 0;
  HT_String last;
};

class HT_Plotter_Definition : public HT_Counted {
 public:
  HT_Plotter_Definition();
  explicit HT_Plotter_Definition(HT_Smart_Pointer<HT_Error_Handler> handler);
  ~HT_Plotter_Definition() override;

  // The driver's own services; the host's definition has none of them.
  virtual bool Custom_Config_UI_Available() { return false; }
  virtual bool CustomConfigure(void* /*window*/) { return false; }
  virtual bool Longplot_UI_Available() { return false; }
  virtual bool get_driver_hints_helpfile(HT_String& /*file*/, HT_String& /*topic*/) { return false; }
  virtual bool get_true_device_colors(HT_Smart_Pointer<HT_Palette> /*palette*/) const { return false; }

  HT_Smart_Pointer<HT_Error_Handler> get_error_handler() const { return m_handler; }

  HT_Meta_Capabilities* get_meta_capabilities() const { return m_meta.get(); }
  HT_Plotter_Capabilities* get_plotter_capabilities() const { return m_caps.get(); }
  HT_Plotter_Configuration* get_plotter_configuration() const { return m_config.get(); }
  HT_Shoebox* get_shoebox() const { return m_shoebox.get(); }
  void set_meta_capabilities(HT_Meta_Capabilities* m) { m_meta = m; }
  void set_plotter_capabilities(HT_Plotter_Capabilities* c) { m_caps = c; }
  void set_plotter_configuration(HT_Plotter_Configuration* c) { m_config = c; }
  void set_shoebox(HT_Shoebox* s) { m_shoebox = s; }
  const HT_Smart_Pointer<HT_Error_Handler>& error_handler() const { return m_handler; }

 private:
  HT_Smart_Pointer<HT_Error_Handler> m_handler;
  HT_Smart_Pointer<HT_Meta_Capabilities> m_meta;
  HT_Smart_Pointer<HT_Plotter_Capabilities> m_caps;
  HT_Smart_Pointer<HT_Plotter_Configuration> m_config;
  HT_Smart_Pointer<HT_Shoebox> m_shoebox;
};

// The host's standard definition: a plotter validator and the definition's class factory.
class HT_Std_Plotter_Definition : public HT_Plotter_Definition {
 public:
  explicit HT_Std_Plotter_Definition(HT_Smart_Pointer<HT_Error_Handler> handler);
  ~HT_Std_Plotter_Definition() override;
  HT_Plotter_Validator* get_plotter_validator() { return &m_validator; }
  HT_Plotter_Class_Factory* get_class_factory() const { return m_cf.get(); }

 protected:
  HT_Plotter_Validator m_validator;
  HT_Smart_Pointer<HT_Plotter_Class_Factory> m_cf;
};

// ---- plotter output ----------------------------------------------------------------------------

class HT_Plotter_IO : public HT_Counted {
 public:
  virtual void set_definition(HT_Plotter_Definition* definition) = 0;  // operation 1
  virtual void open_document(HT_Document_Info* info) = 0;              // operation 11
  virtual bool ready() = 0;                                            // operation 12
  virtual void close() = 0;                                            // operation 13: harmless twice
  virtual int write(const void* data, int length) = 0;                 // operation 15: bytes taken
};

// Writes the job to one file; each open_document starts the file anew. Given a path, the file is
// opened by that name at each document; given a descriptor, the job goes through it alone and
// the file is never opened by name, so that a name another user may swap for a link in between
// leads nowhere.
class HT_File_Plotter_IO : public HT_Plotter_IO {
 public:
  explicit HT_File_Plotter_IO(std::filesystem::path path) : m_path(std::move(path)) {}
  // Writes through a duplicate of `fd`, open for writing; the caller keeps `fd` as its own.
  explicit HT_File_Plotter_IO(int fd);
  ~HT_File_Plotter_IO() override;
  void set_definition(HT_Plotter_Definition*) override {}
  void open_document(HT_Document_Info* info) override;
  bool ready() override { return m_file != nullptr; }
  void close() override;
  int write(const void* data, int length) override;
  // The first failure of an open, a write or a close (an errno value; 0 while all went well).
  // A write to a full disk often fails only when the file is closed.
  int error() const { return m_error; }

 private:
  std::filesystem::path m_path;
  int m_fd = -1;  // the descriptor written through; -1 when the file goes by its path
  bool m_by_descriptor = false;
  std::FILE* m_file = nullptr;
  int m_error = 0;
};

// Records every block for tests; can be told to be not ready or to take fewer bytes than
// offered at block k (1-based).
class HT_Recording_Plotter_IO : public HT_Plotter_IO {
 public:
  void set_definition(HT_Plotter_Definition* definition) override { this->definition = definition; }
  void open_document(HT_Document_Info*) override { ++opens, is_open = true; }
  bool ready() override { return ready_answer; }
  void close() override {
    ++closes;
    is_open = false;
  }
  int write(const void* data, int length) override;

  bool ready_answer = true;
  int short_at_block = 0;  // 0: every write takes all
  int opens = 0, closes = 0;
  bool is_open = false;
  std::vector<std::string> blocks;  // every block offered, in order
  std::string bytes;                // the bytes taken
  HT_Plotter_Definition* definition = nullptr;
};

class HT_Caps_Loader;

// The host's plotter class factory. A factory is counted: a definition holds its own.
class HT_Plotter_Class_Factory : public HT_Counted {};

// The host's standard plotter class factory, reduced to the creators the driver uses, in the
// order of the host's interface. Each answers a new object of the host's standard kind with
// nothing in it, or null when allocation fails; the caller owns it.
class HT_Std_Plotter_Class_Factory : public HT_Plotter_Class_Factory {
 public:
  HT_Std_Plotter_Class_Factory() = default;
  ~HT_Std_Plotter_Class_Factory() override;
  virtual HT_Caps_Loader* HD_Create_Caps_Loader(HT_Smart_Pointer<HT_Error_Handler> handler) const;
  virtual HT_Custom_Items* HD_Create_Custom_Capabilities() const;
  virtual HT_Custom_Items* HD_Create_Custom_Configurations() const;
  virtual HT_InitTerm_Capabilities* HD_Create_InitTerm_Capabilities() const;
  virtual HT_InitTerm_Configuration* HD_Create_InitTerm_Configuration() const;
  virtual HT_IO_Configuration* HD_Create_Plotter_IO_Configuration() const;
  virtual HT_Plotter_IO_Capabilities* HD_Create_Plotter_IO_Capabilities() const;
  // Answers the plotter output the host is set up to give (see set_plotter_io_maker); null
  // when it makes none.
  virtual HT_Plotter_IO* HD_Create_Plotter_IO(HT_Smart_Pointer<HT_Error_Handler> handler);
  virtual HT_Linetype_Capabilities* HD_Create_Linetype_Capabilities() const;
  virtual HT_Media_Capabilities* HD_Create_Media_Capabilities() const;
  virtual HT_Media_Configuration* HD_Create_Media_Configuration() const;
  virtual HT_Model* HD_Create_Model() const;
  virtual HT_Family* HD_Create_Family() const;
  virtual HT_Meta_Capabilities* HD_Create_Meta_Capabilities() const;
  virtual HT_Phys_Pen_Capabilities* HD_Create_Pen_Capabilities() const;
  virtual HT_Phys_Pen_Configuration* HD_Create_Pen_Configuration() const;
  virtual HT_Raster_Capabilities* HD_Create_Raster_Capabilities() const;
  virtual HT_Res_Color_Mem_Capabilities* HD_Create_ResColorMem_Capabilities() const;
  virtual HT_Res_Color_Mem_Configuration* HD_Create_ResColorMem_Configuration() const;
  // The names are host text: 8-bit before host 9.0, UTF-16 from it on.
  virtual HT_Plotter_Capabilities* HD_Create_Plotter_Capabilities(const ztx::HostChar* name1,
                                                                  const ztx::HostChar* name2,
                                                                  const ztx::HostChar* name3) const;
  virtual HT_Plotter_Configuration* HD_Create_Plotter_Configuration(const ztx::HostChar* name1,
                                                                    const ztx::HostChar* name2,
                                                                    const ztx::HostChar* name3) const;
  virtual HT_Plotter_Definition* HD_Create_Plotter_Definition(
      HT_Smart_Pointer<HT_Error_Handler> handler) const;
  virtual HT_Shoebox* HD_Create_Shoebox() const;
  virtual HT_AutoCAD_Shoebox* HD_Create_AutoCAD_Shoebox() const;

  using Maker = std::function<HT_Plotter_IO*(HT_Smart_Pointer<HT_Error_Handler>)>;
  // The host program and tests decide what plotter output the factory makes.
  static void set_plotter_io_maker(Maker maker);
};

// ---- plotter device base -----------------------------------------------------------------------

class HT_Plotter_Options {
 public:
  void set_true_arcs(int level) { m_true_arcs = level; }
  int true_arcs() const { return m_true_arcs; }

 private:
  int m_true_arcs = 0;
};

class HT_Plotter_Device_Data : public HT_Device_Data {
 public:
  ~HT_Plotter_Device_Data() override;
  virtual void attach_definition_copy(HT_Plotter_Definition& definition) = 0;
  virtual void create_plotter_io(HT_Smart_Pointer<HT_Error_Handler> handler) = 0;
  virtual HT_Plotter_Definition* create_empty_definition() = 0;
  virtual bool start_banding(int, int, int, int, int, int) { return false; }
  virtual bool next_raster_band(HT_Int_Rectangle&, HT_Int_Rectangle&) { return false; }
  virtual bool is_preplot_pass() const { return false; }
  virtual void set_true_bounds(long, long, long, long) {}
#if ZTX_HOST_HAS_VIEWPORT_BOUNDS
  virtual void set_current_viewport_bounds(const HT_Int_Rectangle&) {}
#endif

  HT_Plotter_Definition* plotter_definition() const { return m_plotter_def; }
  HT_Plotter_Options& plotter_options() { return m_plotter_options; }

 protected:
  HT_Plotter_Definition* m_plotter_def = nullptr;
  HT_Smart_Pointer<HT_Error_Handler> m_error_handler;
  HT_Plotter_Options m_plotter_options;
};
