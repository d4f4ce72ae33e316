// Reads a database description: one statement per line, later lines filling in the medium,
// priority entry and method block that earlier lines opened. See samples/mediadb/*.vrndesc.
#include <iconv.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "vrnbuild.h"

namespace vrnbuild {

// Converts the whole text in one iconv call and throws when the language has no page here, iconv
// lacks that page, or a character has no place in it. Nothing is replaced or dropped silently.
std::string to_code_page(const std::string& utf8, const std::string& code) {
  static const std::map<std::string, const char*> kPages = {
      {"EN", "CP1252"}, {"FR", "CP1252"}, {"DE", "CP1252"}, {"IT", "CP1252"}, {"ES", "CP1252"},
      {"RU", "CP1251"}, {"JA", "CP932"},  {"KO", "CP949"},  {"SC", "CP936"}};
  auto it = kPages.find(code);
  if (it == kPages.end()) throw std::runtime_error("no code page for language " + code);
  iconv_t cd = iconv_open(it->second, "UTF-8");
  if (cd == iconv_t(-1)) throw std::runtime_error(std::string("iconv lacks ") + it->second);
  // The pages listed use at most two bytes per character and a UTF-8 character takes at least one,
  // so twice the input always suffices. The unused tail, o_left bytes, is cut off after the
  // conversion.
  std::string out(utf8.size() * 2 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* o = out.data();
  size_t o_left = out.size();
  size_t r = iconv(cd, &in, &in_left, &o, &o_left);
  // Closed before the result is tested, so the descriptor is released on the throwing path too.
  iconv_close(cd);
  if (r == size_t(-1) || in_left != 0)
    throw std::runtime_error("cannot convert \"" + utf8 + "\" to " + it->second);
  out.resize(out.size() - o_left);
  return out;
}

namespace {

struct Token {
  std::string key;    // before '=', or empty
  std::string value;  // after '=', or the whole token
};

// Splits a line at blanks outside quotes and strips the quotes. For example, name="a b=c" gives
// the key name and the value a b=c, while "a=b" in quotes from its first character is one value
// with no key. A # starts a comment only where a token would begin, so a#b stays whole.
std::vector<Token> tokenize(const std::string& line, int lineno) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::string text;
    bool starts_quoted = line[i] == '"';
    // An index into text, not into line: dropped quotes and escapes make the two differ. Only the
    // first unquoted = is recorded, so later ones belong to the value.
    size_t eq = std::string::npos;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t' && line[i] != '\r'))) {
      char c = line[i++];
      if (c == '"') {
        quoted = !quoted;
      } else if (quoted && c == '\\' && i < line.size()) {
        // Escapes work only inside quotes. \x41 yields the single byte 0x41, whatever encoding the
        // rest is in; before any other character the backslash just vanishes, so \" is a quote and
        // \n is the letter n.
        char e = line[i++];
        if (e == 'x' && i + 2 <= line.size()) {
          text += char(std::stoi(line.substr(i, 2), nullptr, 16));
          i += 2;
        } else {
          text += e;
        }
      } else {
        if (c == '=' && !quoted && !starts_quoted && eq == std::string::npos) eq = text.size();
        text += c;
      }
    }
    if (quoted) throw std::runtime_error("line " + std::to_string(lineno) + ": unterminated quote");
    if (eq == std::string::npos) {
      out.push_back({"", text});
    } else {
      out.push_back({text.substr(0, eq), text.substr(eq + 1)});
    }
  }
  return out;
}

// Answers -1 for a name it doesn't know, which lets the item statement fall back to reading the
// section as a number.
int section_number(const std::string& s) {
  static const std::map<std::string, int> kNames = {
      {"csc1", 3}, {"csc2", 4},       {"outgamma", 5},   {"index", 6},      {"section7", 7}, {"resoparam", 8},
      {"ed", 9},   {"section10", 10}, {"section11", 11}, {"section12", 12}, {"ingamma", 14}};
  if (auto it = kNames.find(s); it != kNames.end()) return it->second;
  return -1;
}

