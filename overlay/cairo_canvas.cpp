#include "overlay/cairo_canvas.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <pixman.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "overlay/band_pool.h"
#include "overlay/font.h"

namespace overlay {
namespace {

constexpr double kTwoPi = 6.283185307179586;
// Circles reaching further than this are drawn directly: rare, and their
// masks would be large.
constexpr float kLargestCachedCircle = 160;
// Coverage bytes the circle masks may hold before they are all dropped.
constexpr size_t kMostCircleMaskBytes = 16 << 20;
// Pixels the scaled sprites may hold before they are all dropped: the
// creatures of a full game in every pose take about a quarter of it at
// 1080 lines.
constexpr size_t kMostSpriteBytes = 48 << 20;
// Bytes the glyph masks may hold before they are all dropped: texts that
// change (a timer, damage numbers) leave masks behind.
constexpr size_t kMostGlyphMaskBytes = 8 << 20;
// Room round a glyph run's ink in its mask: glyph images may reach a
// little past the ink cairo measures.
constexpr int kGlyphMaskMargin = 2;
constexpr float kWidestSquareEndedLine = 3;
// Side of the squares the canvas remembers as drawn on, so that a clear only
// wipes those instead of the whole buffer (8 MB at 1920 by 1080).
constexpr int kTile = 16;
// What anti-aliasing may add around a shape's exact outline.
constexpr float kEdgeSpill = 2;
// From a square's centre to its corners.
constexpr double kHalfTileDiagonal = kTile * 0.7071067811865476;

// Coordinates that cairo can take; anything else is skipped so one bad value
// cannot put the drawing context into an error state.
bool finite(double a, double b, double c = 0, double d = 0) {
  constexpr double kLimit = 1e6;
  return std::abs(a) < kLimit && std::abs(b) < kLimit && std::abs(c) < kLimit &&
         std::abs(d) < kLimit;
}

bool isIdentity(ColorScale tint) { return tint == ColorScale{}; }

uint8_t scaleChannel(uint32_t value, float factor) {
  const float scaled = static_cast<float>(value) * factor;
  if (!(scaled > 0)) return 0;
  return scaled >= 255 ? 255 : static_cast<uint8_t>(scaled + 0.5f);
}

// pixman's view of a cairo image surface's pixels (A8 or ARGB32), for
// compositing them without cairo's per-call work.
pixman_image_t* pixmanView(cairo_surface_t* surface) {
  const bool coverage = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8;
  return pixman_image_create_bits(
      coverage ? PIXMAN_a8 : PIXMAN_a8r8g8b8, cairo_image_surface_get_width(surface),
      cairo_image_surface_get_height(surface),
      reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)),
      cairo_image_surface_get_stride(surface));
}

// A cached circle coverage: cairo draws it once, pixman composites it.
struct circleMask {
  cairo_surface_t* surface = nullptr;  // owns the coverage bytes
  pixman_image_t* pixels = nullptr;
  int side = 0;
};

// Pictures made once and shared by a canvas's bands: a shape near a
// band's edge is drawn by two bands, and one made by either serves both.
// `release` frees an entry; its pixels are never written after it is kept.
template <class Key, class Entry, class Hash = std::hash<Key>>
struct sharedPictures {
  std::mutex mu;  // guards entries and bytes
  std::unordered_map<Key, Entry, Hash> entries;
  size_t bytes = 0;
  const size_t mostBytes;

  explicit sharedPictures(size_t most) : mostBytes(most) {}
  sharedPictures(const sharedPictures&) = delete;
  sharedPictures& operator=(const sharedPictures&) = delete;
  ~sharedPictures() { drop(); }

  const Entry* find(const Key& key) {
    std::lock_guard lock(mu);
    const auto found = entries.find(key);
    return found == entries.end() ? nullptr : &found->second;
  }

  // Keeps `made` (`size` bytes) unless another band kept one for the key
  // meanwhile; the entry to draw with.
  const Entry* keep(const Key& key, const Entry& made, size_t size) {
    std::lock_guard lock(mu);
    const auto [at, added] = entries.emplace(key, made);
    if (added) {
      bytes += size;
    } else {
      release(made);
    }
    return &at->second;
  }

  // Only while no band draws: a band may be compositing any entry.
  void trim() {
    if (bytes > mostBytes) drop();
  }

  void drop() {
    for (auto& entry : entries) release(entry.second);
    entries.clear();
    bytes = 0;
  }
};

void release(const circleMask& mask) {
  pixman_image_unref(mask.pixels);
  cairo_surface_destroy(mask.surface);
}

// A sprite frame as painted at one scale and tint: its pixels scaled
// (nearest neighbour) and tinted once, then copied for every frame that
// draws it, instead of sampling and tinting the sheet every time.
struct scaledSprite {
  std::shared_ptr<const Image> sheet;  // keeps the sheet's address from being reused
  cairo_surface_t* surface = nullptr;  // owns the pixels
  pixman_image_t* pixels = nullptr;
  int w = 0, h = 0;
};

struct spriteKey {
  const Image* sheet = nullptr;
  int x = 0, y = 0, w = 0, h = 0;
  float scale = 0;
  ColorScale tint{};
  friend bool operator==(const spriteKey&, const spriteKey&) = default;
};

struct spriteKeyHash {
  size_t operator()(const spriteKey& key) const {
    size_t h = std::hash<const void*>()(key.sheet);
    const auto mix = [&h](float v) {
      uint32_t bits = 0;
      std::memcpy(&bits, &v, sizeof bits);
      h = (h ^ bits) * 0x100000001b3ull;
    };
    for (int v : {key.x, key.y, key.w, key.h})
      h = (h ^ static_cast<uint32_t>(v)) * 0x100000001b3ull;
    for (float v : {key.scale, key.tint.r, key.tint.g, key.tint.b, key.tint.a}) mix(v);
    return h;
  }
};

void release(const scaledSprite& sprite) {
  if (sprite.pixels) pixman_image_unref(sprite.pixels);
  cairo_surface_destroy(sprite.surface);
}

// The coverage of a run of glyphs, drawn by cairo once and composited by
// pixman for every text that shows the same glyphs in the same places
// (the outline's eight stamps included): a text costs a few composites
// instead of cairo laying out and compositing every glyph nine times.
struct glyphMask {
  cairo_font_face_t* face = nullptr;   // referenced: its address is part of the key
  cairo_surface_t* surface = nullptr;  // owns the coverage bytes
  pixman_image_t* pixels = nullptr;
  // The mask's top left from the run's anchor, the first glyph's position
  // rounded down, and its size.
  int left = 0, top = 0, w = 0, h = 0;
};

void release(const glyphMask& mask) {
  if (mask.pixels) pixman_image_unref(mask.pixels);
  if (mask.surface) cairo_surface_destroy(mask.surface);
  if (mask.face) cairo_font_face_destroy(mask.face);
}

// Keyed by the face, the size and every glyph's index and place from the
// run's anchor.
using glyphMaskCache = sharedPictures<std::string, glyphMask>;
using scaledSpriteCache = sharedPictures<spriteKey, scaledSprite, spriteKeyHash>;
// By shape and quarter-pixel placement.
using circleMaskCache = sharedPictures<uint64_t, circleMask>;

// A premultiplied pixel made fit for straight-alpha storage: over an opaque
// background (source-over, capped), or with channels clipped to alpha.
uint32_t pngPixel(uint32_t p, std::optional<Color> background) {
  uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  if (background) {
    const uint32_t keep = 255 - a;
    const auto over = [keep](uint32_t src, uint32_t dst) {
      return std::min<uint32_t>(255, src + (dst * keep + 127) / 255);
    };
    return 0xFF000000u | (over(r, background->r) << 16) | (over(g, background->g) << 8) |
           over(b, background->b);
  }
  r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// White glyphs times the tint, as a premultiplied colour.
Color tintedWhite(ColorScale tint) {
  return Color{scaleChannel(255, tint.r), scaleChannel(255, tint.g), scaleChannel(255, tint.b),
               scaleChannel(255, tint.a)};
}

// The FreeType library behind cairo's glyph rendering; separate from the
// face used for layout, because cairo resizes the faces it renders with.
FT_Library rendererLibrary() {
  static FT_Library library = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) made = nullptr;
    return made;
  }();
  return library;
}

const cairo_user_data_key_t kFreeTypeFaceKey{};

void destroyFreeTypeFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

// Sets up a context to draw text in the face at `size` pixels, as the
// display draws all its text.
void useFont(cairo_t* cr, cairo_font_face_t* face, float size) {
  cairo_set_font_size(cr, size);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_font_face(cr, face);
}

