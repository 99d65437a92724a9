// The host tool's curve plot: one square panel per frame, both axes 12-bit
// codes, the identity dashed, every curve a polyline in its own colour, the
// legend under the panels. Plain SVG written by hand.
#include <cstdio>
#include <string>
#include <vector>

#include "host_scene.h"

namespace {

constexpr int kPanel = 260;   // panel side in pixels
constexpr int kMargin = 30;   // space around each panel for its title and ticks
constexpr int kColumns = 4;
constexpr double kCodeMax = 4095.0;
const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#e377c2"};
// Curves beyond this count reuse colours from the start, through the modulo at each lookup.
constexpr int kColourCount = static_cast<int>(sizeof kColours / sizeof kColours[0]);

// Works on one source character at a time, so the ampersand of an inserted entity is not escaped
// again. Quotes pass unchanged, which suits element text, the only place the results are used.
std::string escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '<') o += "&lt;";
    else if (c == '>') o += "&gt;";
    else if (c == '&') o += "&amp;";
    else o += c;
  }
  return o;
}

}  // namespace

bool write_plot_svg(const std::string& path, const std::string& title, const std::vector<PlotFrame>& frames) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  const int n = static_cast<int>(frames.size());
  // At least one column is kept even with no frames, because the row count and panel positions
  // divide by this value.
  const int cols = n < kColumns ? (n > 0 ? n : 1) : kColumns;
  // Rounds up: 5 frames in 4 columns give (5 + 3) / 4 = 2 rows.
  const int rows = (n + cols - 1) / cols;
  const int cell = kPanel + 2 * kMargin;
  const int legend_h = 24;
  const int width = cols * cell;
  // The 40 pixels at the top hold the title. Eight frames make two rows of 320-pixel cells, so the
  // height is 40 + 640 + 24 = 704.
  const int height = 40 + (rows > 0 ? rows : 1) * cell + legend_h;
  std::fprintf(f, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                  "font-family=\"sans-serif\" font-size=\"11\">\n", width, height, width, height);
  std::fprintf(f, "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n");
  std::fprintf(f, "<text x=\"10\" y=\"22\" font-size=\"15\">%s</text>\n", escape(title).c_str());
  for (int i = 0; i < n; ++i) {
    const PlotFrame& pf = frames[static_cast<size_t>(i)];
    const int x0 = (i % cols) * cell + kMargin;
    // Frame 5 sits in column 1 of row 1, so its panel starts at x 350, y 390.
    const int y0 = 40 + (i / cols) * cell + kMargin;
    std::fprintf(f, "<g transform=\"translate(%d,%d)\">\n", x0, y0);
    std::fprintf(f, "<rect width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"#888\"/>\n", kPanel, kPanel);
    // SVG y grows downwards, so the identity runs from the bottom left to the top right.
    std::fprintf(f, "<line x1=\"0\" y1=\"%d\" x2=\"%d\" y2=\"0\" stroke=\"#bbb\" stroke-dasharray=\"4 3\"/>\n", kPanel,
                 kPanel);
    for (int t = 1; t < 4; ++t) {
      const int p = t * kPanel / 4;
      std::fprintf(f, "<line x1=\"%d\" y1=\"0\" x2=\"%d\" y2=\"%d\" stroke=\"#eee\"/>\n", p, p, kPanel);
      std::fprintf(f, "<line x1=\"0\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#eee\"/>\n", p, kPanel, p);
    }
    std::fprintf(f, "<text x=\"0\" y=\"-8\">%s</text>\n", escape(pf.title).c_str());
    std::fprintf(f, "<text x=\"0\" y=\"%d\">0</text><text x=\"%d\" y=\"%d\" text-anchor=\"end\">4095</text>\n",
                 kPanel + 13, kPanel, kPanel + 13);
    for (size_t c = 0; c < pf.curves.size(); ++c) {
      const PlotCurve& pc = pf.curves[c];
      // Skipping an empty curve does not shift the colours, since they follow the index c here and
      // in the legend.
      if (pc.points.empty()) continue;
      std::fprintf(f, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.4\" points=\"",
                   kColours[static_cast<int>(c) % kColourCount]);
      for (const auto& [x, y] : pc.points) {
        // Scales codes to pixels and flips y. The point (1024, 1024) becomes 65.0,195.0 in a
        // 260-pixel panel.
        std::fprintf(f, "%.1f,%.1f ", x * kPanel / kCodeMax, kPanel - y * kPanel / kCodeMax);
      }
      std::fprintf(f, "\"><title>%s</title></polyline>\n", escape(pc.name).c_str());
    }
    std::fprintf(f, "</g>\n");
  }
  // Legend: the curve names of the first frame (every frame draws the same kinds).
  if (n > 0) {
    int x = 10;
    const int y = height - 8;
    for (size_t c = 0; c < frames[0].curves.size(); ++c) {
      std::fprintf(f, "<rect x=\"%d\" y=\"%d\" width=\"14\" height=\"4\" fill=\"%s\"/>", x, y - 6,
                   kColours[static_cast<int>(c) % kColourCount]);
      std::fprintf(f, "<text x=\"%d\" y=\"%d\">%s</text>\n", x + 18, y, escape(frames[0].curves[c].name).c_str());
      // The text width is estimated at 7 pixels a character: "global" advances x by 30 + 42 = 72.
      x += 30 + 7 * static_cast<int>(frames[0].curves[c].name.size());
    }
  }
  std::fprintf(f, "</svg>\n");
  // Closing flushes the buffered text, so a failure at that point also returns false.
  return std::fclose(f) == 0;
}