// Replaces every ${NAME} by its value; an undefined name is an error.
std::string substitute(const std::string& text, const std::map<std::string, std::string>* vars) {
  std::string out;
  size_t pos = 0;
  // With X=1, a${X}b is found at 1 and closed at 4: "a1" is appended, pos becomes 5 and the tail
  // "b" follows. The search resumes after the brace, so an inserted value is not itself searched
  // for ${.
  for (size_t at; (at = text.find("${", pos)) != std::string::npos;) {
    size_t end = text.find('}', at);
    if (end == std::string::npos) throw std::runtime_error("unterminated ${");
    std::string name = text.substr(at + 2, end - at - 2);
    if (!vars || vars->count(name) == 0) throw std::runtime_error("${" + name + "} is not defined");
    out += text.substr(pos, at - pos) + vars->at(name);
    pos = end + 1;
  }
  return out + text.substr(pos);
}

// Keeps a cursor to the place that statements fill: the database, an open block, the last medium,
// its last priority entry and that entry's method. The accessors look the target up anew on each
// use, so no reference is held across statements that grow the containers.
class Parser {
 public:
  // Keeps the two pointers, which must outlive the parser; either may be null. Without vars any
  // ${NAME} is an error, and without deps the files read are not reported.
  Parser(const std::filesystem::path& dir, std::vector<std::filesystem::path>* deps,
         const std::map<std::string, std::string>* vars)
      : dir_(dir), deps_(deps), vars_(vars) {}