// Where a text outline `outline` pixels wide is stamped: eight whole-pixel
// steps round the glyphs.
std::array<std::array<double, 2>, 8> outlineSteps(float outline) {
  const double straight = std::max(1.0, std::round(static_cast<double>(outline)));
  const double slant = std::max(1.0, std::round(outline * 0.7));
  return {{{straight, 0},
           {-straight, 0},
           {0, straight},
           {0, -straight},
           {slant, slant},
           {-slant, slant},
           {slant, -slant},
           {-slant, -slant}}};
}

bool cairoFaceMade(const FontFace& font, uint32_t number) {
  return number < font.backendFaces.size() && font.backendFaces[number];
}

// cairo's wrapper of face `number` of the font (0: the carried bytes; n: a
// fallback file), made once and kept in the font's slots.
cairo_font_face_t* cairoFaceFor(const FontFace& font, uint32_t number) {
  auto& slots = font.backendFaces;
  if (slots.size() <= number) slots.resize(number + 1);
  auto& slot = slots[number];
  if (slot) return static_cast<cairo_font_face_t*>(slot.get());
  FT_Library library = rendererLibrary();
  FT_Face face = nullptr;
  if (!library) return nullptr;
  if (number == 0) {
    if (FT_New_Memory_Face(library, font.bytes().data(), static_cast<FT_Long>(font.bytes().size()),
                           0, &face) != 0) {
      return nullptr;
    }
  } else {
    if (number > font.fallbackFiles().size()) return nullptr;
    const FontFile& file = font.fallbackFiles()[number - 1];
    if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) return nullptr;
  }
  cairo_font_face_t* made = cairo_ft_font_face_create_for_ft_face(face, 0);
  if (cairo_font_face_set_user_data(made, &kFreeTypeFaceKey, face, destroyFreeTypeFace) !=
      CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(made);
    FT_Done_Face(face);
    return nullptr;
  }
  slot = std::shared_ptr<void>(
      made, [](void* p) { cairo_font_face_destroy(static_cast<cairo_font_face_t*>(p)); });
  return made;
}

// Where a circle's cached coverage lies: the key of its shape and
// quarter-pixel placement, and the mask's top left and side on the canvas.
// Radius, width and the centre's fraction of a pixel are taken to a quarter
// pixel, which the eye cannot tell apart.
struct circlePlacement {
  uint64_t key = 0;
  uint64_t qx = 0, qy = 0, qr = 0, qw = 0;
  int margin = 0, left = 0, top = 0, side = 0;
};

circlePlacement placeCircle(float cx, float cy, float radius, float lineWidth) {
  circlePlacement at;
  const double floorX = std::floor(cx), floorY = std::floor(cy);
  const auto quarters = [](double v) { return static_cast<uint64_t>(std::lround(v * 4)); };
  at.qx = quarters(cx - floorX), at.qy = quarters(cy - floorY);
  double originX = floorX, originY = floorY;
  if (at.qx == 4) at.qx = 0, originX += 1;
  if (at.qy == 4) at.qy = 0, originY += 1;
  at.qr = quarters(radius), at.qw = quarters(lineWidth);
  at.key = (at.qr << 36) | (at.qw << 20) | (at.qx << 8) | at.qy;
  // From the key alone: a cached mask is placed by the margin it was drawn
  // with, and every circle sharing the key must use that margin.
  at.margin = static_cast<int>(std::ceil(at.qr / 4.0 + at.qw / 8.0)) + 2;
  at.side = 2 * at.margin + 1;
  at.left = static_cast<int>(originX) - at.margin;
  at.top = static_cast<int>(originY) - at.margin;
  return at;
}

// A ring whose empty middle reaches this far from its centre (pixels) is
// composited round that middle: three more composites cost less than
// passing over a square of twice this side.
constexpr int kSmallestRingHole = 16;
// Side of the coverage scratch that stroked lines are drawn into.
constexpr int kLineScratch = 256;
// Room for the kept calls of a first frame; it grows when a frame has more.
constexpr size_t kFirstKeptCalls = 1024;
constexpr size_t kFirstKeptGlyphs = 4096;
// How often a band that ran out of calls looks for more before sleeping:
// a few looks, not thousands of yields, which cost more than they saved.
constexpr int kLooksBeforeSleeping = 64;
// Sleeping bands are woken once this many more calls are kept (and when
// the frame is recorded), not for every call.
constexpr size_t kCallsPerWake = 32;
// How much a frame's band times move the rows' costs: enough to follow the
// scene, little enough not to swing on one slow frame. Frames' painting
// costs are followed alike.
constexpr double kCostWeight = 0.25;
// Bands pay only for a frame that one thread paints slowly: below this
// (seconds of painting), handing calls between threads costs more CPU than
// it saves time. Once in bands, a frame stays in them down to
// kBandsStayShare of it, so the choice does not flap.
constexpr double kBandsPayAbove = 0.006;
constexpr double kBandsStayShare = 0.7;

// The whole-pixel box a segment's coverage is drawn in.
struct pixelBox {
  int left = 0, top = 0, w = 0, h = 0;
};

pixelBox lineBox(float x0, float y0, float x1, float y1, float lineWidth) {
  const double grow = lineWidth / 2.0 + kEdgeSpill;
  pixelBox box;
  box.left = static_cast<int>(std::floor(std::min(x0, x1) - grow));
  box.top = static_cast<int>(std::floor(std::min(y0, y1) - grow));
  box.w = static_cast<int>(std::ceil(std::max(x0, x1) + grow)) - box.left;
  box.h = static_cast<int>(std::ceil(std::max(y0, y1) + grow)) - box.top;
  return box;
}

// A square-ended level or upright segment, which is painted as a rectangle.
bool isSquareLine(const DrawCall& call) {
  return call.lineWidth <= kWidestSquareEndedLine && (call.y == call.y1 || call.x == call.x1);
}

bool visible(Color col) { return premultiplied(col).a != 0; }

// Whether a call has what painting it needs and may change a pixel.
bool drawable(const DrawCall& call) {
  const float x = call.x, y = call.y, x1 = call.x1, y1 = call.y1, lineWidth = call.lineWidth;
  switch (call.kind) {
    case DrawKind::clear:
      return true;
    case DrawKind::fillCircle:
      return call.radius > 0 && finite(x, y) && visible(call.col);
    case DrawKind::strokeCircle:
      return call.radius > 0 && lineWidth > 0 && finite(x, y) && visible(call.col);
    case DrawKind::fillRect:
      return x1 > 0 && y1 > 0 && finite(x, y, x1, y1) && visible(call.col);
    case DrawKind::strokeRect:
    case DrawKind::strokeLine:
      return lineWidth > 0 && finite(x, y, x1, y1) && visible(call.col);
    case DrawKind::image: {
      const SpriteFrame& frame = call.frame;
      const Image* image = frame.image.get();
      return image && call.scale > 0 && finite(x, y, call.scale) && frame.w > 0 && frame.h > 0 &&
             frame.x >= 0 && frame.y >= 0 && frame.x + frame.w <= image->width &&
             frame.y + frame.h <= image->height &&
             image->pixels.size() >= static_cast<size_t>(image->width) * image->height;
    }
    case DrawKind::text:
      return !call.utf8.empty() && call.face && finite(x, y);
  }
  return false;
}

// What a text call is painted from: one run of glyphs in one face, laid out
// when the call was made, the glyphs kept in the canvas's store.
struct glyphRun {
  cairo_font_face_t* face = nullptr;
  float fontSize = 0;
  size_t first = 0, count = 0;
  // A colour glyph, alone in its run, drawn as a picture: cairo would
  // paint it in its colours for the outline too, and never fade it.
  const ColorGlyph* color = nullptr;
};

// One drawing call, checked and laid out, kept until the frame is drawn in
// bands: the call as made, with what laying it out adds.
struct paintCall {
  DrawCall call;
  // Window rows the call may change, from its top to its bottom (inclusive),
  // what the clear bookkeeping counts as drawn.
  double top = 0, bottom = 0;
  glyphRun glyphs;
};

