// PNG decoding step from the bytes of a file: every input either gives a picture of 1 to 4 channels
// whose buffer holds every sample, or fails with one line from libpng or naming the problem.
#include <cstddef>
#include <cstdint>
#include <string>

#include "assets/png_image.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// libpng is not instrumented, so the fuzzer cannot see which of its paths an input took. Comparing
// what came out (the error line, the picture's layout) at sites of their own gives it that feedback
// when run with -use_value_profile=1.
volatile unsigned sink;
uint32_t hash(const std::string& text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}
#define OUTCOME(value)                           \
  do {                                           \
    if ((value) == 0x5a5a5a5au) sink = sink + 1; \
  } while (0)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PngImage image;
  std::string error;
  if (!decode_png(data, size, &image, &error)) {
    check(!error.empty() && error.find('\n') == std::string::npos);
    OUTCOME(hash(error));
    OUTCOME(hash(image.warnings));
    check(!image.pixels && image.width == 0 && image.height == 0);
    return 0;
  }
  check(image.channels >= 1 && image.channels <= 4);
  check(image.width >= 1 && image.height >= 1 && image.pixels);
  OUTCOME(static_cast<uint32_t>(image.channels));
  OUTCOME(image.width);
  OUTCOME(image.height);
  OUTCOME(hash(image.warnings));
  // Every sample is read, so that a short buffer shows up under AddressSanitizer.
  const size_t total = static_cast<size_t>(image.width) * image.height * static_cast<size_t>(image.channels);
  unsigned sum = 0;
  for (size_t i = 0; i < total; ++i) sum += image.pixels[i];
  volatile unsigned keep = sum;
  (void)keep;
  for (size_t i = 0; i < image.warnings.size();) {
    const size_t end = image.warnings.find('\n', i);
    check(end != std::string::npos && image.warnings.compare(i, 16, "libpng warning: ") == 0);
    i = end + 1;
  }
  return 0;
}
