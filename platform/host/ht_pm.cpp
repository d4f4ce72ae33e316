// Property-manager stand-in: the text form of the driver resource file, its folders and
// properties, and the capability loader that reads it.
#include "ht_pm.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

constexpr std::uintmax_t kMaxFileBytes = 1u << 20;  // a resource file is small; refuse more

// Never returns, so from_utf8 can call it from a branch that leaves its code point and length
// unset.
[[noreturn]] void bad_file(const std::string& why) {
  throw HT_Error(nullptr, PM_ERROR_BAD_FILE, "PM_Object::load", why, "");
}

// Decodes one sequence per pass: the lead byte gives the length and the top bits, and each
// continuation byte adds six more. E2 82 AC becomes the single unit 20AC. F0 9F 98 80 gives 1F600,
// which is stored as the surrogate pair D83D DE00.
std::u16string from_utf8(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    uint32_t c;
    std::size_t n;
    if (b < 0x80)
      c = b, n = 1;
    else if ((b & 0xE0) == 0xC0)
      c = b & 0x1F, n = 2;
    else if ((b & 0xF0) == 0xE0)
      c = b & 0x0F, n = 3;
    else if ((b & 0xF8) == 0xF0)
      c = b & 0x07, n = 4;
    else
      bad_file("text is not UTF-8");
    // Must come before the continuation loop, which indexes up to n - 1 bytes past i. A sequence
    // cut off by the end of the text stops here.
    if (i + n > text.size()) bad_file("text is not UTF-8");
    for (std::size_t k = 1; k < n; ++k) {
      unsigned char cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) bad_file("text is not UTF-8");
      c = c << 6 | (cb & 0x3F);
    }
    i += n;
    // Values in the surrogate range or past 10FFFF have no valid UTF-16 form of their own, so they
    // are refused before encoding.
    if (c >= 0x110000 || (c >= 0xD800 && c < 0xE000)) bad_file("text is not UTF-8");
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// The result is a view into the caller's text and must not outlive it. A trailing '\r' goes too,
// because the file is read in binary and CRLF line ends keep it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

// A single forward pass with no rewind. At the end, name and type keep their previous values.
bool PM_Iterator::nextNode(HT_String& name, int& type) {
  if (m_next >= m_nodes.size()) return false;
  name = m_nodes[m_next].first;
  type = m_nodes[m_next].second;
  ++m_next;
  return true;
}

PM_Object::PM_Object(HT_Smart_Pointer<HT_Error_Handler> handler) : m_handler(std::move(handler)) {}
PM_Object::~PM_Object() = default;

// A name already listed keeps its first position, so repeated folder or property lines don't
// produce duplicates when iterating.
void PM_Object::add_child(const std::u16string& parent, const std::u16string& name) {
  auto& children = m_nodes[parent].children;
  for (const auto& c : children)
    if (c == name) return;
  children.push_back(name);
}

// The path must begin with the separator, which load checks first. For \A\B the first pass makes
// node \A and lists A under the root; the second makes \A\B and lists B under \A. Folders that
// already exist keep their children.
void PM_Object::add_folder(const std::u16string& path) {
  // Every prefix ending before a separator is a folder too; the root is the empty path.
  std::size_t start = 0;
  std::u16string parent;
  m_nodes.try_emplace(parent);
  while (start < path.size()) {
    std::size_t next = path.find(m_separator, start + 1);
    if (next == std::u16string::npos) next = path.size();
    std::u16string here = path.substr(0, next);
    std::u16string name = path.substr(start + m_separator.size(), next - start - m_separator.size());
    auto [it, added] = m_nodes.try_emplace(here);
    if (!added && it->second.type != PM_NODE_FOLDER) bad_file("a property used as a folder");
    add_child(parent, name);
    parent = here;
    start = next;
  }
}

// Earlier nodes are dropped once the type and separator are accepted, so a later failure leaves
// only the nodes read up to the bad line. The separator is kept because newIterator builds child
// paths with it.
void PM_Object::load(const HT_String& file, int file_type, const HT_String& separator) {
  if (file_type != PM_FILE_DRC || separator.empty()) bad_file("unknown file type");
  m_separator = separator.text();
  m_nodes.clear();
  std::filesystem::path path = file.utf8();
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileBytes) bad_file("cannot read the file");
  std::ifstream in(path, std::ios::binary);
  if (!in) bad_file("cannot read the file");
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::istringstream lines(content);
  std::string line;
  std::u16string folder;
  bool in_folder = false;
  // Makes the root exist even for a file with no folders, so iterating it gives an empty iterator,
  // not null.
  m_nodes.try_emplace(u"");
  while (std::getline(lines, line)) {
    std::string_view l = trim(line);
    if (l.empty() || l.front() == '#') continue;
    if (l.front() == '[') {
      if (l.back() != ']' || l.size() < 3) bad_file("a folder line lacks its ']'");
      folder = from_utf8(l.substr(1, l.size() - 2));
      if (folder.compare(0, m_separator.size(), m_separator) != 0)
        bad_file("a folder path must start at the root");
      add_folder(folder);
      in_folder = true;
      continue;
    }
    // The first '=' splits the line, so a value may hold more of them: a = b=c stores b=c under a.
    std::size_t eq = l.find('=');
    if (eq == std::string_view::npos || !in_folder) bad_file("a property outside a folder or without '='");
    std::u16string name = from_utf8(trim(l.substr(0, eq)));
    if (name.empty() || name.find(m_separator) != std::u16string::npos) bad_file("a bad property name");
    std::u16string full = folder + m_separator + name;
    auto [it, added] = m_nodes.try_emplace(full);
    // A fresh node starts out as a folder by default, so the type only signals a clash when the
    // node was there before. A repeated property passes and its later value wins.
    if (!added && it->second.type == PM_NODE_FOLDER) bad_file("a folder used as a property");
    it->second.type = PM_NODE_PROPERTY;
    it->second.value = from_utf8(trim(l.substr(eq + 1)));
    add_child(folder, name);
  }
}