// The drawing of calls into the buffer, all of it or one band of rows,
// with its own cairo context and caches: each band is drawn by one thread.
struct painter {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // pixman's view of the target pixels, for compositing the masks.
  pixman_image_t* target = nullptr;
  int width = 0, height = 0;
  // The rows [bandTop, bandBottom) this painter may change, when banded.
  bool banded = false;
  int bandTop = 0, bandBottom = 0;
  bool clipped = false;  // whether cr is clipped to the band
  std::vector<uint32_t> tintScratch;
  std::vector<cairo_glyph_t> glyphScratch;
  pixman_image_t* setUpScratch = nullptr;  // one pixel new masks are first composited into
  // Coverage masks of circles, by shape and quarter-pixel placement.
  circleMaskCache* circleMasks = nullptr;
  scaledSpriteCache* scaledSprites = nullptr;
  glyphMaskCache* glyphMasks = nullptr;
  // A coverage scratch for stroked lines, drawn by cairo and composited by
  // pixman like the circles.
  cairo_surface_t* lineMask = nullptr;
  cairo_t* linePainter = nullptr;
  pixman_image_t* linePixels = nullptr;

  painter() = default;
  painter(const painter&) = delete;
  painter& operator=(const painter&) = delete;

  ~painter() {
    if (setUpScratch) pixman_image_unref(setUpScratch);
    if (linePixels) pixman_image_unref(linePixels);
    if (linePainter) cairo_destroy(linePainter);
    if (lineMask) cairo_surface_destroy(lineMask);
    if (target) pixman_image_unref(target);
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }

  // Takes over `made`, a surface over the whole buffer.
  bool attach(cairo_surface_t* made) {
    surface = made;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
    width = cairo_image_surface_get_width(surface);
    height = cairo_image_surface_get_height(surface);
    target = pixmanView(surface);
    return makeContext();
  }

  bool makeContext() {
    cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    clipped = false;
    return true;
  }

  // A band sees the whole buffer, so every shape is placed and rasterised
  // exactly as on an undivided canvas; a call that reaches past the band's
  // rows is drawn through a clip to them. A clip makes cairo's work slower,
  // so calls that stay inside go without.
  void clipToBand(bool on) {
    if (on == clipped || !usable()) return;
    cairo_reset_clip(cr);
    if (on) {
      cairo_rectangle(cr, 0, bandTop, width, bandBottom - bandTop);
      cairo_clip(cr);
    }
    clipped = on;
  }

  // A context that went into an error state draws nothing ever after; a new
  // frame starts with a fresh one.
  void recoverContext() {
    if (!cr || cairo_status(cr) == CAIRO_STATUS_SUCCESS) return;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return;
    cairo_destroy(cr);
    makeContext();
  }

  bool usable() const { return cr && cairo_status(cr) == CAIRO_STATUS_SUCCESS; }

  // Moves the band to rows [top, bottom).
  void setBand(int top, int bottom) {
    if (top == bandTop && bottom == bandBottom) return;
    bandTop = top, bandBottom = bottom;
    clipToBand(false);
  }

  bool reaches(const paintCall& call) const {
    return !banded || (call.top < bandBottom && call.bottom >= bandTop);
  }

  // Whether all the rows the call may change lie in this band.
  bool holds(const paintCall& call) const {
    return !banded || (call.top >= bandTop && call.bottom < bandBottom);
  }

  // Makes `col` the source; false when drawing it would change nothing.
  bool setSource(Color given) {
    const Color col = premultiplied(given);
    if (col.a == 0) return false;
    const double a = col.a;
    cairo_set_source_rgba(cr, col.r / a, col.g / a, col.b / a, a / 255.0);
    return true;
  }

  void clearAll() {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  // Wipes the squares of kTile marked in `tiles`, tilesX to a row.
  void clearTiles(const std::vector<uint8_t>& tiles, int tilesX, int tilesY) {
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int firstRow = banded ? bandTop : 0, endRow = banded ? bandBottom : height;
    cairo_surface_flush(surface);
    for (int ty = firstRow / kTile; ty < tilesY && ty * kTile < endRow; ++ty) {
      const uint8_t* row = &tiles[static_cast<size_t>(ty) * tilesX];
      const int y0 = std::max(firstRow, ty * kTile), y1 = std::min(endRow, ty * kTile + kTile);
      for (int tx = 0; tx < tilesX;) {
        if (!row[tx]) {
          ++tx;
          continue;
        }
        const int runStart = tx;
        while (tx < tilesX && row[tx]) ++tx;
        const int x0 = runStart * kTile, x1 = std::min(width, tx * kTile);
        for (int y = y0; y < y1; ++y) {
          std::memset(data + static_cast<size_t>(y) * stride + static_cast<size_t>(x0) * 4, 0,
                      static_cast<size_t>(x1 - x0) * 4);
        }
      }
    }
    cairo_surface_mark_dirty(surface);
  }

  // Source-over of a solid premultiplied colour through a mask, handed to
  // pixman directly: for small shapes cairo's own per-call work costs more
  // than the pixels.
  // The mask's part from (maskX, maskY) lands at (left, top).
  void compositeSolid(pixman_image_t* maskPixels, int left, int top, int w, int h, Color given,
                      int maskX = 0, int maskY = 0) {
    if (banded) {
      // Only this band's rows of the mask; each pixel is composited alike.
      const int from = std::max(top, bandTop), to = std::min(top + h, bandBottom);
      if (from >= to) return;
      maskY += from - top;
      top = from;
      h = to - from;
    }
    const Color col = premultiplied(given);
    const pixman_color_t color{
        static_cast<uint16_t>(col.r * 257), static_cast<uint16_t>(col.g * 257),
        static_cast<uint16_t>(col.b * 257), static_cast<uint16_t>(col.a * 257)};
    pixman_image_t* solid = pixman_image_create_solid_fill(&color);
    cairo_surface_flush(surface);
    pixman_image_composite32(PIXMAN_OP_OVER, solid, maskPixels, target, 0, 0, maskX, maskY, left,
                             top, w, h);
    cairo_surface_mark_dirty_rectangle(surface, left, top, w, h);
    pixman_image_unref(solid);
  }

  // A circle (filled when lineWidth is 0) through a cached coverage mask:
  // stroking a circle is cairo's slowest common shape, and the display
  // draws the same few sizes every frame.
  void circleFromMask(const circlePlacement& at, Color col) {
    if (banded && (at.top >= bandBottom || at.top + at.side <= bandTop)) return;
    const circleMask* found = circleMasks->find(at.key);
    if (!found) {
      cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, at.side, at.side);
      cairo_t* p = cairo_create(mask);
      cairo_arc(p, at.margin + at.qx / 4.0, at.margin + at.qy / 4.0, at.qr / 4.0, 0, kTwoPi);
      if (at.qw == 0) {
        cairo_fill(p);
      } else {
        cairo_close_path(p);
        cairo_set_line_width(p, at.qw / 4.0);
        cairo_stroke(p);
      }
      cairo_destroy(p);
      cairo_surface_flush(mask);
      pixman_image_t* pixels = pixmanView(mask);
      // pixman sets an image up on its first composite: done here, before
      // other bands can see the mask, they only ever read it.
      compositeSolid(pixels, at.left, at.top, at.side, at.side, col);
      circleMasks->keep(at.key, circleMask{mask, pixels, at.side},
                        static_cast<size_t>(at.side) * at.side);
      return;
    }
    ringFromMask(found->pixels, at, col);
  }

  // A ring's mask is empty well inside it, and a wide ring's (a burst's)
  // mostly so: such a ring goes as the four strips round that square,
  // which is the very same picture, since no coverage changes no pixel.
  void ringFromMask(pixman_image_t* mask, const circlePlacement& at, Color col) {
    const double inner = at.qr / 4.0 - at.qw / 8.0;
    // Within `hole` of the mask's centre pixel every pixel lies over a
    // pixel clear of the inner edge, the centre's quarter-pixel offset and
    // anti-aliasing included.
    const int hole =
        at.qw == 0 ? 0 : static_cast<int>(std::floor((inner - 3) / 1.4142135623730951));
    if (hole < kSmallestRingHole) {
      compositeSolid(mask, at.left, at.top, at.side, at.side, col);
      return;
    }
    const int from = at.margin - hole, to = at.margin + hole, side = at.side;
    compositeSolid(mask, at.left, at.top, side, from, col);
    compositeSolid(mask, at.left, at.top + to, side, side - to, col, 0, to);
    compositeSolid(mask, at.left, at.top + from, from, to - from, col, 0, from);
    compositeSolid(mask, at.left + to, at.top + from, side - to, to - from, col, to, from);
  }

