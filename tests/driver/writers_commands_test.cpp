// The HP-GL/2 command writers: exact bytes of each command, the polyline-encoded number form
// in both bases, the pen movement that opens and closes encoded runs, and the Emulation gate.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "writers_fixture.h"

namespace writers_test {
namespace {

using Call = std::function<void(HPGL2_Driver&)>;

// One call on the device paired with the exact text it must write. Two tests share the list: with
// Emulation on each call has to produce its text, with Emulation off the same calls have to
// produce nothing, so a case added here is checked both ways.
struct CommandCase {
  const char* name;
  Call call;
  std::string expected;
};

// Expected texts are formed from the command formats: "%d" integers, "%f" six decimals, "%.1f"
// for the sweep.
std::vector<CommandCase> command_cases() {
  // Static because the lambdas below name the array without capturing it, and they run after
  // command_cases() has returned. Bits are read from the high end of the used width: 1010 gives
  // pens 12,0,12,0 and 0101 gives 0,12,0,12, row after row.
  static const uint8_t kStripes[2] = {0x0A, 0x05};   // 1010, 0101 in the low four bits
  std::string pattern8 = "RF1,8,8,3,0,0,0,0,0,0,3";  // first row 0x81, the other seven empty
  // Seven empty rows of eight pixels make 56 zeros; with the eight values of the first row the
  // pattern has its full 64.
  for (int i = 0; i < 56; ++i) pattern8 += ",0";
  static const uint8_t kCorners[8] = {0x81, 0, 0, 0, 0, 0, 0, 0};
  // Several arguments are not written as given. RP writes one less than its argument, and nothing
  // from 1 downwards. LT takes -100 as the solid line and drops the width. CI and EA leave out
  // their first two arguments, and PW leaves out a pen of -1. LA skips an end or join that is 0
  // but keeps the comma before a lone join, hence "LA,2,5". WU writes 0 for -1 and 1 for the other
  // values tried.
  return {
      {"RP3", [](HPGL2_Driver& d) { d.emit_RP(3); }, "RP2;"},
      {"RP2", [](HPGL2_Driver& d) { d.emit_RP(2); }, "RP1;"},
      {"RP1", [](HPGL2_Driver& d) { d.emit_RP(1); }, ""},
      {"RP0", [](HPGL2_Driver& d) { d.emit_RP(0); }, ""},
      {"RPneg", [](HPGL2_Driver& d) { d.emit_RP(-4); }, ""},
      {"PG", [](HPGL2_Driver& d) { d.emit_PG(); }, ";PUSP0;PG;"},
      {"PD", [](HPGL2_Driver& d) { d.emit_PD(); }, "PD"},
      {"PU", [](HPGL2_Driver& d) { d.emit_PU(); }, "PU"},
      {"LTsolid", [](HPGL2_Driver& d) { d.emit_LT(-100, 7.5f); }, "LT"},
      {"LTneg", [](HPGL2_Driver& d) { d.emit_LT(-3, 12.7f); }, "LT-3,12.700000,1"},
      {"LTzero", [](HPGL2_Driver& d) { d.emit_LT(0, 0.0f); }, "LT0,0.000000,1"},
      {"LTlarge", [](HPGL2_Driver& d) { d.emit_LT(8, 1234567.5f); }, "LT8,1234567.500000,1"},
      {"RR", [](HPGL2_Driver& d) { d.emit_RR(-10, 0); }, "RR-10,0"},
      {"RRlimits", [](HPGL2_Driver& d) { d.emit_RR(2147483647, -2147483647 - 1); },
       "RR2147483647,-2147483648"},
      {"CI", [](HPGL2_Driver& d) { d.emit_CI(500, 600, 250); }, "CI250"},
      {"CIzero", [](HPGL2_Driver& d) { d.emit_CI(-1, -1, 0); }, "CI0"},
      {"EA", [](HPGL2_Driver& d) { d.emit_EA(1, 2, -300, 400); }, "EA-300,400"},
      {"AA", [](HPGL2_Driver& d) { d.emit_AA(10, 20, -90.0f); }, "PDAA10,20,-90.0"},
      {"AAzero", [](HPGL2_Driver& d) { d.emit_AA(0, 0, 0.0f); }, "PDAA0,0,0.0"},
      // 359.95 is held as 359.950012..., which is above the half.
      {"AAcarry", [](HPGL2_Driver& d) { d.emit_AA(-5, 7, 359.95f); }, "PDAA-5,7,360.0"},
      // Exact halves round to the even digit, as C's formatting does.
      {"AAhalfdown", [](HPGL2_Driver& d) { d.emit_AA(1, 1, 12.25f); }, "PDAA1,1,12.2"},
      {"AAhalfup", [](HPGL2_Driver& d) { d.emit_AA(1, 1, -12.75f); }, "PDAA1,1,-12.8"},
      {"AC", [](HPGL2_Driver& d) { d.emit_AC(-1, -2); }, "AC-1,-2"},
      {"PM0", [](HPGL2_Driver& d) { d.emit_PM0(); }, "PM0"},
      {"PM2FP", [](HPGL2_Driver& d) { d.emit_PM2FP(); }, "PM2FP"},
      {"LAnone", [](HPGL2_Driver& d) { d.emit_LA(0, 0); }, ""},
      {"LAboth", [](HPGL2_Driver& d) { d.emit_LA(4, 4); }, "LA1,4,2,4"},
      {"LAjoins", [](HPGL2_Driver& d) { d.emit_LA(0, 5); }, "LA,2,5"},
      {"LAends", [](HPGL2_Driver& d) { d.emit_LA(3, 0); }, "LA1,3"},
      {"LAneg", [](HPGL2_Driver& d) { d.emit_LA(-1, -2); }, "LA1,-1,2,-2"},
      {"UL1", [](HPGL2_Driver& d) { d.emit_UL(1); }, "UL3,30,20"},
      {"UL2", [](HPGL2_Driver& d) { d.emit_UL(2); }, "UL3,0,20"},
      {"UL3", [](HPGL2_Driver& d) { d.emit_UL(3); }, "UL3,26,12,0,12"},
      {"UL4", [](HPGL2_Driver& d) { d.emit_UL(4); }, "UL3,25,75"},
      {"UL5", [](HPGL2_Driver& d) { d.emit_UL(5); }, ""},
      {"UL6", [](HPGL2_Driver& d) { d.emit_UL(6); }, "UL3,75,25"},
      {"UL7", [](HPGL2_Driver& d) { d.emit_UL(7); }, "UL3,60,40"},
      {"UL8", [](HPGL2_Driver& d) { d.emit_UL(8); }, "UL6,40,12,12,12,12,12"},
      {"UL0", [](HPGL2_Driver& d) { d.emit_UL(0); }, ""},
      {"NP", [](HPGL2_Driver& d) { d.emit_NP(16); }, "NP16CR0,255,0,255,0,255"},
      {"PC", [](HPGL2_Driver& d) { d.emit_PC(7, 255, 128, 0); }, "PC7,255,128,0"},
      {"PWall", [](HPGL2_Driver& d) { d.emit_PW(-1, 0.35f); }, "PW0.350000"},
      {"PWpen", [](HPGL2_Driver& d) { d.emit_PW(5, 0.5f); }, "PW0.500000,5"},
      {"PWzero", [](HPGL2_Driver& d) { d.emit_PW(0, 0.0f); }, "PW0.000000,0"},
      {"WU0", [](HPGL2_Driver& d) { d.emit_WU(-1); }, "WU0"},
      {"WU1", [](HPGL2_Driver& d) { d.emit_WU(0); }, "WU1"},
      {"WU1b", [](HPGL2_Driver& d) { d.emit_WU(7); }, "WU1"},
      {"RFsmall", [](HPGL2_Driver& d) { d.emit_RF(2, 4, 2, kStripes, 12, 0); },
       "RF2,4,2,12,0,12,0,0,12,0,12"},
      {"RF8x8", [](HPGL2_Driver& d) { d.emit_RF(1, 8, 8, kCorners, 3, 0); }, pattern8},
      {"FT", [](HPGL2_Driver& d) { d.emit_FT(); }, "FT"},
      {"FT4", [](HPGL2_Driver& d) { d.emit_FT4(); }, "FT4,15"},
      {"FT3_0", [](HPGL2_Driver& d) { d.emit_FT3_0(); }, "FT3,15,0"},
      {"FT3_45", [](HPGL2_Driver& d) { d.emit_FT3_45(); }, "FT3,15,45"},
      {"FT3_135", [](HPGL2_Driver& d) { d.emit_FT3_135(); }, "FT3,15,135"},
      {"FT3_90", [](HPGL2_Driver& d) { d.emit_FT3_90(); }, "FT3,15,90"},
  };
}

class WritersTest : public DeviceFixture {};

// Each case gets a spool of its own from capture(), but the device and its state carry over from
// one case to the next. The PM0 case sets polygon_mode, and the PM2FP case right after it clears
// it again.
TEST_F(WritersTest, EachCommandWritesItsExactText) {
  attach();
  for (const CommandCase& c : command_cases()) {
    EXPECT_EQ(capture([&] { c.call(*device); }), c.expected) << c.name;
  }
}

TEST_F(WritersTest, NothingIsWrittenWithEmulationOff) {
  // Has to come before attach(), which hands the device a copy of the definition as it stands at
  // that moment.
  set_config(u"Emulation", 0);
  attach();
  for (const CommandCase& c : command_cases()) {
    EXPECT_EQ(capture([&] { c.call(*device); }), "") << c.name;
  }
}

TEST_F(WritersTest, SelectPenKeepsCurrentAndPrevious) {
  attach();
  // A value that differs from the pens used below, so the first selection counts as a change and
  // -1 can be recognised later as the previous pen.
  device->current_pen = -1;
  EXPECT_EQ(capture([&] { device->emit_SP(3); }), "SP3");
  EXPECT_EQ(device->current_pen, 3);
  EXPECT_EQ(device->previous_pen, -1);
  // The same pen again: nothing at all happens.
  EXPECT_EQ(capture([&] { device->emit_SP(3); }), "");
  // Had the repeated selection run the bookkeeping again, the previous pen would now be 3.
  EXPECT_EQ(device->previous_pen, -1);
  EXPECT_EQ(capture([&] { device->emit_SP(5); }), "SP5");
  EXPECT_EQ(device->current_pen, 5);
  EXPECT_EQ(device->previous_pen, 3);
}

// Emulation gates the bytes, not the bookkeeping: pens, the black pen and polygon mode must follow
// the calls even though the spool stays empty.
TEST_F(WritersTest, StateIsKeptWhileEmulationIsOff) {
  set_config(u"Emulation", 0);
  attach();
  device->current_pen = -1;
  // Starts away from 7, so the value checked below can only come from emit_PC.
  device->black_pen = 0;
  std::string bytes = capture([&] {
    device->emit_SP(4);
    device->emit_PC(7, 0, 0, 0);
    device->emit_PC(2, 0, 0, 1);  // not black: black_pen stays 7
    device->emit_PM0();
  });
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(device->current_pen, 4);
  EXPECT_EQ(device->previous_pen, -1);
  EXPECT_EQ(device->black_pen, 7);
  EXPECT_EQ(device->polygon_mode, 1);
  // Needs no capture(): with Emulation off it writes nothing, and only the flag is of interest.
  device->emit_PM2FP();
  EXPECT_EQ(device->polygon_mode, 0);
}

TEST_F(WritersTest, BlackPenFollowsTheLastBlackColour) {
  attach();
  EXPECT_EQ(capture([&] { device->emit_PC(3, 0, 0, 0); }), "PC3,0,0,0");
  EXPECT_EQ(device->black_pen, 3);
  // Red 10 is already not black; the test is for exactly 0,0,0, so pen 3 stays.
  capture([&] { device->emit_PC(4, 10, 0, 0); });
  EXPECT_EQ(device->black_pen, 3);
}

// ---- polyline-encoded numbers ------------------------------------------------------------------

struct EncodeCase {
  // The most negative value folds to 2^32 + 1, which does not fit in 32 bits, so the folding needs
  // a wider type.
  int32_t value;
  // Plain digits lie in 63 to 94 and the last one in 95 to 126, which is how a reader finds the
  // end of a number without a separator. For 1000, folded 2000, the digits 16, 30 and 1 become 79
  // 'O', 93 ']' and 96 '`'.
  std::string seven;  // 7-bit form
  // Plain digits lie in 63 to 126 and the last one in 191 to 254. For 1000 the digits 16 and 31
  // become 79 'O' and 222, which is 0xDE.
  std::string eight;  // 8-bit form
};

// Fold the sign into bit 0 (v >= 0: 2v, else 1 - 2v), then digits least significant first:
// 7-bit 5 bits per digit, 63 + digit, last 95 + digit; 8-bit 6 bits, 63 + digit, last 191 + digit.
const EncodeCase kEncodeCases[] = {
    {0, "_", "\xBF"},
    {1, "a", "\xC1"},
    {-1, "b", "\xC2"},
    {15, "}", "\xDD"},                          // folded 30
    {16, "?`", "\xDF"},                         // folded 32: two digits in 7 bits, one in 8
    {-15, "~", "\xDE"},                         // folded 31: the largest one-digit 7-bit number
    {-16, "@`", "\xE0"},                        // folded 33
    {-31, "^`", "\xFE"},                        // folded 63: the largest one-digit 8-bit number
    {32, "?a", "?\xC0"},                        // folded 64
    {-32, "@a", "@\xC0"},                       // folded 65
    {100, "Ge", "G\xC2"},                       // folded 200 = 6*32 + 8 = 3*64 + 8
    {-100, "He", "H\xC2"},                      // folded 201
    {1000, "O]`", "O\xDE"},                     // folded 2000 = 1*1024 + 30*32 + 16 = 31*64 + 16
    {2147483647, "]^^^^^b", "}~~~~\xC2"},       // folded 2^32 - 2
    {-2147483647 - 1, "@?????c", "@????\xC3"},  // folded 2^32 + 1
};

TEST_F(WritersTest, EncodedNumbersInBothBases) {
  for (const EncodeCase& c : kEncodeCases) {
    // The longest text is the most negative value in the 7-bit form: seven digits and the
    // terminator, so at least 8 chars are needed.
    char buffer[kPeNumberMax];
    device->encode_pe_number_7bit(c.value, buffer);
    EXPECT_EQ(std::string(buffer), c.seven) << c.value;
    // The buffer still holds the 7-bit text, which can be longer: 16 takes two digits there and
    // one here. The comparison holds only if the encoder writes its own terminator.
    device->encode_pe_number_8bit(c.value, buffer);
    EXPECT_EQ(std::string(buffer), c.eight) << c.value;
  }
}

// ---- pen movement ------------------------------------------------------------------------------

TEST_F(WritersTest, EncodedRunOpensOnceAndClosesOnRequest8Bit) {
  // This capability makes move_to write PE runs; without it the moves come out as PA, PU and PD.
  set_capability(u"Optional_HPGL2_Cmds_Supported", 1);
  attach();
  ASSERT_FALSE(device->pe_7bit);
  std::string bytes = capture([&] {
    device->move_to(0, 0, true);       // where the pen already is, lifted: nothing
    device->move_to(100, -100, true);  // opens the run
    device->move_to(1000, 0, false);   // pen down: no flag
    device->move_to(1000, 0, false);   // unchanged: nothing
    device->move_to(0, 0, true);
    device->close_polyline_encoded();
    device->close_polyline_encoded();  // nothing open any more
    device->move_to(1, 1, false);      // a new run
    device->close_polyline_encoded();
  });
  // '<' marks a move with the pen up and '=' absolute coordinates, repeated before each point.
  // G\xC2 is 100, H\xC2 is -100, O\xDE is 1000 and \xBF is 0. The second close adds no further
  // ';'.
  EXPECT_EQ(bytes, std::string("PE<=G\xC2H\xC2") + "=O\xDE\xBF" + "<=\xBF\xBF" + ";" + "PE=\xC1\xC1" + ";");
  EXPECT_FALSE(device->pe_open);
  EXPECT_EQ(device->current_x, 1);
  EXPECT_EQ(device->current_y, 1);
  EXPECT_FALSE(device->pen_is_up);
}

TEST_F(WritersTest, EncodedRunIn7BitForm) {
  set_capability(u"Optional_HPGL2_Cmds_Supported", 1);
  // Port code 4 selects the 7-bit form; with the fixture's default port the device uses 8 bits.
  config().get_io_configuration()->set_port_code(4);
  attach();
  ASSERT_TRUE(device->pe_7bit);
  std::string bytes = capture([&] {
    device->move_to(100, -100, true);
    device->move_to(1000, 1, false);
    device->move_to(-1, 0, false);
    device->close_polyline_encoded();
  });
  // The 7 after PE announces the base once for the whole run. Then come 100 "Ge" and -100 "He"
  // with the pen up, 1000 "O]`" and 1 "a", and -1 "b" and 0 "_".
  EXPECT_EQ(bytes, "PE7<=GeHe=O]`a=b_;");
}

TEST_F(WritersTest, PlainMovesWritePenChangesAndAbsolutePoints) {
  attach();
  std::string bytes = capture([&] {
    device->move_to(10, 20, true);   // already up: only the point
    device->move_to(30, 40, false);  // down, then the point
    device->move_to(30, 40, false);  // nothing changes
    device->move_to(30, 40, true);   // only the pen goes up
    device->move_to(-5, 0, true);
    device->move_to(-5, 0, false);
  });
  // A change of pen and a change of place are written independently: the fourth call gives only
  // PU, the fifth only PA-5,0 and the last only PD.
  EXPECT_EQ(bytes, "PA10,20PDPA30,40PUPA-5,0PD");
  EXPECT_FALSE(device->pe_open);
}

TEST_F(WritersTest, PolygonModeRewritesTheCurrentPointOnce) {
  set_capability(u"Optional_HPGL2_Cmds_Supported", 1);
  attach();
  std::string bytes = capture([&] {
    device->move_to(5, 5, true);
    // Ends the run before PM0 is written. Inside a run the letters P and M (80 and 77) fall in the
    // range of the number digits.
    device->close_polyline_encoded();
    device->emit_PM0();
    device->add_polygon_vertex(5, 5, true);  // same point, but polygon mode: written again
    device->add_polygon_vertex(5, 5, true);  // polygon mode is over: nothing
    // The run opened by the first vertex is still open, so no new PE appears. Both coordinates are
    // written although only x changed.
    device->move_to(6, 5, false);
    device->close_polyline_encoded();
    device->emit_PM2FP();
  });
  // 5 folds to 10: 10 + 191 = 0xC9; 6 folds to 12: 0xCB.
  EXPECT_EQ(bytes, std::string("PE<=\xC9\xC9;") + "PM0" + "PE<=\xC9\xC9" + "=\xCB\xC9;" + "PM2FP");
  EXPECT_EQ(device->polygon_mode, 0);
}

// move_to keeps position, pen and run flag up to date without output, while add_polygon_vertex
// leaves the position alone, so 70,80 must survive the vertex at 90,90.
TEST_F(WritersTest, MovesWithEmulationOffKeepThePenStateOnly) {
  set_capability(u"Optional_HPGL2_Cmds_Supported", 1);
  set_config(u"Emulation", 0);
  attach();
  std::string bytes = capture([&] {
    device->move_to(70, 80, false);
    device->close_polyline_encoded();  // leaves the run flag as it is
    device->emit_PM0();
    device->add_polygon_vertex(90, 90, true);  // no move at all while output is off
  });
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(device->current_x, 70);
  EXPECT_EQ(device->current_y, 80);
  EXPECT_FALSE(device->pen_is_up);
  EXPECT_TRUE(device->pe_open);
  // emit_PM0 sets the flag to 1 even with Emulation off, so the 0 comes from add_polygon_vertex,
  // which ends the mode although it makes no move.
  EXPECT_EQ(device->polygon_mode, 0);
}

TEST_F(WritersTest, EncodedDigitsReachTheJobUnchanged) {
  set_capability(u"Optional_HPGL2_Cmds_Supported", 1);
  attach();
  // A whole job rather than capture(), so the bytes above 0x7F take the full way from picture
  // begin to spool file and must arrive as single bytes, not converted as text.
  std::string job = run_job([](HPGL2_Driver& d) {
    d.move_to(100, 1000, false);
    d.move_to(-2147483647 - 1, 2147483647, true);
    d.close_polyline_encoded();
  });
  const std::string run = std::string("PE=G\xC2O\xDE") + "<=@????\xC3}~~~~\xC2;";
  // The job has already selected pen 1 and gone to 0,0 with plain commands before the drawing
  // starts. Ending the picture then adds the page end and the PJL trailer after the closed run.
  std::string expected_tail = "SP1PUPA0,0" + run + ";PUSP0;PG;" + ESC + "%-12345X@PJL EOJ\r\n";
  // Stops the test when the job is too short; the unsigned subtraction below would wrap and substr
  // would throw.
  ASSERT_GE(job.size(), expected_tail.size());
  EXPECT_EQ(job.substr(job.size() - expected_tail.size()), expected_tail);
}

TEST(CountChars, StopAtTheTerminator) {
  EXPECT_EQ(count_wide_chars(u"PE7<="), 5);
  EXPECT_EQ(count_wide_chars(u""), 0);
  // Bytes above 0x7F are negative where char is signed; they still count as one each, and only the
  // null ends the count.
  EXPECT_EQ(count_narrow_chars("\xBF\xC1"), 2);
  EXPECT_EQ(count_narrow_chars(""), 0);
}

}  // namespace
}  // namespace writers_test