  // Good for one call only, since the result is moved out of desc_ and the cursor is not reset.
  Description run(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      ++lineno_;
      std::vector<Token> t = tokenize(line, lineno_);
      if (t.empty()) continue;
      try {
        // Done after splitting, so a value holding blanks, # or = stays within its token. Keys are
        // left as written; a token without a key is substituted whole, the command word included.
        for (Token& k : t) k.value = substitute(k.value, vars_);
        statement(t);
      } catch (const std::runtime_error& e) {
        // fail() throws from within statement() and lands here too. Its message already carries
        // the line number, which a second pass through fail() would repeat.
        if (std::string(e.what()).rfind("line ", 0) == 0) throw;
        fail(e.what());
      } catch (const std::logic_error&) {
        // std::stoull and std::stoi report malformed or oversized numbers as logic errors, with no
        // useful text of their own, so the whole line is quoted instead.
        fail("bad number in \"" + line + "\"");
      }
    }
    if (block_) fail("block not ended");
    return std::move(desc_);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("line " + std::to_string(lineno_) + ": " + what);
  }

  // Base 0 follows the prefix: 0x10 is 16, 010 is 8 and 10 is 10. Comparing used with the length
  // rejects trailing characters, as in 12k, which std::stoull alone would accept as 12.
  static uint64_t number(const std::string& s) {
    size_t used = 0;
    uint64_t v = std::stoull(s, &used, 0);
    if (used != s.size()) throw std::invalid_argument(s);
    return v;
  }
  uint32_t u32(const std::string& s) const {
    uint64_t v = number(s);
    if (v > 0xFFFFFFFFu) fail("value too large: " + s);
    return uint32_t(v);
  }
  uint16_t u16(const std::string& s) const {
    uint64_t v = number(s);
    if (v > 0xFFFF) fail("value too large for 16 bits: " + s);
    return uint16_t(v);
  }
  uint8_t u8(const std::string& s) const {
    uint64_t v = number(s);
    if (v > 0xFF) fail("value too large for 8 bits: " + s);
    return uint8_t(v);
  }
  // Fills out from a comma-separated list, choosing the range check by the size of T. A short list
  // leaves the remaining elements as they were: 1,2 for three values doesn't touch the third.
  template <typename T>
  void list(const std::string& s, T* out, size_t n) const {
    std::stringstream ss(s);
    std::string part;
    size_t i = 0;
    while (std::getline(ss, part, ',')) {
      if (i >= n) fail("too many values in " + s);
      out[i++] = T(sizeof(T) == 2 ? u16(part) : u32(part));
    }
  }

  Database& db() { return base_ ? desc_.base->db : desc_.main; }
  // An open block takes the items, languages and sections that would otherwise go to the
  // database's own body.
  Body& body() { return block_ ? db().blocks.back().body : db().body; }
  Media& media() {
    if (!media_) fail("no medium opened");
    return db().media.back();
  }
  PriorityEntry& entry() {
    if (!entry_) fail("no priority entry opened");
    return media().entries.back();
  }
  MethodBlock& method() {
    if (method_ < 0) fail("no method opened");
    return entry().blocks[method_];
  }
  // The body whose items and languages a medium uses: its extra block when it is flagged.
  Body& media_body() {
    // The answer depends on the flags read so far, so a medium's flags line must come before the
    // name and item references that rely on it, and its block must come before those as well.
    Media& m = media();
    if (m.flags & 0x08) {
      for (Block& b : db().blocks) {
        if (b.media_id == m.id) return b.body;
      }
      fail("medium " + std::to_string(m.id) + " is flagged 0x08 but has no block before it");
    }
    return db().body;
  }
  // A leading digit means an item number, used as given without checking that the item exists.
  // Anything else is a label, which must already have been defined in the same section of the
  // medium's body, so items come before their users.
  uint16_t item_ref(int section, const std::string& ref) {
    if (!ref.empty() && ref[0] >= '0' && ref[0] <= '9') return u16(ref);
    Body& b = media_body();
    auto& labels = b.labels[section];
    auto it = labels.find(ref);
    if (it == labels.end()) fail("no item \"" + ref + "\" in section " + std::to_string(section));
    return it->second;
  }
  // Turns a single-bit code into an array index: 4 gives 2. A combination such as 3 gives -1,
  // which the caller rejects.
  static int resolution_index(uint16_t code) {
    switch (code) {
      case 1:
        return 0;
      case 2:
        return 1;
      case 4:
        return 2;
      case 8:
        return 3;
      default:
        return -1;
    }
  }

  // The first data key from position `from` on decides the content; keys before it, such as word=,
  // are passed over here and read by the item statement.
  std::vector<uint8_t> item_bytes(const std::vector<Token>& t, size_t from) {
    for (size_t i = from; i < t.size(); ++i) {
      const Token& k = t[i];
      if (k.key == "text") return std::vector<uint8_t>(k.value.begin(), k.value.end());
      if (k.key == "hex") return hex(k.value);
      if (k.key == "file") {
        std::filesystem::path p = dir_ / k.value;
        std::ifstream f(p, std::ios::binary);
        if (!f) fail("cannot read " + p.string());
        // Recorded once the file has opened, so the caller's list holds only inputs that could be
        // opened.
        if (deps_) deps_->push_back(p);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      }
      if (k.key == "pattern") {
        // Placeholder bytes shaped like a table: smooth ramps with repeats, so they compress.
        std::string size = k.value, seed = "1";
        if (auto c = size.find(':'); c != std::string::npos) {
          seed = size.substr(c + 1);
          size = size.substr(0, c);
        }
        uint32_t n = u32(size), s = u32(seed);
        std::vector<uint8_t> b(n);
        // For pattern=6:2 the bytes are 2 0 0 2 2 2: each group of three shares j / 3 times the
        // seed, and the seed is added again at every 64th byte. Results wrap at 256.
        for (uint32_t j = 0; j < n; ++j) b[j] = uint8_t((j / 3) * s + (j % 64 == 0 ? s : 0));
        return b;
      }
    }
    fail("item needs text=, hex=, file= or pattern=");
  }

  std::vector<uint8_t> hex(const std::string& s) const {
    std::vector<uint8_t> b;
    std::string digits;
    for (char c : s) {
      if (c != ' ' && c != ':') digits += c;
    }
    if (digits.size() % 2) fail("odd number of hex digits");
    for (size_t i = 0; i < digits.size(); i += 2)
      b.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return b;
  }

  void statement(const std::vector<Token>& t) {
    const std::string& cmd = t[0].value;
    // Looks at the value alone, so a key=value token in a positional place counts by its value.
    auto arg = [&](size_t i) -> const std::string& {
      if (i >= t.size()) fail(cmd + " needs more arguments");
      return t[i].value;
    };
    auto keys = [&](size_t from, const std::function<void(const std::string&, const std::string&)>& f) {
      for (size_t i = from; i < t.size(); ++i) {
        if (t[i].key.empty()) fail("expected key=value, not " + t[i].value);
        f(t[i].key, t[i].value);
      }
    };
    auto unknown = [&](const std::string& k) { fail("unknown key " + k + " for " + cmd); };

    if (cmd == "file") {
      if (block_) fail("file inside a block");
      // Closes the medium, entry and method, so that later lines can't fill in a medium of the
      // other database by mistake. After switching back, a new media line is needed.
      media_ = entry_ = false;
      method_ = -1;
      if (arg(1) == "main") {
        base_ = false;
      } else if (arg(1) == "base") {
        base_ = true;
        // Created on the first visit only; a later file base line continues the same database and
        // can still set its version or offset.
        if (!desc_.base) desc_.base.emplace();
        keys(2, [&](const std::string& k, const std::string& v) {
          if (k == "version")
            desc_.base->version = v;
          else if (k == "offset")
            desc_.base->offset = u32(v);
          else
            unknown(k);
        });
      } else {
        fail("file is main or base");
      }
    } else if (cmd == "header") {
      Header& h = db().header;
      keys(1, [&](const std::string& k, const std::string& v) {
        if (k == "magic")
          h.magic = v;
        else if (k == "format")
          h.format = v;
        else if (k == "version")
          h.version = v;
        else if (k == "text")
          h.text8 = v;
        else if (k == "short")
          h.text2 = v;
        else if (k == "extra")
          h.text3 = v;
        else if (k == "value")
          h.value = u16(v);
        else
          unknown(k);
      });
    } else if (cmd == "section2-prefix") {
      db().section2_prefix = u32(arg(1));
    } else if (cmd == "languages") {
      std::vector<std::string> codes;
      // A dash becomes an empty code, which keeps the codes after it in their positions.
      for (size_t i = 1; i < t.size(); ++i) codes.push_back(t[i].value == "-" ? "" : t[i].value);
      if (codes.size() > 20) fail("at most 20 languages");
      body().set_languages(codes);
    } else if (cmd == "database-value") {
      body().set_database_value(u32(arg(1)));
    } else if (cmd == "section") {
      int n = int(u16(arg(1)));
      if (n < 1 || n > 27 || n == 2) fail("section must be 1 or 3 to 27");
      std::vector<uint8_t> bytes;
      keys(2, [&](const std::string& k, const std::string& v) {
        if (k == "hex")
          bytes = hex(v);
        else if (k == "text")
          bytes.assign(v.begin(), v.end());
        else if (k == "zeros")
          bytes.assign(u32(v), 0);
        else if (k == "count")
          body().count[n] = u32(v);
        else
          unknown(k);
      });
      // Replaces the section's bytes even when the line gives only count=, which leaves them
      // empty. Among several data keys the last one wins.
      body().raw[n] = bytes;
    } else if (cmd == "prefix") {
      body().prefix[u16(arg(1))] = u32(arg(2));
    } else if (cmd == "param") {
      int n = int(u16(arg(1)));
      if (n != 15 && n != 16) fail("param entries belong to section 15 or 16");
      ParamEntry e;
      for (int i = 0; i < 5; ++i) e.values[i] = u32(arg(2 + i));
      e.byte = u8(arg(7));
      body().params[n].push_back(e);
    } else if (cmd == "item") {
      int n = section_number(arg(1));
      if (n < 0) n = int(u16(arg(1)));
      if (n < 3 || n == 13 || n > 14) fail("items belong to sections 3 to 12 and 14");
      const std::string& label = arg(2);
      size_t next = 3;
      Item item;
      if (next < t.size() && t[next].key.empty()) {
        if (t[next].value == "lz")
          item.compressed = true;
        else if (t[next].value != "plain")
          fail("item storage is lz or plain");
        ++next;
      }
      // A separate pass, because item_bytes stops at the first data key and word= may stand on
      // either side of it.
      for (size_t i = next; i < t.size(); ++i) {
        if (t[i].key == "word") item.word = u16(t[i].value);
      }
      item.bytes = item_bytes(t, next);
      uint16_t number = body().add_item(n, std::move(item));
      // The label is what item_ref later resolves to this number. emplace keeps an existing entry
      // and reports false, which exposes a repeated label within the section.
      if (!body().labels[n].emplace(label, number).second) fail("item \"" + label + "\" given twice");
    } else if (cmd == "block") {
      if (block_) fail("block inside a block");
      db().blocks.push_back(Block{u16(arg(1)), {}, {}});
      block_ = true;
    } else if (cmd == "end") {
      if (!block_) fail("end without block");
      block_ = false;
    } else if (cmd == "media") {
      if (block_) fail("media inside a block");
      db().media.emplace_back();
      db().media.back().id = u16(arg(1));
      media_ = true;
      entry_ = false;
      method_ = -1;
    } else if (cmd == "visibility") {
      media().visibility = u8(arg(1));
    } else if (cmd == "codes") {
      media().code_a = u8(arg(1));
      media().code_b = u16(arg(2));
    } else if (cmd == "flags") {
      media().flags = u32(arg(1));
    } else if (cmd == "filter") {
      media().filter_mask = u32(arg(1));
    } else if (cmd == "categories") {
      media().category_a = u16(arg(1));
      media().category_b = u16(arg(2));
    } else if (cmd == "values") {
      media().value18 = u16(arg(1));
      media().value20 = u16(arg(2));
      media().value22 = u16(arg(3));
      media().value30 = u16(arg(4));
    } else if (cmd == "group") {
      media().group = u32(arg(1));
    } else if (cmd == "item11") {
      media().item11 = item_ref(11, arg(1));
    } else if (cmd == "priority-mask") {
      media().priority_mask = u32(arg(1));
    } else if (cmd == "second-mask") {
      media().second_mask = u32(arg(1));
    } else if (cmd == "selected") {
      media().selected = u32(arg(1));
    } else if (cmd == "entry-count") {
      media().entry_count = u16(arg(1));
    } else if (cmd == "size") {
      media().size = u32(arg(1));
    } else if (cmd == "name") {
      int slot = media_body().language_slot(arg(1));
      if (slot < 0) fail("language " + arg(1) + " is not in the medium's language list");
      std::string text = to_code_page(arg(2), arg(1));
      // Measured after conversion, in code page bytes: a name of two-byte Japanese characters can
      // hold 32 of them.
      if (text.size() > 64) fail("name longer than 64 bytes");
      media().names[slot] = text;
    } else if (cmd == "priority") {
      media().entries.emplace_back();
      // Set before entry() is called below, which would otherwise fail for the first priority of a
      // medium.
      entry_ = true;
      method_ = -1;
      PriorityEntry& e = entry();
      e.id = u32(arg(1));
      keys(2, [&](const std::string& k, const std::string& v) {
        if (k == "flags")
          e.flags = u32(v);
        else if (k == "values")
          list(v, e.values, 3);
        else
          unknown(k);
      });
    } else if (cmd == "method") {
      uint16_t m = u16(arg(1));
      // The code is a mask bit and method_ its index: 4 selects slot 2 and sets bit 4 in
      // method_mask. The slot stays selected for the mode and tableset lines that follow.
      method_ = m == 1 ? 0 : m == 2 ? 1 : m == 4 ? 2 : -1;
      if (method_ < 0) fail("print method is 1, 2 or 4");
      entry().method_mask |= m;
      keys(2, [&](const std::string& k, const std::string& v) {
        if (k == "value")
          entry().method_value[method_] = u16(v);
        else if (k == "section7")
          entry().section7[method_] = item_ref(7, v);
        else
          unknown(k);
      });
    } else if (cmd == "mode" || cmd == "tableset") {
      uint16_t res = u16(arg(1));
      int r = resolution_index(res);
      if (r < 0) fail("resolution code is 1, 2, 4 or 8");
      // Either statement marks the resolution as present, so a mode and its table set may come in
      // any order. Repeating a line for the same resolution updates the same slot, and keys left
      // out keep their values.
      method().resolution_mask |= res;
      if (cmd == "mode") {
        PrintMode& p = method().modes[r];
        keys(2, [&](const std::string& k, const std::string& v) {
          if (k == "resolution")
            p.resolution = u16(v);
          else if (k == "values")
            list(v, p.values, 5);
          else if (k == "flags")
            p.flags = u16(v);
          else if (k == "value6")
            p.value6 = u16(v);
          else if (k == "value22")
            p.value22 = u16(v);
          else if (k == "resoparam")
            p.reso_item = item_ref(8, v);
          else if (k == "ed")
            p.ed_item = item_ref(9, v);
          else if (k == "item10")
            p.item10 = item_ref(10, v);
          else if (k == "preproc")
            p.preproc_hint = u32(v);
          else if (k == "csc1")
            p.csc1_hint = u32(v);
          else if (k == "hints")
            list(v, p.hints, 5);
          else
            unknown(k);
        });
      } else {
        // The keys resolved by item_ref accept labels, each from its own section; the others,
        // param15 and param16 included, take plain numbers only.
        TableSet& s = method().sets[r];
        keys(2, [&](const std::string& k, const std::string& v) {
          if (k == "id")
            s.id = u16(v);
          else if (k == "value6")
            s.value6 = u16(v);
          else if (k == "param15")
            s.param15 = u16(v);
          else if (k == "param16")
            s.param16 = u16(v);
          else if (k == "csc1")
            s.csc1 = item_ref(3, v);
          else if (k == "csc2")
            s.csc2 = item_ref(4, v);
          else if (k == "a")
            s.value_a = u16(v);
          else if (k == "b")
            s.value_b = u16(v);
          else if (k == "outgamma")
            s.outgamma = item_ref(5, v);
          else if (k == "index")
            s.index = item_ref(6, v);
          else if (k == "item12")
            s.item12 = item_ref(12, v);
          else
            unknown(k);
        });
      }
    } else {
      fail("unknown statement " + cmd);
    }
  }

  std::filesystem::path dir_;
  std::vector<std::filesystem::path>* deps_;
  const std::map<std::string, std::string>* vars_;
  Description desc_;
  int lineno_ = 0;
  bool base_ = false, block_ = false, media_ = false, entry_ = false;
  // An index from 0 to 2 into the entry's method arrays, or -1 while none is chosen. A new file,
  // medium or priority line resets it.
  int method_ = -1;
};

}  // namespace

// Uses a fresh parser for each call, so nothing carries over between texts. Files read are
// appended to deps without clearing it.
Description parse_description(const std::string& text, const std::filesystem::path& dir,
                              std::vector<std::filesystem::path>* deps,
                              const std::map<std::string, std::string>* vars) {
  return Parser(dir, deps, vars).run(text);
}

}  // namespace vrnbuild
