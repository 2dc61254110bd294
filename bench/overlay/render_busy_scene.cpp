// Paints the busy scene once, headless, and writes it as a PNG file, so the
// look of a full frame can be checked by eye.
// Usage: render_busy_scene [out.png] [width height [ui-scale|auto [RRGGBB [busy|corner]]]]
// The frame is laid over a slate-grey "desktop" (or the colour given), as a
// compositor would show it; "auto" takes the scale the window's height gives.
// "corner" draws the pile-up at the house instead of the busy arena.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "busy_scene.h"
#include "overlay/cairo_canvas.h"

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "busy_scene.png";
  const int width = argc > 3 ? std::atoi(argv[2]) : 1920;
  const int height = argc > 3 ? std::atoi(argv[3]) : 1080;
  overlay::OverlayGame game(width, height);
  // Without a scale given, the one the window's height gives.
  if (argc > 4 && std::string(argv[4]) != "auto") game.SetUiScale(std::atof(argv[4]));
  overlay::Color desktop{58, 74, 90, 255};
  if (argc > 5) {
    const unsigned long rgb = std::strtoul(argv[5], nullptr, 16);
    desktop = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
               static_cast<uint8_t>(rgb), 255};
  }
  if (argc > 6 && std::string(argv[6]) == "corner") {
    overlay::stageHouseCornerScene(game);
  } else {
    overlay::stageBusyScene(game);
  }
  overlay::CairoCanvas canvas(width, height);
  if (!canvas.ok()) {
    std::fprintf(stderr, "render_busy_scene: cannot make a %dx%d canvas\n", width, height);
    return 1;
  }
  game.Draw(canvas);
  if (!canvas.writePng(path, desktop)) {
    std::fprintf(stderr, "render_busy_scene: cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}
