// The faded view: what is drawn through it lands at a part of its opacity,
// straight and premultiplied colours, images and text alike.
#include "overlay/faded_canvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "overlay/cairo_canvas.h"
#include "overlay/font.h"

namespace overlay {
namespace {

// Draws the same call straight onto one canvas and through a FadedCanvas onto another, then
// compares one pixel byte by byte. The view stores nothing the test reads: results are taken from
// the canvas beneath it. At opacity 0 that canvas must stay clear.
uint32_t channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

TEST(FadedCanvasTest, EveryKindOfCallLandsAtTheOpacity) {
  auto face = FontFace::LoadEmbedded(40);
  ASSERT_TRUE(face);
  auto image = std::make_shared<Image>();
  image->width = image->height = 4;
  image->pixels.assign(16, 0xFF00C0FF);
  const SpriteFrame frame{image, 0, 0, 4, 4};
  struct row {
    const char* what;
    std::function<void(Canvas&)> draw;
    int x, y;  // a pixel the call covers fully
  };
  const row rows[] = {
      // Straight: its channels exceed its alpha.
      {"straight fill",
       [](Canvas& c) {
         c.fillRect(0, 0, 20, 20, {250, 200, 20, 128});
       },
       10, 10},
      {"premultiplied fill",
       [](Canvas& c) {
         // Halving only the alpha would leave red at 100 where 50 is wanted, so a premultiplied
         // colour needs all its channels scaled.
         c.fillRect(0, 0, 20, 20, {100, 50, 0, 200});
       },
       10, 10},
      {"circle",
       [](Canvas& c) {
         c.fillCircle(10, 10, 8, {0, 255, 0, 255});
       },
       10, 10},
      {"tinted image",
       [&](Canvas& c) {
         // Four pixels at scale 5 cover 20, so (10, 10) lies inside.
         c.drawImage(frame, 5, 0, 0, {1, 0.5f, 1, 1});
       },
       10, 10},
      {"straight text tint",
       [&](Canvas& c) {
         c.drawText(*face, "\u2588", 0, 0, {1, 0.8f, 0.1f, 0.6f});
       },
       12, 20},
  };
  for (const row& r : rows) {
    CairoCanvas plain(24, 48), faded(24, 48);
    plain.clear();
    faded.clear();
    r.draw(plain);
    FadedCanvas half(faded, 0.5f);
    r.draw(half);
    const uint32_t want = plain.pixelAt(r.x, r.y), got = faded.pixelAt(r.x, r.y);
    // A call that painted nothing would otherwise pass, as half of 0 is 0.
    ASSERT_NE(want, 0u) << r.what;
    for (int shift : {24, 16, 8, 0}) {
      // The margin of 2 allows for rounding to whole bytes.
      EXPECT_NEAR(channel(got, shift), channel(want, shift) / 2.0, 2) << r.what << " " << shift;
    }
    CairoCanvas gone(24, 48);
    gone.clear();
    FadedCanvas none(gone, 0);
    r.draw(none);
    EXPECT_EQ(gone.pixelAt(r.x, r.y), 0u) << r.what;
  }
}

}  // namespace
}  // namespace overlay
