// One picture becomes one print job: begin and end of picture, the spool, the abort path and
// the sending of the wrapped job to the host's plotter output.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "hpgl2.h"
#include "hpgl2msg.h"
#include "resource.h"
#include "settings_rules.h"
#include "win.h"
#include "ztx_build.h"

namespace {

constexpr std::size_t kMaxPathBytes = 259;
constexpr int kJobNameMax = 255;

// Lead bytes of the double-byte code pages names come in (an 8-bit host's own text, a 9.x
// build's printer text); their second byte can be a backslash (0x5C), which is no folder
// separator there.
bool is_lead_byte(unsigned char byte, unsigned code_page) {
  switch (code_page) {
    case 932:
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
      return byte >= 0x81 && byte <= 0xFE;
    default:
      return false;
  }
}

}  // namespace

std::string base_name_8bit(std::string_view name, unsigned code_page) {
  std::size_t start = 0, dot = std::string_view::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (is_lead_byte(static_cast<unsigned char>(c), code_page) && i + 1 < name.size()) {
      ++i;  // the character's second byte is never a separator
    } else if (c == '\\' || c == '/' || c == ':') {
      start = i + 1;
      dot = std::string_view::npos;
    } else if (c == '.') {
      dot = i;
    }
  }
  const std::size_t end = dot == std::string_view::npos ? name.size() : dot;
  return std::string(name.substr(start, end - start));
}

std::size_t whole_characters(std::string_view text, std::size_t max, unsigned code_page) {
  std::size_t end = 0;
  while (end < text.size()) {
    const bool pair = is_lead_byte(static_cast<unsigned char>(text[end]), code_page) && end + 1 < text.size();
    const std::size_t next = end + (pair ? 2 : 1);
    if (next > max) break;
    end = next;
  }
  return end;
}

std::string job_name_from_document(const HT_String& document, const ztx::BuildInfo& build) {
#if ZTX_WIDE_HOST_TEXT
  // Printer text: host 10 forms it in code page 1252, hosts 9.x in their language's ANSI one.
  const unsigned code_page = build.printer_text_code_page;
  std::string text = win::wide_to_code_page(document_base_name(document.text()), code_page);
#else
  // The host's own 8-bit bytes, split in its code page.
  const unsigned code_page = build.ansi_code_page;
  std::string text = base_name_8bit(document.latin1(), code_page);
#endif
  // Half a double-byte character would leave the whole name unconvertible to UTF-16.
  text.resize(whole_characters(text, kJobNameMax, code_page));
  return text;
}

void HPGL2_Driver::begin_picture(HT_Document_Info* info) {
  HPGL2_Job_Settings& job = g_job_settings;
  pen_cache.reset();
  aborted = false;
  // Until the picture is set up it has no output: when a step below throws, the host's
  // end_picture that follows takes the short path and reports nothing of an earlier picture.
  output_suppressed = true;

  if (m_plotter_io) {
    m_plotter_io->open_document(info);
    plotter_io_open = true;
  }
  if (!m_plotter_io || !m_plotter_io->ready())
    throw HT_Error(GetResourceDllHandle(), kMsgFileWriter, "HPGL2_Driver::begin_picture", "m_plotter_io",
                   kHpgl2Revision);

  output_suppressed = false;
  job.spool_failed = false;
  job.spool_error = 0;
  job.job_name = info ? job_name_from_document(info->document_name(), ztx::build()) : std::string();
  job.job_name_wide = info ? document_base_name(info->document_name().text()) : std::u16string();

  // A spool and colour objects left by a picture the host never ended are closed and freed, not
  // leaked.
  if (job.spool_file) std::fclose(job.spool_file);
  job.spool_file = nullptr;
  release_color_objects();

  int checked = 0;
  try {
    checked = prepare_color_tables();
  } catch (...) {
    output_suppressed = true;
    throw;
  }
  if (!checked) {
    // The user has been told why; the picture runs on without output and without a spool.
    output_suppressed = true;
  } else {
    job.temp_dir_narrow = win::utf16_to_utf8(job.temp_dir);
    job.spool_path = job.temp_dir_narrow + "Tamo.dat";
    job.spool_error = ENAMETOOLONG;
    if (job.spool_path.size() <= kMaxPathBytes) {
      job.spool_file = std::fopen(job.spool_path.c_str(), "wb");
      job.spool_error = job.spool_file ? 0 : errno;
    }
    // Rows and their commands reach the spool in many small pieces: one large buffer makes them
    // few writes.
    if (job.spool_file) std::setvbuf(job.spool_file, nullptr, _IOFBF, std::size_t{1} << 20);
    if (!job.spool_file) {
      win::report_file_error("open", job.spool_path, job.spool_error);
      output_suppressed = true;
    } else if (!create_color_objects()) {
      output_suppressed = true;
      aborted = true;
    }
  }

  read_media_source();
  read_color_mode();
  write_pjl_header();
  write_page_setup();
  download_pen_palette();
  if (no_physical_pens) build_gamma_table();
  write_default_line_attributes();
#if ZTX_DEVICE_HAS_MERGE_TRANSPARENCY
  write_merge_transparency();
#endif

  char text[32];
  std::snprintf(text, sizeof text, "%s1%s%s0,0", "SP", "PU", "PA");
  write_job_text(text);
  pen_is_up = true;
  current_pen = -1;
  polygon_mode = 0;
}

