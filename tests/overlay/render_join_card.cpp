// Draws one display frame through the real drawing path (OverlayGame::Draw
// on the cairo canvas) in the given phase, or of the snapshot in a file
// (a host's message), with the join address taken from GLOAMFIN_JOIN_URL
// as the display takes it, and writes it as a PNG.
// Usage: render_join_card out.png phase|snapshot.json [width height]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "overlay/cairo_canvas.h"
#include "overlay/overlay_game.h"
#include "types/json_codec.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: render_join_card out.png phase|snapshot.json [width height]\n");
    return 2;
  }
  const int width = argc > 4 ? std::atoi(argv[3]) : 1920;
  const int height = argc > 4 ? std::atoi(argv[4]) : 1080;
  overlay::OverlayGame game(width, height);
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
  game.Draw(canvas);
  // Over a mid-grey desktop, as a compositor would show the window.
  return canvas.writePng(argv[1], overlay::Color{58, 74, 90, 255}) ? 0 : 1;
}
