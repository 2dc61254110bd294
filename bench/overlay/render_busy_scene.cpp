// Paints the busy scene once, headless, and writes it as a PNG file, so the
// look of a full frame can be checked by eye.
// Usage: render_busy_scene [out.png] [width height [ui-scale]]
// The frame is laid over a slate-grey "desktop", as a compositor would show it.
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
  if (argc > 4) game.SetUiScale(std::atof(argv[4]));
  overlay::stageBusyScene(game);
  overlay::CairoCanvas canvas(width, height);
  if (!canvas.ok()) {
    std::fprintf(stderr, "render_busy_scene: cannot make a %dx%d canvas\n", width, height);
    return 1;
  }
  game.Draw(canvas);
  if (!canvas.writePng(path, overlay::Color{58, 74, 90, 255})) {
    std::fprintf(stderr, "render_busy_scene: cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}