void HPGL2_Driver::end_picture() {
  HPGL2_Job_Settings& job = g_job_settings;
  if (output_suppressed || aborted) {
    if (job.spool_file) std::fclose(job.spool_file);
    job.spool_file = nullptr;
    release_color_objects();
    close_plotter_io();
    abort_notify = nullptr;
    pen_cache.reset();
    return;
  }

  pen_is_up = true;
  current_x = current_y = 0;
  emit_PG();

  job.copies = 1;
  if (m_plotter_def && m_plotter_def->get_plotter_configuration())
    if (HT_Media_Configuration* media = m_plotter_def->get_plotter_configuration()->get_media_configuration())
      job.copies = settings_rules::hold_copies(media->copies());

  write_job_text("\x1b%-12345X@PJL EOJ\r\n");
  output_suppressed = false;
  release_color_objects();

  // Nothing truncated may reach the printer: a spool that was not written whole is not sent.
  bool spool_complete = job.spool_file && !job.spool_failed;
  if (job.spool_file && std::fclose(job.spool_file) != 0 && spool_complete) {
    spool_complete = false;
    job.spool_error = errno;
  }
  job.spool_file = nullptr;
  if (!spool_complete) {
    win::report_file_error("write", job.spool_path, job.spool_error);
  } else {
    std::string job_path = job.temp_dir_narrow + "JTRA.dat";
    if (fill_record_and_wrap(job_path)) send_job_file(job_path);
  }

  close_plotter_io();
  abort_notify = nullptr;
  pen_cache.reset();
}

void HPGL2_Driver::send_job_file(const std::string& job_path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(job_path.c_str(), "rb"), &std::fclose);
  if (!file) return;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return;
  long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return;
  const std::size_t n = static_cast<std::size_t>(size);
  const std::size_t block = n <= 65536 ? 4096 : 65536;
  std::vector<char> buffer(block);
  for (std::size_t sent = 0; sent < n;) {
    std::size_t want = std::min(block, n - sent);
    if (std::fread(buffer.data(), 1, want, file.get()) != want) {
      // The file shrank or failed under us: the printer must not take the cut-off job as whole.
      win::report_file_error("read", job_path, std::ferror(file.get()) ? errno : 0);
      aborted = true;
      return;
    }
    send_to_plotter_io(buffer.data(), static_cast<int>(want));
    sent += want;
  }
}

void HPGL2_Driver::close_plotter_io() {
  if (m_plotter_io && plotter_io_open) m_plotter_io->close();
  plotter_io_open = false;
}

int HPGL2_Driver::send_to_plotter_io(const void* data, int length) {
  if (aborted) return 0;
  if (m_plotter_io && m_plotter_io->write(data, length) == length) return 0;
  if (abort_notify) abort_notify->query(2);
  aborted = true;
  return 1;
}

int HPGL2_Driver::write_job_bytes(const void* data, int length) {
  HPGL2_Job_Settings& job = g_job_settings;
  if (!output_suppressed && job.spool_file && !job.spool_failed && length > 0) {
    if (std::fwrite(data, static_cast<std::size_t>(length), 1, job.spool_file) != 1) {
      job.spool_failed = true;
      job.spool_error = errno;
    }
  }
  return 0;
}

bool HPGL2_Driver::abort_requested() { return abort_notify && abort_notify->query(0) != 0; }

void HPGL2_Driver::abort_job() {
  end_picture();
  aborted = true;
  output_suppressed = true;
}
