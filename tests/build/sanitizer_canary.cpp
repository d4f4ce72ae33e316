// Commits one fault of the named kind and exits 0 if the sanitizers let it pass; the sanitizer
// build's tests expect it to fail, so a build that recovers from reports is caught.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string kind = argv[1];
  volatile double big = 1e30;
  volatile int max = 2147483647;
  volatile int one = 1;
  if (kind == "float-cast") {
    volatile int i = static_cast<int>(big);
    std::printf("%d\n", i);
  } else if (kind == "signed-overflow") {
    volatile int i = max + one;
    std::printf("%d\n", i);
  } else if (kind == "null-memcpy") {
    char buf[4] = {};
    char* volatile null_src = nullptr;
    std::memcpy(buf, null_src, static_cast<size_t>(one - 1));
    std::printf("%d\n", buf[0]);
  } else if (kind == "heap-overflow") {
    char* volatile p = static_cast<char*>(std::malloc(8));
    p[8 + one - 1] = 1;
    std::free(p);
  } else {
    return 2;
  }
  return 0;
}