  void circle(float cx, float cy, float radius, float lineWidth, Color col) {
    if (radius + lineWidth / 2 <= kLargestCachedCircle) {
      circleFromMask(placeCircle(cx, cy, radius, lineWidth), col);
      return;
    }
    if (!setSource(col)) return;
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, kTwoPi);
    if (lineWidth == 0) {
      cairo_fill(cr);
      return;
    }
    cairo_close_path(cr);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
  }

  void rect(float x, float y, float w, float h, Color col) {
    if (!setSource(col)) return;
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
  }

  void rectOutline(float x, float y, float w, float h, float lineWidth, Color col) {
    if (!setSource(col)) return;
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
  }

  // A square-ended level or upright segment is exactly a rectangle, which
  // cairo fills far faster than it strokes (the house's roof is 27 such).
  void squareLine(float x0, float y0, float x1, float y1, float lineWidth, Color col) {
    if (!setSource(col)) return;
    cairo_new_path(cr);
    const float half = lineWidth / 2;
    if (y0 == y1) {
      cairo_rectangle(cr, std::min(x0, x1), y0 - half, std::abs(x1 - x0), lineWidth);
    } else {
      cairo_rectangle(cr, x0 - half, std::min(y0, y1), lineWidth, std::abs(y1 - y0));
    }
    cairo_fill(cr);
  }

  void line(float x0, float y0, float x1, float y1, float lineWidth, Color col) {
    // Round ends let the thick zigzags and bolts, drawn as chains of
    // segments, join without notches; thin lines (the house's roof is 27 of
    // them) keep the cheaper square ends, where a notch is not seen.
    const bool roundEnds = lineWidth > kWidestSquareEndedLine;
    const pixelBox box = lineBox(x0, y0, x1, y1, lineWidth);
    if (box.w <= kLineScratch && box.h <= kLineScratch) {
      lineThroughMask(x0, y0, x1, y1, lineWidth, roundEnds, box, col);
      return;
    }
    if (!setSource(col)) return;
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_set_line_width(cr, lineWidth);
    if (roundEnds) cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    if (roundEnds) cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  }

  // Strokes a segment into the coverage scratch and composites it, as the
  // circles are.
  void lineThroughMask(float x0, float y0, float x1, float y1, float lineWidth, bool roundEnds,
                       const pixelBox& box, Color col) {
    if (!lineMask) {
      lineMask = cairo_image_surface_create(CAIRO_FORMAT_A8, kLineScratch, kLineScratch);
      linePainter = cairo_create(lineMask);
      cairo_set_antialias(linePainter, CAIRO_ANTIALIAS_DEFAULT);
      cairo_set_line_join(linePainter, CAIRO_LINE_JOIN_MITER);
      cairo_surface_flush(lineMask);
      linePixels = pixmanView(lineMask);
    }
    // A band needs only its own rows of the coverage.
    const int firstRow = banded ? std::max(0, bandTop - box.top) : 0;
    const int endRow = banded ? std::min(box.h, bandBottom - box.top) : box.h;
    if (firstRow >= endRow) return;
    const int stride = cairo_image_surface_get_stride(lineMask);
    unsigned char* data = cairo_image_surface_get_data(lineMask);
    cairo_surface_flush(lineMask);
    for (int y = firstRow; y < endRow; ++y)
      std::memset(data + static_cast<size_t>(y) * stride, 0, box.w);
    cairo_surface_mark_dirty(lineMask);
    cairo_t* p = linePainter;
    if (banded) {
      cairo_reset_clip(p);
      cairo_rectangle(p, 0, firstRow, box.w, endRow - firstRow);
      cairo_clip(p);
    }
    cairo_new_path(p);
    // Whole-pixel shifts keep cairo's fixed-point geometry, so the coverage
    // is the one stroking onto the frame directly gives.
    cairo_move_to(p, x0 - static_cast<double>(box.left), y0 - static_cast<double>(box.top));
    cairo_line_to(p, x1 - static_cast<double>(box.left), y1 - static_cast<double>(box.top));
    cairo_set_line_width(p, lineWidth);
    cairo_set_line_cap(p, roundEnds ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_stroke(p);
    cairo_surface_flush(lineMask);
    compositeSolid(linePixels, box.left, box.top, box.w, box.h, col);
  }

  // The frame scaled and tinted as cairo paints it onto a transparent
  // surface of whole pixels; `at` places it on the canvas at whole pixels,
  // so copying it there gives the very pixels painting it there would.
  scaledSprite scaleSprite(const SpriteFrame& frame, float scale, ColorScale tint) {
    const Image* image = frame.image.get();
    const uint32_t* source =
        image->pixels.data() + static_cast<size_t>(frame.y) * image->width + frame.x;
    int strideBytes = image->width * 4;
    if (!isIdentity(tint)) {
      // cairo cannot multiply above 1: tint a copy of just this frame.
      tintScratch.resize(static_cast<size_t>(frame.w) * frame.h);
      for (int row = 0; row < frame.h; ++row) {
        const uint32_t* in = source + static_cast<size_t>(row) * image->width;
        uint32_t* out = tintScratch.data() + static_cast<size_t>(row) * frame.w;
        for (int col = 0; col < frame.w; ++col) {
          const uint32_t p = in[col];
          out[col] = (uint32_t{scaleChannel(p >> 24, tint.a)} << 24) |
                     (uint32_t{scaleChannel((p >> 16) & 0xFF, tint.r)} << 16) |
                     (uint32_t{scaleChannel((p >> 8) & 0xFF, tint.g)} << 8) |
                     scaleChannel(p & 0xFF, tint.b);
        }
      }
      source = tintScratch.data();
      strideBytes = frame.w * 4;
    }
    scaledSprite made;
    made.sheet = frame.image;
    made.w = static_cast<int>(std::ceil(frame.w * static_cast<double>(scale)));
    made.h = static_cast<int>(std::ceil(frame.h * static_cast<double>(scale)));
    made.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, made.w, made.h);
    // cairo only reads a source surface; the const cast never leads to a write.
    cairo_surface_t* view = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(source)), CAIRO_FORMAT_ARGB32,
        frame.w, frame.h, strideBytes);
    cairo_t* p = cairo_create(made.surface);
    cairo_scale(p, scale, scale);
    cairo_set_source_surface(p, view, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(p), CAIRO_FILTER_NEAREST);
    cairo_rectangle(p, 0, 0, frame.w, frame.h);
    cairo_fill(p);
    cairo_destroy(p);
    cairo_surface_destroy(view);
    cairo_surface_flush(made.surface);
    made.pixels = pixmanView(made.surface);
    return made;
  }

  void image(const SpriteFrame& frame, float scale, float tx, float ty, ColorScale tint) {
    const spriteKey key{frame.image.get(), frame.x, frame.y, frame.w, frame.h, scale, tint};
    const scaledSprite* sprite = scaledSprites->find(key);
    if (sprite) {
      copySprite(*sprite, tx, ty);
      return;
    }
    const scaledSprite made = scaleSprite(frame, scale, tint);
    if (cairo_surface_status(made.surface) != CAIRO_STATUS_SUCCESS || !made.pixels) {
      release(made);
      return;
    }
    // pixman sets an image up on its first composite: done here, before
    // other bands can see the sprite, they only ever read it.
    if (copySprite(made, tx, ty)) {
      scaledSprites->keep(key, made, static_cast<size_t>(made.w) * made.h * 4);
    } else {
      release(made);
    }
  }

  // Whole-pixel placement keeps the pixel art's edges crisp. False when
  // none of the sprite's rows lies in the band.
  bool copySprite(const scaledSprite& sprite, float tx, float ty) {
    const int left = static_cast<int>(std::round(tx));
    int top = static_cast<int>(std::round(ty)), fromY = 0, h = sprite.h;
    if (banded) {
      const int from = std::max(top, bandTop), to = std::min(top + h, bandBottom);
      if (from >= to) return false;
      fromY = from - top;
      top = from;
      h = to - from;
    }
    cairo_surface_flush(surface);
    pixman_image_composite32(PIXMAN_OP_OVER, sprite.pixels, nullptr, target, 0, fromY, 0, 0, left,
                             top, sprite.w, h);
    cairo_surface_mark_dirty_rectangle(surface, left, top, sprite.w, h);
    return true;
  }

  // The coverage of the glyphs as one mask, and where its top left lies.
  const glyphMask* maskOfGlyphs(cairo_font_face_t* face, float size, const cairo_glyph_t* first,
                                size_t count, int& left, int& top) {
    const double anchorX = std::floor(first[0].x), anchorY = std::floor(first[0].y);
    std::string key;
    key.reserve(sizeof(void*) + sizeof(float) +
                count * (sizeof(unsigned long) + 2 * sizeof(double)));
    const auto add = [&key](const auto& value) {
      key.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    add(static_cast<const void*>(face));
    add(size);
    // Glyphs placed alike from whole-pixel anchors land on the same pixels.
    std::vector<cairo_glyph_t>& placed = glyphScratch;
    placed.resize(count);
    for (size_t i = 0; i < count; ++i) {
      placed[i] = {first[i].index, first[i].x - anchorX, first[i].y - anchorY};
      add(placed[i].index);
      add(placed[i].x);
      add(placed[i].y);
    }
    const glyphMask* found = glyphMasks->find(key);
    if (!found) {
      glyphMask made = drawGlyphMask(face, size, placed);
      if (!made.pixels) {
        release(made);
        return nullptr;
      }
      // pixman sets an image up on its first composite: done here, into a
      // scratch pixel, before other bands can see the mask.
      if (!setUpScratch) {
        setUpScratch = pixman_image_create_bits(PIXMAN_a8, 1, 1, nullptr, 0);
        if (!setUpScratch) {
          release(made);
          return nullptr;
        }
      }
      pixman_image_composite32(PIXMAN_OP_SRC, made.pixels, nullptr, setUpScratch, 0, 0, 0, 0, 0, 0,
                               1, 1);
      found = glyphMasks->keep(key, made, static_cast<size_t>(made.w) * made.h + key.size());
    }
    left = static_cast<int>(anchorX) + found->left;
    top = static_cast<int>(anchorY) + found->top;
    return found;
  }

  // cairo's own drawing of the glyphs, in white on an empty mask round
  // their ink; an empty mask (no ink) has no pixels.
  glyphMask drawGlyphMask(cairo_font_face_t* face, float size, std::vector<cairo_glyph_t>& placed) {
    glyphMask made;
    useFont(cr, face, size);
    cairo_text_extents_t ink{};
    cairo_glyph_extents(cr, placed.data(), static_cast<int>(placed.size()), &ink);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS || !(ink.width > 0) || !(ink.height > 0))
      return made;
    made.left = static_cast<int>(std::floor(ink.x_bearing)) - kGlyphMaskMargin;
    made.top = static_cast<int>(std::floor(ink.y_bearing)) - kGlyphMaskMargin;
    made.w = static_cast<int>(std::ceil(ink.x_bearing + ink.width)) + kGlyphMaskMargin - made.left;
    made.h = static_cast<int>(std::ceil(ink.y_bearing + ink.height)) + kGlyphMaskMargin - made.top;
    made.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, made.w, made.h);
    if (cairo_surface_status(made.surface) != CAIRO_STATUS_SUCCESS) return made;
    made.face = cairo_font_face_reference(face);
    // Whole-pixel shifts, so every glyph lands as it would on the canvas.
    for (cairo_glyph_t& glyph : placed) glyph.x -= made.left, glyph.y -= made.top;
    cairo_t* p = cairo_create(made.surface);
    useFont(p, face, size);
    cairo_set_source_rgba(p, 1, 1, 1, 1);
    cairo_show_glyphs(p, placed.data(), static_cast<int>(placed.size()));
    const bool drawn = cairo_status(p) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(p);
    if (!drawn) return made;
    cairo_surface_flush(made.surface);
    keepInkOnly(made);
    return made;
  }

  // Points the mask's pixels at the smallest box round its coverage (its
  // left edge on a whole word, as pixman wants): the outline composites it
  // nine times, and the room left round the measured ink is mostly empty.
  static void keepInkOnly(glyphMask& made) {
    const unsigned char* data = cairo_image_surface_get_data(made.surface);
    const int stride = cairo_image_surface_get_stride(made.surface);
    int left = made.w, right = 0, top = made.h, bottom = 0;
    for (int y = 0; y < made.h; ++y) {
      const unsigned char* row = data + static_cast<size_t>(y) * stride;
      for (int x = 0; x < made.w; ++x) {
        if (!row[x]) continue;
        left = std::min(left, x), right = std::max(right, x + 1);
        top = std::min(top, y), bottom = std::max(bottom, y + 1);
      }
    }
    if (right <= left) return;  // no ink: no pixels
    left &= ~3;
    made.pixels = pixman_image_create_bits(
        PIXMAN_a8, right - left, bottom - top,
        reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(made.surface) +
                                    static_cast<size_t>(top) * stride + left),
        stride);
    made.left += left, made.top += top;
    made.w = right - left, made.h = bottom - top;
  }

  // The glyphs filled with `col`, over an outline `outline` pixels wide
  // round each glyph when that is above 0: the glyphs' mask stamped round
  // the text in eight directions, a fraction of the cost of stroking
  // their outlines.
  void glyphs(cairo_font_face_t* face, float size, const cairo_glyph_t* first, size_t count,
              Color col, float outline, Color outlineCol) {
    if (count == 0) return;
    int left = 0, top = 0;
    const glyphMask* mask = maskOfGlyphs(face, size, first, count, left, top);
    if (!mask) return;
    if (outline > 0 && visible(outlineCol)) {
      for (const auto& step : outlineSteps(outline)) {
        compositeSolid(mask->pixels, left + static_cast<int>(step[0]),
                       top + static_cast<int>(step[1]), mask->w, mask->h, outlineCol);
      }
    }
    if (visible(col)) compositeSolid(mask->pixels, left, top, mask->w, mask->h, col);
  }

  // A colour glyph with its pen at (x, baseline) in its own colours at
  // `alpha`, over an outline stamped from its coverage as the glyphs' is.
  void colorGlyph(const ColorGlyph& glyph, double x, double baseline, double alpha, float outline,
                  Color outlineCol) {
    // cairo only reads a source surface; the const cast never leads to a write.
    cairo_surface_t* view = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(glyph.pixels.data())),
        CAIRO_FORMAT_ARGB32, glyph.width, glyph.height, glyph.width * 4);
    const double left = x + glyph.left, top = baseline - glyph.top;
    if (outline > 0 && setSource(outlineCol)) {
      for (const auto& step : outlineSteps(outline)) {
        cairo_mask_surface(cr, view, left + step[0], top + step[1]);
      }
    }
    cairo_save(cr);
    cairo_set_source_surface(cr, view, left, top);
    cairo_new_path(cr);
    cairo_rectangle(cr, left, top, glyph.width, glyph.height);
    if (alpha >= 1) {
      cairo_fill(cr);
    } else {
      cairo_clip(cr);
      cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
    cairo_surface_destroy(view);
  }

  // Paints one call; `glyphStore` holds the glyphs of text runs.
  void paint(const DrawCall& call, const glyphRun& run,
             const std::vector<cairo_glyph_t>& glyphStore) {
    switch (call.kind) {
      case DrawKind::clear:
        break;  // the canvas wipes, it knows what was drawn
      case DrawKind::fillCircle:
        circle(call.x, call.y, call.radius, 0, call.col);
        break;
      case DrawKind::strokeCircle:
        circle(call.x, call.y, call.radius, call.lineWidth, call.col);
        break;
      case DrawKind::fillRect:
        rect(call.x, call.y, call.x1, call.y1, call.col);
        break;
      case DrawKind::strokeRect:
        rectOutline(call.x, call.y, call.x1, call.y1, call.lineWidth, call.col);
        break;
      case DrawKind::strokeLine:
        if (isSquareLine(call)) {
          squareLine(call.x, call.y, call.x1, call.y1, call.lineWidth, call.col);
        } else {
          line(call.x, call.y, call.x1, call.y1, call.lineWidth, call.col);
        }
        break;
      case DrawKind::image:
        image(call.frame, call.scale, call.x, call.y, call.tint);
        break;
      case DrawKind::text:
        if (run.color) {
          const cairo_glyph_t& at = glyphStore[run.first];
          colorGlyph(*run.color, at.x, at.y, tintedWhite(call.tint).a / 255.0, call.lineWidth,
                     call.col);
        } else {
          glyphs(run.face, run.fontSize, glyphStore.data() + run.first, run.count,
                 tintedWhite(call.tint), call.lineWidth, call.col);
        }
        break;
    }
  }
};

}  // namespace

