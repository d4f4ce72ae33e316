// The job file: a header derived by hand for a record filled the way the driver fills it, the
// spool in data packets of every awkward size, the trailer, and each way the wrap gives up.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hpgl2attr.h"
#include "job_settings.h"
#include "test_temp.h"
#include "test_util.h"
#include "win.h"

namespace fs = std::filesystem;

namespace {

using jtra_test::Bytes;
using jtra_test::frame;
using jtra_test::hex;
using jtra_test::Packet;

int open_descriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

Bytes read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The trailer of every driver job: 25, 22, attribute 275 = 1, 19.
Bytes driver_trailer() {
  return concat({frame(25, ""), frame(22, ""), frame(18, "01 13 00 00 00 01"), frame(19, "00")});
}

class Wrap : public jtra_test::PinnedTime {
 protected:
  void SetUp() override {
    PinnedTime::SetUp();
    ztx_test::TempPattern pattern("ztxwrap-XXXXXX");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    spool = (dir / "Tamo.dat").string();
    job = (dir / "JTRA.dat").string();
    reset_job_settings();
    win::set_user_name(u"alice");
    win::set_computer_name(u"PLOTHOST");
    win::set_message_box_recorder([](const win::MessageBoxRecord&) {});
    fill_driver_settings();
    ASSERT_EQ(JTRALib_Open(&record), JTRA_OK);
    // The golden header is that of a build with 8-bit job names, whatever this build is; the
    // computer name follows the host text of the generation it is compiled for.
    ztx::BuildInfo host10 = ztx::build();
    host10.host = 100;
    host10.wide_job_names = false;
    fill_job_record(&record, 1, host10);
  }
  void TearDown() override {
    win::set_user_name(std::nullopt);
    win::set_computer_name(std::nullopt);
    win::set_message_box_recorder(nullptr);
    reset_job_settings();
    fs::remove_all(dir);
    PinnedTime::TearDown();
  }

  // A job as a user sets one up: every group of fields carries a value of its own.
  static void fill_driver_settings() {
    HPGL2_Job_Settings& j = g_job_settings;
    j.job_name = "site plan";
    j.job_name_wide = u"site plan";
    j.copies = 2;
    j.db_header_value = 0x0102;
    j.media_source_kind = 0, j.media_flag = 1;
    j.media_value_a = 5, j.media_value_b = 7, j.paper_code = 30;
    j.vorn_print_method = 4, j.print_mode = 2, j.print_eco = 1;
    j.selected_color = 1, j.profile = 2;
    j.dry_page = 2, j.dry_scan = 1, j.safty_lead = 2, j.cut_speed = 3;
    j.box_mode = 2, j.save_print = 1, j.box_id = 0x1234;
  }

  Bytes write_spool(std::size_t size) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 16));
    std::ofstream(spool, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    return data;
  }

  int wrap(const JtraCalls& calls = kJtraLibrary) {
    testing::internal::CaptureStderr();
    int rc = wrap_job_with_attributes(&record, spool.c_str(), job.c_str(), calls);
    err = testing::internal::GetCapturedStderr();
    return rc;
  }

  fs::path dir;
  std::string spool, job, err;
  JTRA_Job_Record record{};
};

