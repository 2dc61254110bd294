// Draws one display frame through the real drawing path (OverlayGame::Draw
// on the cairo canvas) in the given phase, or of the snapshot in a file
// (a host's message), with the join address taken from GLOAMFIN_JOIN_URL
// as the display takes it, and writes it as a PNG over a plain desktop.
// The frame is drawn after half a second of ticks, once the panels have
// settled. A work area (the part the desktop's panels leave free) may be
// given as X,Y,W,H, and the desktop's colour as RRGGBB.
// Usage: render_join_card out.png phase|snapshot.json [width height [X,Y,W,H [RRGGBB]]]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "overlay/cairo_canvas.h"
#include "overlay/desktop_input.h"
#include "overlay/overlay_game.h"
#include "types/json_codec.h"

namespace {

// Nothing of the desktop: the frames are drawn for a file, not a window.
class noDesktop final : public overlay::DesktopInput {
 public:
  void enforceNoFocus(uintptr_t, std::string_view) override {}
  overlay::LeftClick getLeftClickPos() override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: render_join_card out.png phase|snapshot.json "
                 "[width height [X,Y,W,H [RRGGBB]]]\n");
    return 2;
  }
  const int width = argc > 4 ? std::atoi(argv[3]) : 1920;
  const int height = argc > 4 ? std::atoi(argv[4]) : 1080;
  overlay::OverlayGame game(width, height);
  noDesktop noInput;
  game.SetDesktopInput(noInput);
  if (argc > 5) {
    overlay::ScreenBox area;
    if (std::sscanf(argv[5], "%f,%f,%f,%f", &area.x, &area.y, &area.w, &area.h) != 4) {
      std::fprintf(stderr, "render_join_card: a work area is X,Y,W,H, not %s\n", argv[5]);
      return 2;
    }
    game.SetWorkArea(area);
  }
  // Mid-grey unless told, as a compositor would show the window over it.
  const unsigned desktop =
      argc > 6 ? static_cast<unsigned>(std::strtoul(argv[6], nullptr, 16)) : 0x3A4A5Au;
  types::ArenaSnapshot scene;
  const std::string what = argv[2];
  if (what.ends_with(".json")) {
    std::ifstream file(what);
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    auto read = types::DecodeArenaSnapshot(text.str(), &error);
    if (!read) {
      std::fprintf(stderr, "render_join_card: %s: %s\n", what.c_str(), error.c_str());
      return 1;
    }
    scene = std::move(*read);
  } else {
    scene.Type = "ARENA_STATE";
    scene.Mode = "pvp";
    scene.Phase = what;
    scene.House = types::HouseView{1192, 638, true, false};
  }
  game.ReceiveSnapshot(std::make_shared<const types::ArenaSnapshot>(scene));
  overlay::CairoCanvas canvas(width, height);
  if (!canvas.ok()) return 1;
  for (int tick = 0; tick < 30; ++tick) {
    game.Update();
    game.Draw(canvas);
  }
  const overlay::Color behind{static_cast<uint8_t>(desktop >> 16),
                              static_cast<uint8_t>(desktop >> 8), static_cast<uint8_t>(desktop),
                              255};
  return canvas.writePng(argv[1], behind) ? 0 : 1;
}
