// vrnbuild: writes a media-information file (and its base file, when the description has one)
// from a readable description.
//   vrnbuild DESCRIPTION -o OUTPUT.VRN [--depfile FILE] [-D NAME=VALUE]...
// Each -D makes ${NAME} in the description stand for VALUE, so item files can be named by
// folders only the build knows (-D bin=<build folder>: file=${bin}/colour/csc1.bin).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "vrnbuild.h"

int main(int argc, char** argv) {
  std::string input, output, depfile;
  std::map<std::string, std::string> vars;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (a == "--depfile" && i + 1 < argc) {
      depfile = argv[++i];
    } else if (a == "-D" && i + 1 < argc && std::string(argv[i + 1]).find('=') != std::string::npos) {
      std::string def = argv[++i];
      vars[def.substr(0, def.find('='))] = def.substr(def.find('=') + 1);
    } else if (input.empty() && a[0] != '-') {
      input = a;
    } else {
      input.clear();
      break;
    }
  }
  if (input.empty() || output.empty()) {
    std::fprintf(stderr, "usage: vrnbuild DESCRIPTION -o OUTPUT.VRN [--depfile FILE] [-D NAME=VALUE]...\n");
    return 2;
  }
  try {
    std::ifstream in(input);
    if (!in) throw std::runtime_error("cannot read " + input);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::path in_path(input), out_path(output);
    std::vector<std::filesystem::path> deps;
    vrnbuild::Description d = vrnbuild::parse_description(text.str(), in_path.parent_path(), &deps, &vars);
    if (out_path.has_parent_path()) std::filesystem::create_directories(out_path.parent_path());
    vrnbuild::write_file(out_path, vrnbuild::write_database(d.main));
    if (d.base) {
      std::string name = vrnbuild::base_file_name(out_path.filename().string());
      if (name.empty()) throw std::runtime_error("a base file needs a 12-character main file name");
      vrnbuild::write_file(out_path.parent_path() / name, vrnbuild::write_base(*d.base));
    }
    if (!depfile.empty()) {
      std::ofstream dep(depfile);
      dep << output << ":";
      for (const auto& p : deps) dep << " " << p.string();
      dep << "\n";
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vrnbuild: %s: %s\n", input.c_str(), e.what());
    return 1;
  }
  return 0;
}