// The header for the settings above, byte by byte. The job-information items: output method
// 2; box 3 with one entry {0, 0x1234, 0}; job name and owner in character set 3; item 0x000D 7;
// the driver's identity bytes, 16 zero bytes and "PLOTHOST" in UTF-16LE twice; the pinned
// time 2008-03-14 09:05:07 UTC, a Friday.
Bytes expected_header() {
  // The computer name: UTF-16 from wide hosts, the ANSI bytes from older ones.
  const char* plothost = ZTX_WIDE_HOST_TEXT ? "50 00 4C 00 4F 00 54 00 48 00 4F 00 53 00 54 00"
                                            : "50 4C 4F 54 48 4F 53 54 00 00 00 00 00 00 00 00";
  const std::string info_0118 = std::string("01 18 00 40 5A 54 58 35 34 30 2D 48 50 47 4C 32 00 00 00 01") +
                                " 00000000 00000000 00000000 00000000 " + plothost + " " + plothost;
  const std::string job_info =
      "00 07"
      " 00 F0 00 01 02"
      " 01 30 00 0D 03 00 01 00000000 12 34 00000000"
      " 00 04 00 0C 00 03 09 73 69 74 65 20 70 6C 61 6E"
      " 00 06 00 08 00 03 05 61 6C 69 63 65"
      " 00 0D 00 01 07 " +
      info_0118 + " 00 09 00 08 7D 83 75 00 09 05 1B 58";
  return concat({
      frame(107, job_info),
      frame(18, "07 D7 00 02"),                 // copies
      frame(29, "00000000 40 11 5A 54 05 40"),  // driver identity
      frame(29, "00000000 40 17 00 60"),        // 96
      frame(29, "00000000 40 18 01 02"),        // media database header value
      frame(29, "00000000 40 1D 05"),           // colour, profile 2
      frame(20, "00000000"),
      frame(21, "07 D7 00 01"),
      frame(23, "00000000"),
      frame(24, "08 5C 00 03 09 73 69 74 65 20 70 6C 61 6E"),  // document name
      frame(24, "00 2E 84 04 4A 54 52 41"),                    // library tag 132
      frame(24, "07 D7 00 01"),
      frame(24, "07 FA 03"),                                // print method 4 sent as 3
      frame(24, "08 A9 02"),                                // media flag, roll source
      frame(24, "08 6E 01 C9 00 00"),                       // source P0
      frame(24, "07 ED 05 FE 00 1E 00000000 00000000 01"),  // medium 5, paper code 30
      frame(24, "08 A6 01 00 07"),                          // media value b
      frame(24, "09 27 02"),                                // print mode
      frame(29, "00000000 40 06 01 01 21"),                 // dry page row 2: 30 s
      frame(29, "00000000 40 06 01 02 03"),                 // dry scan row 1: none
      frame(29, "00000000 40 06 01 03 11"),                 // safety lead row 2: 20 mm
      frame(29, "00000000 40 06 01 09 1B"),                 // cut speed row 3: slow
      frame(29, "00000000 40 14 02"),                       // economy
  });
}

TEST_F(Wrap, HeaderOfADriverFilledRecordIsGolden) {
  const Bytes spool_bytes = write_spool(3);
  ASSERT_EQ(wrap(), 0) << err;
  EXPECT_EQ(err, "");
  const Bytes expected =
      concat({expected_header(), frame(26, "01" + jtra_test::to_hex(spool_bytes)), driver_trailer()});
  const Bytes got = read_bytes(job);
  EXPECT_EQ(jtra_test::to_hex(got), jtra_test::to_hex(expected));
  EXPECT_EQ(JTRALib_Close(&record), JTRA_ERR_NOT_OPEN);  // the wrap closed the record
}

// Packets of at most 65534 data bytes; chunks of 655340 bytes hold exactly ten. Only the very
// last packet says that nothing follows, also when the spool ends on a chunk boundary.
TEST_F(Wrap, DataPacketsCarryTheSpoolExactlyWithTheirFlags) {
  struct Case {
    std::size_t size;
    std::size_t full_packets;  // of 65534 bytes
    std::size_t tail;          // bytes of a last, shorter packet; 0 for none
  } cases[] = {{1, 0, 1}, {65534, 1, 0}, {65535, 1, 1}, {655340, 10, 0}, {655341, 10, 1}};
  const std::size_t header_packets = jtra_test::packets_of(expected_header()).size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const Bytes spool_bytes = write_spool(c.size);
    ASSERT_EQ(wrap(), 0) << err;
    const std::vector<Packet> packets = jtra_test::packets_of(read_bytes(job));
    const std::size_t data_packets = c.full_packets + (c.tail ? 1 : 0);
    ASSERT_EQ(packets.size(), header_packets + data_packets + 4);
    for (std::size_t i = 0; i < data_packets; ++i) {
      const Packet& p = packets[header_packets + i];
      EXPECT_EQ(p.command, 26);
      EXPECT_EQ(p.payload.size(), 1 + (i < c.full_packets ? 65534 : c.tail)) << i;
      EXPECT_EQ(p.flag, i + 1 < data_packets ? 0x02 : 0x00) << i;
    }
    EXPECT_EQ(jtra_test::data_of(packets), spool_bytes);
    const std::vector<Packet> trailer(packets.end() - 4, packets.end());
    EXPECT_EQ(trailer, jtra_test::packets_of(driver_trailer()));
    ASSERT_EQ(JTRALib_Open(&record), JTRA_OK);  // reopened for the next size: defaults again
    fill_job_record(&record, 1, ztx::build());
  }
}