struct CairoCanvas::state {
  int width = 0, height = 0;
  // The buffer as a whole: what is read back and written out.
  cairo_surface_t* surface = nullptr;
  // One painter for the whole buffer, or one per band; with bands, `solo`
  // paints the frames that go without them.
  std::vector<std::unique_ptr<painter>> painters;
  std::unique_ptr<painter> solo;
  // Whether this frame is painted in bands, chosen at its clear from what
  // painting has cost lately (seconds, all threads' summed).
  bool inBands = false;
  double bandsAbove = kBandsPayAbove;
  double paintCost = 0;
  bool costKnown = false;
  double frameBusy = 0;  // this frame's painting so far
  circleMaskCache circleMasks{kMostCircleMaskBytes};
  scaledSpriteCache scaledSprites{kMostSpriteBytes};
  glyphMaskCache glyphMasks{kMostGlyphMaskBytes};
  BandPool* pool = nullptr;
  // With bands: the calls of the frame so far, drawn at the next flush, and
  // the glyphs of their text.
  std::vector<paintCall> calls;
  std::vector<cairo_glyph_t> glyphStore;
  // The bands paint the calls as they are kept: `painting` while a batch
  // runs, `keptCount` calls ready, `recorded` once no more will come.
  // Bands that ran out of calls sleep on `moreCalls`, counted in `sleepers`.
  bool painting = false;
  bool canDraw = false;
  std::atomic<size_t> keptCount{0};
  std::atomic<bool> recorded{false};
  std::atomic<int> sleepers{0};
  std::mutex streamMu;
  std::condition_variable moreCalls;
  const std::function<void(int)> paintBand = [this](int task) { paintOwnBand(task); };
  // Squares drawn on since the last clear. The buffer's first contents are
  // unknown (a window's buffer may hold anything), so the first clear wipes
  // everything; after that only this canvas writes to the buffer.
  int tilesX = 0, tilesY = 0;
  std::vector<uint8_t> drawnTiles;
  bool allDrawn = true;
  // What the pending clear wipes: the squares drawn before it, or all.
  std::vector<uint8_t> tilesToClear;
  bool clearEverything = false;
  // The rows the call being recorded may change.
  double callTop = 0, callBottom = 0;
  // What painting a row of squares took lately, from the bands' times: the
  // scene is not spread evenly down the window, so the bands are cut where
  // they take about as long as each other.
  std::vector<double> rowCost;
  std::vector<double> bandTime;
  // The bands by their last times, longest first, so that no long band is
  // left to start last.
  std::vector<size_t> bandOrder;

