// The driver's plotter capabilities: every part made by the driver's factory and set empty.
#include "hpgl2plcaps.h"

#include "hpgl2msg.h"
#include "hpgl2plfactory.h"
#include "resource.h"

namespace {

// Given to made_part with every part and added to the trace when a setter throws, so both kinds of
// failure name the constructor.
constexpr const char* kFunction = "HT_HPGL2_Plotter_Capabilities::HT_HPGL2_Plotter_Capabilities";
constexpr const char* kRevision = "$Workfile: hpgl2plcaps $ $Revision: 6 $";

// Takes the raw pointer from the factory straight into a smart pointer through made_part;
// expression is the label that goes with that part.
template <class T>
HT_Smart_Pointer<T> made(T* part, const char* expression) {
  return made_part(kFunction, kRevision, part, expression);
}

}  // namespace

// Works in two passes: the factory and the eight parts are made first and the setters run after
// that, so a part that cannot be made stops construction before anything has been installed.
HT_HPGL2_Plotter_Capabilities::HT_HPGL2_Plotter_Capabilities() {
  HT_Smart_Pointer<HT_HPGL2_Plotter_Class_Factory> cf = made(new HT_HPGL2_Plotter_Class_Factory, "pCF");
  auto media = made(cf->HD_Create_Media_Capabilities(), "pMediaCaps");
  auto io = made(cf->HD_Create_Plotter_IO_Capabilities(), "pIOCaps");
  auto pens = made(cf->HD_Create_Pen_Capabilities(), "pPhysPenCaps");
  auto raster = made(cf->HD_Create_Raster_Capabilities(), "pRasterCaps");
  auto linetype = made(cf->HD_Create_Linetype_Capabilities(), "pLinetypeCaps");
  auto rcm = made(cf->HD_Create_ResColorMem_Capabilities(), "pRCMCaps");
  auto init_term = made(cf->HD_Create_InitTerm_Capabilities(), "pInitTermCaps");
  auto custom = made(cf->HD_Create_Custom_Capabilities(), "pCustomCaps");
  // Covers the setters alone, because made already passes kFunction on for the parts.
  try {
    set_media_capabilities(media.get());
    set_io_capabilities(io.get());
    set_phys_pen_capabilities(pens.get());
    set_raster_capabilities(raster.get());
    set_linetype_capabilities(linetype.get());
    set_res_color_mem_capabilities(rcm.get());
    set_init_term_capabilities(init_term.get());
    set_custom_capabilities(custom.get());
  } catch (HT_Exception& e) {
    e.add_trace(kFunction);  // kept to the trace's 32 entries
    throw;
  }
}

HT_HPGL2_Plotter_Capabilities::~HT_HPGL2_Plotter_Capabilities() = default;