TEST_F(Wrap, FileFailuresNameTheFileAndLeaveNothingBehind) {
  write_spool(100);
  const int descriptors = open_descriptors();

  spool = (dir / "missing.dat").string();
  EXPECT_EQ(wrap(), 1);
  EXPECT_EQ(err, "ERROR!: Can't open the file \"" + spool + "\".\n");
  EXPECT_FALSE(fs::exists(job));

  spool = (dir / "Tamo.dat").string();
  job = (dir / "no-such-folder" / "JTRA.dat").string();
  EXPECT_EQ(wrap(), 1);
  EXPECT_EQ(err, "ERROR!: Can't open the file \"" + job + "\".\n");
  EXPECT_EQ(open_descriptors(), descriptors);
}

// A file-size limit makes the job file refuse bytes: in the middle of the data, or only when
// the last buffered bytes reach the file at its close.
TEST_F(Wrap, AJobFileThatCannotTakeTheBytesIsAFailure) {
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  for (std::size_t size : {100, 200000}) {
    SCOPED_TRACE(size);
    write_spool(size);
    const int descriptors = open_descriptors();
    struct rlimit small = old;
    small.rlim_cur = 64;
    // The limit holds for every file the process writes, so the error line is caught in a pipe:
    // a captured-stderr file would be cut at 64 bytes too, once TMPDIR makes the line longer.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    std::fflush(stderr);
    const int saved_stderr = dup(2);
    dup2(pipe_ends[1], 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int rc = wrap_job_with_attributes(&record, spool.c_str(), job.c_str(), kJtraLibrary);
    setrlimit(RLIMIT_FSIZE, &old);
    std::fflush(stderr);
    dup2(saved_stderr, 2);
    close(saved_stderr);
    close(pipe_ends[1]);
    err.clear();
    char chunk[512];
    for (ssize_t n; (n = read(pipe_ends[0], chunk, sizeof chunk)) > 0;)
      err.append(chunk, static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(err, "ERROR!: Can't write the file \"" + job + "\".\n");
    EXPECT_FALSE(fs::exists(job));
    EXPECT_EQ(open_descriptors(), descriptors);
    ASSERT_EQ(JTRALib_Open(&record), JTRA_OK);
    fill_job_record(&record, 1, ztx::build());
  }
  signal(SIGXFSZ, old_handler);
}

TEST_F(Wrap, ARecordTheLibraryRefusesRemovesTheStaleJobFile) {
  write_spool(100);
  std::ofstream(job) << "an older job";
  record.trailer_mode = 7;
  EXPECT_EQ(wrap(), JTRA_ERR_TRAILER_MODE);
  EXPECT_EQ(err, "ERROR!: JTRALib_CreateHeader failed. code = 1005.\n");
  EXPECT_FALSE(fs::exists(job));
}

// Library calls that answer wrongly. A sizing call that answers 0 or no length must not pass
// for success, and a data call must use up its input.
TEST_F(Wrap, FailingBuildersStopTheWrapWithTheirCode) {
  using Header = int32_t (*)(const JTRA_Job_Record*, uint8_t*, uint32_t*);
  using Data = int32_t (*)(const JTRA_Job_Record*, const uint8_t**, uint32_t*, uint8_t*, uint32_t*, int32_t);
  const Header sizing_ok = [](const JTRA_Job_Record*, uint8_t*, uint32_t*) -> int32_t { return 0; };
  const Header sizing_no_length = [](const JTRA_Job_Record*, uint8_t*, uint32_t* len) -> int32_t {
    *len = 0;
    return JTRA_ERR_BUFFER_SIZE;
  };
  const Header header_no_memory = [](const JTRA_Job_Record* r, uint8_t* out, uint32_t* len) -> int32_t {
    return out ? JTRA_ERR_NO_MEMORY : JTRALib_CreateHeader(r, out, len);
  };
  const Header trailer_no_memory = [](const JTRA_Job_Record* r, uint8_t* out, uint32_t* len) -> int32_t {
    return out ? JTRA_ERR_NO_MEMORY : JTRALib_CreateTrailer(r, out, len);
  };
  const Data data_sizing_ok = [](const JTRA_Job_Record*, const uint8_t**, uint32_t*, uint8_t*, uint32_t*,
                                 int32_t) -> int32_t { return 0; };
  const Data data_bad_argument = [](const JTRA_Job_Record* r, const uint8_t** d, uint32_t* n, uint8_t* out,
                                    uint32_t* len, int32_t last) -> int32_t {
    return out ? JTRA_ERR_BAD_ARGUMENT : JTRALib_GetData(r, d, n, out, len, last);
  };
  const Data data_stuck = [](const JTRA_Job_Record* r, const uint8_t** d, uint32_t* n, uint8_t* out,
                             uint32_t* len, int32_t last) -> int32_t {
    return out ? JTRA_MORE_DATA : JTRALib_GetData(r, d, n, out, len, last);
  };
  struct Case {
    const char* what;
    JtraCalls calls;
    int rc;
    std::string line;
  } cases[] = {
      {"header sizing answers 0",
       {sizing_ok, JTRALib_GetData, JTRALib_CreateTrailer, JTRALib_Close},
       1,
       "ERROR!: JTRALib_CreateHeader failed. code = 0.\n"},
      {"header sizing without length",
       {sizing_no_length, JTRALib_GetData, JTRALib_CreateTrailer, JTRALib_Close},
       103,
       "ERROR!: JTRALib_CreateHeader failed. code = 103.\n"},
      {"header without memory",
       {header_no_memory, JTRALib_GetData, JTRALib_CreateTrailer, JTRALib_Close},
       102,
       "ERROR!: JTRALib_CreateHeader failed. code = 102.\n"},
      {"data sizing answers 0",
       {JTRALib_CreateHeader, data_sizing_ok, JTRALib_CreateTrailer, JTRALib_Close},
       1,
       "ERROR!: JTRALib_GetData failed. code = 0.\n"},
      {"data refused",
       {JTRALib_CreateHeader, data_bad_argument, JTRALib_CreateTrailer, JTRALib_Close},
       104,
       "ERROR!: JTRALib_GetData failed. code = 104.\n"},
      {"data never used up",
       {JTRALib_CreateHeader, data_stuck, JTRALib_CreateTrailer, JTRALib_Close},
       9001,
       "ERROR!: JTRALib_GetData failed. code = 9001.\n"},
      {"trailer sizing answers 0",
       {JTRALib_CreateHeader, JTRALib_GetData, sizing_ok, JTRALib_Close},
       1,
       "ERROR!: JTRALib_CreateTrailer failed. code = 0.\n"},
      {"trailer without memory",
       {JTRALib_CreateHeader, JTRALib_GetData, trailer_no_memory, JTRALib_Close},
       102,
       "ERROR!: JTRALib_CreateTrailer failed. code = 102.\n"},
  };
  write_spool(70000);
  const int descriptors = open_descriptors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(job) << "an older job";
    EXPECT_EQ(wrap(c.calls), c.rc);
    EXPECT_EQ(err, c.line);
    EXPECT_FALSE(fs::exists(job));
    EXPECT_EQ(open_descriptors(), descriptors);
  }
}

}  // namespace
