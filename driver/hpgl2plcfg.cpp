// The driver's plotter configuration: every part made by the driver's factory and set empty.
#include "hpgl2plcfg.h"

#include "hpgl2msg.h"
#include "hpgl2plfactory.h"
#include "resource.h"

namespace {

constexpr const char* kFunction = "HT_HPGL2_Plotter_Configuration::HT_HPGL2_Plotter_Configuration";
constexpr const char* kRevision = "$Workfile: hpgl2plcfg $ $Revision: 6 $";

// Keeps this constructor's name and revision out of the seven calls below, which then differ in
// part and label alone.
template <class T>
HT_Smart_Pointer<T> made(T* part, const char* expression) {
  return made_part(kFunction, kRevision, part, expression);
}

}  // namespace

// The smart pointers are locals, so a throw on any line releases what they hold during unwinding.
// No setter runs until the last part exists.
HT_HPGL2_Plotter_Configuration::HT_HPGL2_Plotter_Configuration() {
  HT_Smart_Pointer<HT_HPGL2_Plotter_Class_Factory> cf = made(new HT_HPGL2_Plotter_Class_Factory, "pCF");
  auto media = made(cf->HD_Create_Media_Configuration(), "pMediaCfg");
  auto io = made(cf->HD_Create_Plotter_IO_Configuration(), "pIOCfg");
  auto pens = made(cf->HD_Create_Pen_Configuration(), "pPhysPenCfg");
  auto rcm = made(cf->HD_Create_ResColorMem_Configuration(), "pRCMCfg");
  auto init_term = made(cf->HD_Create_InitTerm_Configuration(), "pInitTermCfg");
  auto custom = made(cf->HD_Create_Custom_Configurations(), "pCustomCfg");
  // The handler catches by reference and rethrows with a bare throw, so the caller receives the
  // same exception object with its original type.
  try {
    set_media_configuration(media.get());
    set_io_configuration(io.get());
    set_phys_pen_configuration(pens.get());
    set_res_color_mem_configuration(rcm.get());
    set_init_term_configuration(init_term.get());
    set_custom_configuration(custom.get());
  } catch (HT_Exception& e) {
    e.add_trace(kFunction);  // kept to the trace's 32 entries
    throw;
  }
}

HT_HPGL2_Plotter_Configuration::~HT_HPGL2_Plotter_Configuration() = default;