  // A context on the caller's thread that measures the ink of text runs,
  // set up as the painters' are, so it finds the glyphs they draw.
  cairo_surface_t* measureSurface = nullptr;
  cairo_t* measurer = nullptr;

  ~state() {
    paintKept();
    if (measurer) cairo_destroy(measurer);
    if (measureSurface) cairo_surface_destroy(measureSurface);
    painters.clear();
    solo.reset();
    if (surface) cairo_surface_destroy(surface);
  }

  bool hasBands() const { return painters.size() > 1; }
  bool banded() const { return inBands; }
  painter& whole() { return solo ? *solo : *painters.front(); }

  // At a frame's start: bands for it when painting has lately cost more
  // than they save.
  void chooseBands() {
    if (!hasBands()) return;
    paintCost = costKnown ? (1 - kCostWeight) * paintCost + kCostWeight * frameBusy : frameBusy;
    costKnown = true;
    frameBusy = 0;
    inBands = paintCost > (inBands ? kBandsStayShare * bandsAbove : bandsAbove);
  }

  // Sets up the painters over `made`, the whole buffer: one, or one for
  // each of `bands` bands of equal height, cut at whole squares.
  bool attach(cairo_surface_t* made, int bands) {
    surface = made;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
    tilesX = (width + kTile - 1) / kTile;
    tilesY = (height + kTile - 1) / kTile;
    drawnTiles.assign(static_cast<size_t>(tilesX) * tilesY, 0);
    bands = std::clamp(bands, 1, std::max(tilesY, 1));
    if (bands > 1) {
      calls.reserve(kFirstKeptCalls);
      glyphStore.reserve(kFirstKeptGlyphs);
    }
    rowCost.assign(static_cast<size_t>(tilesY), 1.0);
    bandOrder.resize(static_cast<size_t>(bands));
    for (int i = 0; i < bands; ++i) bandOrder[static_cast<size_t>(i)] = static_cast<size_t>(i);
    for (int i = 0; i < bands; ++i) {
      auto band = std::make_unique<painter>();
      band->circleMasks = &circleMasks;
      band->scaledSprites = &scaledSprites;
      band->glyphMasks = &glyphMasks;
      cairo_surface_t* view = nullptr;
      if (bands == 1) {
        view = cairo_surface_reference(surface);
      } else {
        // Every band has a surface of its own over the same pixels: cairo
        // keeps state in a surface, so one may not be drawn on from two
        // threads. Bands start on whole squares, so each clears its own.
        view = cairo_image_surface_create_for_data(cairo_image_surface_get_data(surface),
                                                   CAIRO_FORMAT_ARGB32, width, height,
                                                   cairo_image_surface_get_stride(surface));
        band->banded = true;
        band->bandTop = std::min(height, tilesY * i / bands * kTile);
        band->bandBottom = std::min(height, tilesY * (i + 1) / bands * kTile);
      }
      const bool made = band->attach(view);
      painters.push_back(std::move(band));
      if (!made) return false;
    }
    if (bands > 1) {
      solo = std::make_unique<painter>();
      solo->circleMasks = &circleMasks;
      solo->scaledSprites = &scaledSprites;
      solo->glyphMasks = &glyphMasks;
      if (!solo->attach(cairo_surface_reference(surface))) return false;
    }
    return true;
  }

  // Records that pixels in [x0, x1) x [y0, y1) may change.
  void touch(double x0, double y0, double x1, double y1) {
    touchWhere(x0, y0, x1, y1, [](double, double) { return true; });
  }

  // As touch, for the squares of the box whose centre `near` accepts: a
  // slanted line or a ring leaves much of its box untouched, and every
  // square counted drawn is wiped by the next clear.
  template <class nearTest>
  void touchWhere(double x0, double y0, double x1, double y1, const nearTest& near) {
    callTop = std::min(callTop, y0);
    callBottom = std::max(callBottom, y1);
    if (allDrawn) return;
    const int left = std::max(0, static_cast<int>(std::floor(std::max(x0, -1.0) / kTile)));
    const int top = std::max(0, static_cast<int>(std::floor(std::max(y0, -1.0) / kTile)));
    const int right = std::min(tilesX - 1, static_cast<int>(std::min(x1, double(width)) / kTile));
    const int bottom = std::min(tilesY - 1, static_cast<int>(std::min(y1, double(height)) / kTile));
    for (int ty = top; ty <= bottom; ++ty) {
      for (int tx = left; tx <= right; ++tx) {
        if (near((tx + 0.5) * kTile, (ty + 0.5) * kTile)) {
          drawnTiles[static_cast<size_t>(ty) * tilesX + tx] = 1;
        }
      }
    }
  }

  // The rows and squares a text run's ink may reach; false if it has no
  // ink. Only the glyphs' own boxes count: text is drawn every frame, and
  // a box of room around it would be wiped every frame too.
  bool touchGlyphs(cairo_font_face_t* face, float size, const cairo_glyph_t* glyphs, size_t count,
                   float outline) {
    if (!measurer) {
      measureSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
      measurer = cairo_create(measureSurface);
    }
    useFont(measurer, face, size);
    cairo_text_extents_t ink{};
    cairo_glyph_extents(measurer, glyphs, static_cast<int>(count), &ink);
    if (cairo_status(measurer) != CAIRO_STATUS_SUCCESS) return false;
    if (!(ink.width > 0) || !(ink.height > 0)) return false;
    // Relative to the first glyph's origin; cairo also puts each glyph on
    // a whole pixel, half a pixel at most from where it is asked.
    const double left = glyphs[0].x + ink.x_bearing, top = glyphs[0].y + ink.y_bearing;
    touchAround(left, top, left + ink.width, top + ink.height, 1 + outline);
    return true;
  }

  // The same for a colour glyph's picture with its pen at (x, baseline).
  bool touchColorGlyph(const ColorGlyph& glyph, double x, double baseline, float outline) {
    const double left = x + glyph.left, top = baseline - glyph.top;
    touchAround(left, top, left + glyph.width, top + glyph.height, 1 + outline);
    return true;
  }

