// Drawing actions.
//
// PLACEHOLDER: the vector and image actions are not written yet. Until they are, each action
// only polls for a cancel as the finished ones will (after points 10, 20, ... of a polyline or
// polygon and after triangles 0, 5, 10, ... of a strip) and writes nothing.
#include "hpgl2draw.h"

#include "hpgl2.h"

namespace {

HPGL2_Driver& device_of(HT_Renderer_Data* device) { return *static_cast<HPGL2_Driver*>(device); }

// Polls after every tenth point; answers false when the job was aborted.
bool poll_points(HPGL2_Driver& d, int count) {
  for (int i = 1; i < count; ++i) {
    if (i % 10 == 0 && d.abort_requested()) {
      d.abort_job();
      return false;
    }
  }
  return true;
}

}  // namespace

void ignore_action(HT_Renderer_Data*) {}

void draw_dci_polyline(HT_Renderer_Data* device, const HT_Rendition*, int count, const HT_DCI_Point*) {
  poll_points(device_of(device), count);
}

void draw_dci_polygon(HT_Renderer_Data* device, const HT_Rendition*, int count, const HT_DCI_Point*,
                      const HT_RGB32*) {
  if (count >= 3 && count <= 1024) poll_points(device_of(device), count);
}

void draw_dc_polygon(HT_Renderer_Data* device, const HT_Rendition*, int count, const HT_Point*, const HT_RGB32*) {
  if (count >= 3 && count <= 1024) poll_points(device_of(device), count);
}

void draw_dci_polytriangle(HT_Renderer_Data* device, const HT_Rendition*, int count, const HT_DCI_Point*) {
  HPGL2_Driver& d = device_of(device);
  for (int t = 0; t + 2 < count; ++t) {
    if (t % 5 == 0 && d.abort_requested()) {
      d.abort_job();
      return;
    }
  }
}

void draw_dci_dot(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point*, const HT_RGB32*) {}

void draw_dci_elliptical_arc(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point*, const HT_DCI_Point*, double,
                             double, double, const HT_RGB32*) {}

void draw_dc_image(HT_Renderer_Data*) {}
void draw_dci_image(HT_Renderer_Data*) {}