// Names and types are copied into the iterator, so it doesn't follow later changes to the nodes.
// The depth is ignored: only direct children are listed.
PM_Iterator* PM_Object::newIterator(const HT_String& path, int /*depth*/) {
  auto it = m_nodes.find(path.text());
  if (it == m_nodes.end() || it->second.type != PM_NODE_FOLDER) return nullptr;
  auto* iterator = new PM_Iterator;
  if (!iterator) return nullptr;
  for (const auto& name : it->second.children) {
    auto child = m_nodes.find(path.text() + m_separator + name);
    iterator->m_nodes.emplace_back(HT_String(name),
                                   child == m_nodes.end() ? PM_NODE_FOLDER : child->second.type);
  }
  return iterator;
}

// A property with an empty value also answers 0, so the size alone can't tell it from a missing
// one.
int PM_Object::getPropertySize(const HT_String& path, int /*index*/) const {
  auto it = m_nodes.find(path.text());
  if (it == m_nodes.end() || it->second.type != PM_NODE_PROPERTY) return 0;
  return static_cast<int>(it->second.value.size() * sizeof(char16_t));
}

// Copies whole UTF-16 units and adds no terminator. With size 5, two units are copied. A shortened
// copy still answers true, so callers size the buffer with getPropertySize first.
bool PM_Object::GetProperty(const HT_String& path, char16_t* buffer, int size, int /*index*/) const {
  auto it = m_nodes.find(path.text());
  if (!buffer || size < 0 || it == m_nodes.end() || it->second.type != PM_NODE_PROPERTY) return false;
  const std::u16string& value = it->second.value;
  std::size_t chars = std::min(value.size(), static_cast<std::size_t>(size) / sizeof(char16_t));
  std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(chars), buffer);
  return true;
}

// Splits at the first bar: a|b|c gives a and b|c. Without a bar both outputs stay untouched.
bool extract_compound_str_ex(const char16_t* compound, HT_String& first, HT_String& second) {
  if (!compound) return false;
  std::u16string_view text(compound);
  std::size_t bar = text.find(u'|');
  if (bar == std::u16string_view::npos) return false;
  first = std::u16string(text.substr(0, bar));
  second = std::u16string(text.substr(bar + 1));
  return true;
}

namespace {

// Reads an optional minus and the leading digits, stopping at the first other character: -12x
// gives -12. A missing, empty or non-numeric property gives 0, so callers can't tell these from a
// written 0.
int number_property(const PM_Object& pm, const std::u16string& path) {
  int bytes = pm.getPropertySize(HT_String(path), -1);
  std::u16string text(static_cast<std::size_t>(bytes) / 2, u'\0');
  if (bytes <= 0 || !pm.GetProperty(HT_String(path), text.data(), bytes, -1)) return 0;
  long value = 0;
  bool negative = !text.empty() && text[0] == u'-';
  for (std::size_t i = negative ? 1 : 0; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    if (value < 1000000000) value = value * 10 + (text[i] - u'0');
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

// The whole file is parsed into a local object before any capability is set, which is why a
// malformed file changes nothing. A missing ResColorMem folder still counts as success.
bool PM_DRC_Caps_Loader::load(const std::filesystem::path& file, HT_Plotter_Capabilities& capabilities) {
  PM_Object pm(m_handler);
  try {
    pm.load(HT_String(file.u16string()), PM_FILE_DRC, HT_String(u"\\"));
  } catch (const HT_Error&) {
    return false;
  }
  // Without a count property the pen count is set to 0, not left alone.
  if (HT_Phys_Pen_Capabilities* pens = capabilities.get_phys_pen_capabilities())
    pens->set_physical_pen_count(number_property(pm, u"\\Capabilities\\Pens\\count"));
  HT_Res_Color_Mem_Capabilities* rcm = capabilities.get_res_color_mem_capabilities();
  std::unique_ptr<PM_Iterator> it(pm.newIterator(HT_String(u"\\Capabilities\\ResColorMem"), 1));
  if (!rcm || !it) return true;
  HT_String name;
  int type = 0;
  while (it->nextNode(name, type)) {
    // Properties placed directly in ResColorMem are skipped; only its subfolders describe entries.
    if (type != PM_NODE_FOLDER) continue;
    const std::u16string base = u"\\Capabilities\\ResColorMem\\" + name.text() + u"\\";
    // A subfolder Mono holding kind = 1 and colors = 2 becomes an entry named Mono with those two
    // numbers.
    auto* entry = new HT_Res_Color_Mem_Cap_Entry(name, {}, number_property(pm, base + u"kind"),
                                                 number_property(pm, base + u"colors"));
    if (!entry) return false;
    rcm->add_entry(entry);
  }
  return true;
}