  // A segment's squares: those within `reach` of it, edge spill included.
  void touchSegment(double x0, double y0, double x1, double y1, double reach) {
    const double grow = reach + kEdgeSpill;
    const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
    const double within = grow + kHalfTileDiagonal;
    touchWhere(std::min(x0, x1) - grow, std::min(y0, y1) - grow, std::max(x0, x1) + grow,
               std::max(y0, y1) + grow, [&](double x, double y) {
                 const double along =
                     length2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / length2, 0.0, 1.0)
                                 : 0.0;
                 const double ex = x - (x0 + along * dx), ey = y - (y0 + along * dy);
                 return ex * ex + ey * ey <= within * within;
               });
  }

  // A shape's box, widened by what its edges may spill.
  void touchAround(double x0, double y0, double x1, double y1, double reach) {
    const double grow = reach + kEdgeSpill;
    touch(std::min(x0, x1) - grow, std::min(y0, y1) - grow, std::max(x0, x1) + grow,
          std::max(y0, y1) + grow);
  }

  // Starts a call, before its rows are touched.
  void begin() {
    callTop = std::numeric_limits<double>::infinity();
    callBottom = -std::numeric_limits<double>::infinity();
  }

  // Paints the call now, or hands it to the bands.
  void submit(DrawCall&& call, const glyphRun& glyphs = {}) {
    if (!banded()) {
      if (hasBands()) {
        const auto start = std::chrono::steady_clock::now();
        whole().paint(call, glyphs, glyphStore);
        frameBusy +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      } else {
        whole().paint(call, glyphs, glyphStore);
      }
      glyphStore.clear();
      return;
    }
    // The bands read the kept calls while more are added, so the store may
    // not move: when it is full, the bands finish what they have first.
    if (calls.size() == calls.capacity()) {
      paintKept();
      calls.reserve(std::max<size_t>(2 * calls.capacity(), kFirstKeptCalls));
    }
    calls.emplace_back(std::move(call), callTop, callBottom, glyphs);
    publish();
  }

  // Makes room for `count` more glyphs of text calls, as submit does for
  // the calls.
  void reserveGlyphs(size_t count) {
    if (!banded() || glyphStore.size() + count <= glyphStore.capacity()) return;
    paintKept();
    glyphStore.reserve(std::max(2 * glyphStore.capacity(), glyphStore.size() + count));
  }

  // Lets the bands see the calls kept so far; the first call of a batch
  // sets them going, so they paint while the caller lays out the rest.
  void publish() {
    keptCount.store(calls.size());
    if (!painting) {
      painting = true;
      recorded.store(false);
      canDraw = usableBands();
      bandTime.assign(painters.size(), 0);
      pool->start(static_cast<int>(painters.size()), paintBand);
    } else if (calls.size() % kCallsPerWake == 0 && sleepers.load() > 0) {
      std::lock_guard lock(streamMu);
      moreCalls.notify_all();
    }
  }

  // Waits until more than `seen` calls are kept or none will be; returns
  // how many are kept.
  size_t awaitCalls(size_t seen) {
    // Calls usually follow one another within microseconds: look again a
    // while before sleeping, which would cost the caller a wake-up.
    for (int look = 0; look < kLooksBeforeSleeping; ++look) {
      const size_t kept = keptCount.load();
      if (kept > seen || recorded.load()) return kept;
      std::this_thread::yield();
    }
    std::unique_lock lock(streamMu);
    sleepers.fetch_add(1);
    moreCalls.wait(lock, [&] { return keptCount.load() > seen || recorded.load(); });
    sleepers.fetch_sub(1);
    return keptCount.load();
  }

  // One band's part of a batch: every kept call that reaches its rows, in
  // order, as they come.
  void paintOwnBand(int task) {
    const size_t index = bandOrder[static_cast<size_t>(task)];
    painter& band = *painters[index];
    double busy = 0;
    for (size_t next = 0;;) {
      size_t kept = keptCount.load();
      if (next == kept) {
        if (recorded.load() && next == keptCount.load()) break;
        kept = awaitCalls(next);
        continue;
      }
      const auto start = std::chrono::steady_clock::now();
      for (; next < kept; ++next) {
        const paintCall& call = calls[next];
        if (!band.reaches(call)) continue;
        band.clipToBand(!band.holds(call));
        if (call.call.kind == DrawKind::clear) {
          wipe(band);
        } else {
          band.paint(call.call, call.glyphs, glyphStore);
        }
      }
      busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    cairo_surface_flush(band.surface);
    bandTime[index] = busy;
  }

  // Waits until the bands have painted every kept call.
  void paintKept() {
    if (!painting) return;
    {
      std::lock_guard lock(streamMu);
      recorded.store(true);
    }
    moreCalls.notify_all();
    pool->finish();
    for (double busy : bandTime) frameBusy += busy;
    painting = false;
    calls.clear();
    glyphStore.clear();
    rebalance();
  }

  // Spreads each band's time over its rows, then cuts the bands anew at
  // equal shares of the rows' costs; each keeps at least one row of squares.
  void rebalance() {
    const size_t bands = painters.size();
    for (size_t i = 0; i < bands; ++i) {
      const int first = painters[i]->bandTop / kTile;
      const int end = (painters[i]->bandBottom + kTile - 1) / kTile;
      const double share = bandTime[i] / std::max(end - first, 1);
      for (int row = first; row < end; ++row) {
        double& cost = rowCost[static_cast<size_t>(row)];
        cost = (1 - kCostWeight) * cost + kCostWeight * share;
      }
    }
    double total = 0;
    for (double cost : rowCost) total += cost;
    if (!(total > 0)) return;
    std::sort(bandOrder.begin(), bandOrder.end(),
              [this](size_t a, size_t b) { return bandTime[a] > bandTime[b]; });
    int row = 0;
    double sum = 0;
    int top = 0;
    for (size_t i = 0; i < bands; ++i) {
      const int left = static_cast<int>(bands - i) - 1;  // bands still to place after this one
      int end = tilesY - left;
      if (left > 0) {
        const double goal = total * static_cast<double>(i + 1) / static_cast<double>(bands);
        while (row < tilesY && sum + rowCost[static_cast<size_t>(row)] / 2 < goal) {
          sum += rowCost[static_cast<size_t>(row++)];
        }
        end = std::clamp(row, top + 1, tilesY - left);
        while (row < end) sum += rowCost[static_cast<size_t>(row++)];
      }
      painters[i]->setBand(std::min(height, top * kTile), std::min(height, end * kTile));
      top = end;
    }
  }

  void wipe(painter& band) {
    if (clearEverything) {
      band.clearAll();
    } else {
      band.clearTiles(tilesToClear, tilesX, tilesY);
    }
  }

  // Records the rows and squares a checked call may change.
  void touchCall(const DrawCall& call) {
    const float x = call.x, y = call.y, x1 = call.x1, y1 = call.y1, lineWidth = call.lineWidth;
    switch (call.kind) {
      case DrawKind::fillCircle:
      case DrawKind::strokeCircle:
        return touchCircle(x, y, call.radius, call.kind == DrawKind::fillCircle ? 0 : lineWidth);
      case DrawKind::fillRect:
        return touchAround(x, y, x + x1, y + y1, 0);
      case DrawKind::strokeRect: {
        // Only the four edges: the wall flash outlines the whole window.
        const double half = lineWidth / 2.0;
        touchAround(x, y, x + x1, y, half);
        touchAround(x, y + y1, x + x1, y + y1, half);
        touchAround(x, y, x, y + y1, half);
        return touchAround(x + x1, y, x + x1, y + y1, half);
      }
      case DrawKind::strokeLine:
        return touchSegment(x, y, x1, y1, lineWidth / 2.0);
      case DrawKind::image:
        return touchAround(std::round(x), std::round(y),
                           std::round(x) + call.frame.w * double(call.scale),
                           std::round(y) + call.frame.h * double(call.scale), 0);
      case DrawKind::clear:
      case DrawKind::text:
        return;  // laid out by the canvas itself
    }
  }

  // A circle, filled when lineWidth is 0.
  void touchCircle(float cx, float cy, float radius, float lineWidth) {
    if (radius + lineWidth / 2 <= kLargestCachedCircle) {
      const circlePlacement at = placeCircle(cx, cy, radius, lineWidth);
      // The mask's shape is the circle's to a quarter pixel; a ring leaves
      // the squares well inside it alone.
      const double outer = radius + lineWidth / 2 + kEdgeSpill + 0.5 + kHalfTileDiagonal;
      const double inner = radius - lineWidth / 2 - kEdgeSpill - 0.5 - kHalfTileDiagonal;
      touchWhere(at.left, at.top, at.left + at.side, at.top + at.side, [&](double x, double y) {
        const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d2 <= outer * outer && (lineWidth == 0 || inner <= 0 || d2 >= inner * inner);
      });
    } else {
      touchAround(cx, cy, cx, cy, radius + lineWidth / 2);
    }
  }

  // While the bands paint, their contexts are theirs: what they were at
  // the start of the batch stands for them.
  bool usable() const { return painting ? canDraw : usableBands(); }

  bool usableBands() const {
    if (painters.empty() || (solo && !solo->usable())) return false;
    for (const auto& band : painters) {
      if (!band->usable()) return false;
    }
    return true;
  }
};

