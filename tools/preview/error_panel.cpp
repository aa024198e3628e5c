// The error panel: what failed to build, over the top of the picture, wrapped to its width.
#include "error_panel.h"

#include <algorithm>
#include <vector>

#include "overlay.h"

void draw_error_panel(const std::map<std::string, std::string>& errors, int fb_width) {
  // Leaves 12 pixels free on each side and counts 8 per character: a width of 1280 gives 157
  // columns. The floor of 20 also keeps the count positive; with 0 the wrapping loop below would
  // never shorten its line.
  const int columns = std::max(20, (fb_width - 24) / 8);
  std::vector<std::string> lines;
  for (const auto& entry : errors) {
    size_t start = 0;
    const std::string& text = entry.second;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      // The body runs once even for an empty line, so blank lines keep their row. At 20 columns,
      // 45 characters become rows of 20, 20 and 5.
      do {
        lines.push_back(line.substr(0, static_cast<size_t>(columns)));
        line.erase(0, std::min(line.size(), static_cast<size_t>(columns)));
      } while (!line.empty());
      start = end + 1;
    }
  }
  // When there are more, 23 rows of text remain and the 24th becomes the dots.
  const size_t most = 24;
  if (lines.size() > most) {
    lines.resize(most);
    lines.back() = "...";
  }
  const float height = 16.0f * static_cast<float>(lines.size()) + 16;
  overlay_rect(0, 0, static_cast<float>(fb_width), height, {0.30f, 0.03f, 0.04f, 0.88f});
  overlay_rect(0, height, static_cast<float>(fb_width), 2, {1.0f, 0.35f, 0.3f, 1.0f});
  for (size_t i = 0; i < lines.size(); ++i) {
    overlay_text(12, 8 + 16.0f * static_cast<float>(i), lines[i], {1.0f, 0.9f, 0.85f, 1.0f});
  }
}
