// A device set up as the host sets it up, with the host's standard routines recorded, a
// progress object the test can make cancel, and short ways to call the drawing actions.
#pragma once

#include <string>
#include <vector>

#include "hpgl2draw.h"
#include "ht_standard.h"
#include "writers_fixture.h"

namespace draw_test {

// Answers the cancel query "cancel" from its n-th query on (0: never) and counts the queries.
class CountingProgress : public HT_Progress {
 public:
  int query(int code) override {
    if (code != 0) return 0;
    ++queries;
    return cancel_at > 0 && queries >= cancel_at ? 1 : 0;
  }
  int cancel_at = 0;
  int queries = 0;
};

class DrawFixture : public writers_test::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    HT_Set_Standard_Call_Recorder([this](const HT_Standard_Call& call) { standard.push_back(call); });
    progress = new CountingProgress;
    definition->get_shoebox()->set_progress(progress.get());
    // 423.33333 mm at 600 dpi is a window 10000 dots wide: x is mirrored as 9999 - x.
    media().set_printable_area({0, 423.33333f, 0, 500});
  }
  void TearDown() override {
    HT_Set_Standard_Call_Recorder(nullptr);
    DeviceFixture::TearDown();
  }

  // Names of the standard routines called so far.
  std::vector<std::string> standard_routines() const {
    std::vector<std::string> names;
    for (const auto& c : standard) names.push_back(c.routine);
    return names;
  }

  void polyline(const HT_Rendition& r, std::vector<HT_DCI_Point> p) {
    draw_dci_polyline(device, &r, static_cast<int>(p.size()), p.data());
  }
  void polygon(const HT_Rendition& r, std::vector<HT_DCI_Point> p, const HT_RGB32* color = nullptr) {
    draw_dci_polygon(device, &r, static_cast<int>(p.size()), p.data(), color);
  }
  void triangles(const HT_Rendition& r, std::vector<HT_DCI_Point> p) {
    draw_dci_polytriangle(device, &r, static_cast<int>(p.size()), p.data());
  }
  void arc(const HT_Rendition& r, HT_DCI_Point centre, HT_DCI_Point radii, double start, double end,
           double rotation = 0, const HT_RGB32* color = nullptr) {
    draw_dci_elliptical_arc(device, &r, &centre, &radii, start, end, rotation, color);
  }

  static HT_RGB32 rgb(uint8_t r, uint8_t g, uint8_t b) { return HT_RGB32{b, g, r, 255}; }

  std::vector<HT_Standard_Call> standard;
  HT_Smart_Pointer<CountingProgress> progress;
};

}  // namespace draw_test