CairoCanvas::CairoCanvas(int width, int height) : CairoCanvas(width, height, nullptr) {}

CairoCanvas::CairoCanvas(int width, int height, BandPool& bands)
    : CairoCanvas(width, height, &bands) {}

CairoCanvas::CairoCanvas(int width, int height, BandPool* bands) : impl(std::make_unique<state>()) {
  impl->width = std::max(width, 0);
  impl->height = std::max(height, 0);
  impl->pool = bands;
  impl->attach(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, impl->width, impl->height),
               bandsFor(bands));
}

CairoCanvas::CairoCanvas(uint8_t* pixels, int width, int height, int stride)
    : CairoCanvas(pixels, width, height, stride, nullptr) {}

CairoCanvas::CairoCanvas(uint8_t* pixels, int width, int height, int stride, BandPool& bands)
    : CairoCanvas(pixels, width, height, stride, &bands) {}

CairoCanvas::CairoCanvas(uint8_t* pixels, int width, int height, int stride, BandPool* bands)
    : impl(std::make_unique<state>()) {
  impl->width = std::max(width, 0);
  impl->height = std::max(height, 0);
  impl->pool = bands;
  if (!pixels || stride % 4 != 0 || stride < 4 * impl->width) {
    impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    return;
  }
  impl->attach(cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, impl->width,
                                                   impl->height, stride),
               bandsFor(bands));
}

int CairoCanvas::bandsFor(const BandPool* pool) {
  // Two bands a thread: the scene is not spread evenly down the window, and
  // a thread that is done early takes another band.
  return pool && pool->threads() > 1 ? 2 * pool->threads() : 1;
}

CairoCanvas::~CairoCanvas() {
  impl->paintKept();
  if (impl->surface) cairo_surface_flush(impl->surface);
}

bool CairoCanvas::ok() const { return impl->usable(); }

void CairoCanvas::setBandsAbove(double seconds) { impl->bandsAbove = std::max(seconds, 0.0); }
bool CairoCanvas::paintsInBands() const { return impl->banded(); }

void CairoCanvas::flush() {
  impl->paintKept();
  if (impl->surface) cairo_surface_flush(impl->surface);
}

bool CairoCanvas::writePng(const std::string& path, std::optional<Color> background) {
  if (!impl->usable()) return false;
  flush();
  // PNG stores straight alpha, which cannot hold a channel above its alpha:
  // lay the frame over the background the way the screen would, or else
  // clip such channels to the alpha, so cairo's conversion cannot overflow.
  cairo_surface_t* copy =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, impl->width, impl->height);
  if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(copy);
    return false;
  }
  cairo_surface_flush(copy);
  const unsigned char* from = cairo_image_surface_get_data(impl->surface);
  unsigned char* to = cairo_image_surface_get_data(copy);
  const int fromStride = cairo_image_surface_get_stride(impl->surface);
  const int toStride = cairo_image_surface_get_stride(copy);
  for (int y = 0; y < impl->height; ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(from + static_cast<size_t>(y) * fromStride);
    auto* out = reinterpret_cast<uint32_t*>(to + static_cast<size_t>(y) * toStride);
    for (int x = 0; x < impl->width; ++x) out[x] = pngPixel(in[x], background);
  }
  cairo_surface_mark_dirty(copy);
  const bool written = cairo_surface_write_to_png(copy, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(copy);
  return written;
}

uint32_t CairoCanvas::pixelAt(int x, int y) {
  if (!impl->usable() || x < 0 || y < 0 || x >= impl->width || y >= impl->height) return 0;
  flush();
  const unsigned char* row = cairo_image_surface_get_data(impl->surface) +
                             static_cast<size_t>(y) * cairo_image_surface_get_stride(impl->surface);
  return reinterpret_cast<const uint32_t*>(row)[x];
}

int CairoCanvas::width() const { return impl->width; }
int CairoCanvas::height() const { return impl->height; }

const uint8_t* CairoCanvas::drawnSquares() const {
  return impl->allDrawn || impl->drawnTiles.empty() ? nullptr : impl->drawnTiles.data();
}
int CairoCanvas::drawnSquareColumns() const { return impl->tilesX; }
int CairoCanvas::drawnSquareRows() const { return impl->tilesY; }
int CairoCanvas::drawnSquareSide() { return kTile; }

void CairoCanvas::draw(DrawCall&& call) {
  state& s = *impl;
  if (call.kind == DrawKind::clear) return wipe();
  if (!s.usable() || !drawable(call)) return;
  if (call.kind == DrawKind::text) return layOutText(std::move(call));
  s.begin();
  s.touchCall(call);
  s.submit(std::move(call));
}

void CairoCanvas::wipe() {
  state& s = *impl;
  // What was drawn before goes first: the clear wipes by what it drew.
  s.paintKept();
  s.circleMasks.trim();
  s.scaledSprites.trim();
  s.glyphMasks.trim();
  for (auto& band : s.painters) band->recoverContext();
  if (s.solo) s.solo->recoverContext();
  if (!s.usable()) return;
  s.chooseBands();
  s.begin();
  if (s.banded()) {
    s.clearEverything = s.allDrawn;
    s.tilesToClear = s.drawnTiles;
    s.callTop = 0, s.callBottom = s.height;
    s.submit(DrawCall{});
  } else if (!s.allDrawn) {
    s.whole().clearTiles(s.drawnTiles, s.tilesX, s.tilesY);
  } else {
    s.whole().clearAll();
  }
  s.allDrawn = false;
  std::fill(s.drawnTiles.begin(), s.drawnTiles.end(), 0);
}

float CairoCanvas::measureText(const FontFace& face, std::string_view utf8) {
  return face.advance(utf8);
}

void CairoCanvas::layOutText(DrawCall&& call) {
  const float x = call.x, top = call.y;
  const FontFace& face = *call.face;
  // Laid out here, on the caller's thread: the face is not safe to share.
  const std::vector<PlacedGlyph> placed = face.layout(call.utf8);
  // The call's text and face do not outlive it; the glyphs stand for them.
  call.utf8 = {};
  call.face = nullptr;
  if (placed.empty() || !visible(tintedWhite(call.tint))) return;
  // An outline that cannot be drawn is left out; the text still is.
  if (!(call.lineWidth > 0 && call.lineWidth < 1e4f && visible(call.col))) call.lineWidth = 0;
  const float outline = call.lineWidth;
  const double originX = std::round(x);
  const double baseline = std::round(top) + face.ascent();
  impl->reserveGlyphs(placed.size());
  // One run per face: the carried face and whichever fallbacks the text
  // needs; a colour glyph is a run of its own.
  for (size_t start = 0; start < placed.size();) {
    const uint32_t number = placed[start].face;
    const bool color = placed[start].color;
    glyphRun run;
    size_t end = start + 1;
    if (color) {
      run.color = face.colorGlyph(number, placed[start].index);
      if (!run.color) {
        start = end;
        continue;
      }
    } else {
      // A face is opened while no band paints: FreeType's library, which
      // cairo renders glyphs with, may not open faces while it does.
      if (!cairoFaceMade(face, number)) impl->paintKept();
      run.face = cairoFaceFor(face, number);
      while (end < placed.size() && placed[end].face == number && !placed[end].color) ++end;
    }
    impl->begin();
    run.first = impl->glyphStore.size();
    for (size_t i = start; i < end; ++i) {
      impl->glyphStore.push_back(cairo_glyph_t{placed[i].index, originX + placed[i].x, baseline});
    }
    run.count = end - start;
    run.fontSize = face.pixelSize();
    const bool inked =
        run.color  ? impl->touchColorGlyph(*run.color, originX + placed[start].x, baseline, outline)
        : run.face ? impl->touchGlyphs(run.face, run.fontSize, impl->glyphStore.data() + run.first,
                                       run.count, outline)
                   : false;
    if (inked) {
      impl->submit(DrawCall(call), run);
    } else {
      impl->glyphStore.resize(run.first);
    }
    start = end;
  }
}

}  // namespace overlay
