#include "overlay/cairo_canvas.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <pixman.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "overlay/font.h"

namespace overlay {
namespace {

constexpr double kTwoPi = 6.283185307179586;
// Circles reaching further than this are drawn directly: rare, and their
// masks would be large.
constexpr float kLargestCachedCircle = 160;
constexpr size_t kMostCircleMasks = 1024;
constexpr float kWidestSquareEndedLine = 3;
// Side of the squares the canvas remembers as drawn on, so that a clear only
// wipes those instead of the whole buffer (8 MB at 1920 by 1080).
constexpr int kTile = 16;
// What anti-aliasing may add around a shape's exact outline.
constexpr float kEdgeSpill = 2;

// Coordinates that cairo can take; anything else is skipped so one bad value
// cannot put the drawing context into an error state.
bool finite(double a, double b, double c = 0, double d = 0) {
  constexpr double kLimit = 1e6;
  return std::abs(a) < kLimit && std::abs(b) < kLimit && std::abs(c) < kLimit && std::abs(d) < kLimit;
}

bool isIdentity(ColorScale tint) { return tint == ColorScale{}; }

uint8_t scaleChannel(uint32_t value, float factor) {
  const float scaled = static_cast<float>(value) * factor;
  if (!(scaled > 0)) return 0;
  return scaled >= 255 ? 255 : static_cast<uint8_t>(scaled + 0.5f);
}

// A cached circle coverage: cairo draws it once, pixman composites it.
struct circleMask {
  cairo_surface_t* surface = nullptr;  // owns the coverage bytes
  pixman_image_t* pixels = nullptr;
  int side = 0;
};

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
    if (FT_New_Memory_Face(library, font.bytes().data(), static_cast<FT_Long>(font.bytes().size()), 0,
                           &face) != 0) {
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
  slot = std::shared_ptr<void>(made, [](void* p) {
    cairo_font_face_destroy(static_cast<cairo_font_face_t*>(p));
  });
  return made;
}

}  // namespace

struct CairoCanvas::state {
  int width = 0, height = 0;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  std::vector<uint32_t> tintScratch;
  // Coverage masks of circles, by shape and quarter-pixel placement.
  std::unordered_map<uint64_t, circleMask> circleMasks;
  // pixman's view of the target pixels, for compositing the masks.
  pixman_image_t* target = nullptr;
  // Squares drawn on since the last clear. The buffer's first contents are
  // unknown (a window's buffer may hold anything), so the first clear wipes
  // everything; after that only this canvas writes to the buffer.
  int tilesX = 0, tilesY = 0;
  std::vector<uint8_t> drawnTiles;
  bool allDrawn = true;
  // A coverage scratch for stroked lines, drawn by cairo and composited by
  // pixman like the circles.
  cairo_surface_t* lineMask = nullptr;
  cairo_t* linePainter = nullptr;
  pixman_image_t* linePixels = nullptr;

  // Records that pixels in [x0, x1) x [y0, y1) may have changed.
  void touch(double x0, double y0, double x1, double y1) {
    if (allDrawn) return;
    const int left = std::max(0, static_cast<int>(std::floor(std::max(x0, -1.0) / kTile)));
    const int top = std::max(0, static_cast<int>(std::floor(std::max(y0, -1.0) / kTile)));
    const int right = std::min(tilesX - 1, static_cast<int>(std::min(x1, double(width)) / kTile));
    const int bottom = std::min(tilesY - 1, static_cast<int>(std::min(y1, double(height)) / kTile));
    for (int ty = top; ty <= bottom; ++ty) {
      for (int tx = left; tx <= right; ++tx) drawnTiles[static_cast<size_t>(ty) * tilesX + tx] = 1;
    }
  }

  // A shape's box, widened by what its edges may spill.
  void touchAround(double x0, double y0, double x1, double y1, double reach) {
    const double grow = reach + kEdgeSpill;
    touch(std::min(x0, x1) - grow, std::min(y0, y1) - grow, std::max(x0, x1) + grow,
          std::max(y0, y1) + grow);
  }

  void clearDrawn() {
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    cairo_surface_flush(surface);
    for (int ty = 0; ty < tilesY; ++ty) {
      const uint8_t* row = &drawnTiles[static_cast<size_t>(ty) * tilesX];
      const int y0 = ty * kTile, y1 = std::min(height, y0 + kTile);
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

  ~state() {
    dropCircleMasks();
    if (linePixels) pixman_image_unref(linePixels);
    if (linePainter) cairo_destroy(linePainter);
    if (lineMask) cairo_surface_destroy(lineMask);
    if (target) pixman_image_unref(target);
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }

  bool attach(cairo_surface_t* made) {
    surface = made;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
    target = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, cairo_image_surface_get_width(surface),
        cairo_image_surface_get_height(surface),
        reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)),
        cairo_image_surface_get_stride(surface));
    tilesX = (cairo_image_surface_get_width(surface) + kTile - 1) / kTile;
    tilesY = (cairo_image_surface_get_height(surface) + kTile - 1) / kTile;
    drawnTiles.assign(static_cast<size_t>(tilesX) * tilesY, 0);
    return makeContext();
  }

  bool makeContext() {
    cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    return true;
  }

  void dropCircleMasks() {
    for (auto& entry : circleMasks) {
      pixman_image_unref(entry.second.pixels);
      cairo_surface_destroy(entry.second.surface);
    }
    circleMasks.clear();
  }

  // Paints a circle (filled when lineWidth is 0) through a cached coverage
  // mask: stroking a circle is cairo's slowest common shape, and the display
  // draws the same few sizes every frame. Radius, width and the centre's
  // fraction of a pixel are taken to a quarter pixel, which the eye cannot
  // tell apart. False when the circle is too large to be worth caching.
  bool paintCircleFromMask(float cx, float cy, float radius, float lineWidth, Color col) {
    const float reach = radius + lineWidth / 2;
    if (reach > kLargestCachedCircle) return false;
    const double floorX = std::floor(cx), floorY = std::floor(cy);
    const auto quarters = [](double v) { return static_cast<uint64_t>(std::lround(v * 4)); };
    uint64_t qx = quarters(cx - floorX), qy = quarters(cy - floorY);
    double originX = floorX, originY = floorY;
    if (qx == 4) qx = 0, originX += 1;
    if (qy == 4) qy = 0, originY += 1;
    const uint64_t qr = quarters(radius), qw = quarters(lineWidth);
    const uint64_t key = (qr << 36) | (qw << 20) | (qx << 8) | qy;
    // From the key alone: a cached mask is placed by the margin it was
    // drawn with, and every circle sharing the key must use that margin.
    const int margin = static_cast<int>(std::ceil(qr / 4.0 + qw / 8.0)) + 2;
    auto found = circleMasks.find(key);
    if (found == circleMasks.end()) {
      if (circleMasks.size() >= kMostCircleMasks) dropCircleMasks();
      const int side = 2 * margin + 1;
      cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, side, side);
      cairo_t* painter = cairo_create(mask);
      cairo_arc(painter, margin + qx / 4.0, margin + qy / 4.0, qr / 4.0, 0, kTwoPi);
      if (qw == 0) {
        cairo_fill(painter);
      } else {
        cairo_close_path(painter);
        cairo_set_line_width(painter, qw / 4.0);
        cairo_stroke(painter);
      }
      cairo_destroy(painter);
      cairo_surface_flush(mask);
      pixman_image_t* pixels = pixman_image_create_bits(
          PIXMAN_a8, side, side, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(mask)),
          cairo_image_surface_get_stride(mask));
      found = circleMasks.emplace(key, circleMask{mask, pixels, side}).first;
    }
    compositeSolid(found->second, static_cast<int>(originX) - margin, static_cast<int>(originY) - margin, col);
    return true;
  }

  // Source-over of a solid premultiplied colour through a mask, handed to
  // pixman directly: for small shapes cairo's own per-call work costs more
  // than the pixels.
  void compositeSolid(const circleMask& mask, int left, int top, Color col) {
    compositeSolid(mask.pixels, left, top, mask.side, mask.side, col);
  }

  void compositeSolid(pixman_image_t* maskPixels, int left, int top, int w, int h, Color given) {
    const Color col = premultiplied(given);
    const pixman_color_t color{static_cast<uint16_t>(col.r * 257), static_cast<uint16_t>(col.g * 257),
                               static_cast<uint16_t>(col.b * 257), static_cast<uint16_t>(col.a * 257)};
    pixman_image_t* solid = pixman_image_create_solid_fill(&color);
    touch(left, top, left + w, top + h);
    cairo_surface_flush(surface);
    pixman_image_composite32(PIXMAN_OP_OVER, solid, maskPixels, target, 0, 0, 0, 0, left, top, w, h);
    cairo_surface_mark_dirty_rectangle(surface, left, top, w, h);
    pixman_image_unref(solid);
  }

  // Strokes a segment into the coverage scratch and composites it, as the
  // circles are; false when the segment is too long for the scratch.
  bool strokeLineThroughMask(float x0, float y0, float x1, float y1, float lineWidth, bool roundEnds,
                             Color col) {
    constexpr int kSide = 256;
    const double grow = lineWidth / 2.0 + kEdgeSpill;
    const int left = static_cast<int>(std::floor(std::min(x0, x1) - grow));
    const int top = static_cast<int>(std::floor(std::min(y0, y1) - grow));
    const int w = static_cast<int>(std::ceil(std::max(x0, x1) + grow)) - left;
    const int h = static_cast<int>(std::ceil(std::max(y0, y1) + grow)) - top;
    if (w > kSide || h > kSide) return false;
    if (!lineMask) {
      lineMask = cairo_image_surface_create(CAIRO_FORMAT_A8, kSide, kSide);
      linePainter = cairo_create(lineMask);
      cairo_set_antialias(linePainter, CAIRO_ANTIALIAS_DEFAULT);
      cairo_set_line_join(linePainter, CAIRO_LINE_JOIN_MITER);
      cairo_surface_flush(lineMask);
      linePixels = pixman_image_create_bits(
          PIXMAN_a8, kSide, kSide, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(lineMask)),
          cairo_image_surface_get_stride(lineMask));
    }
    const int stride = cairo_image_surface_get_stride(lineMask);
    unsigned char* data = cairo_image_surface_get_data(lineMask);
    cairo_surface_flush(lineMask);
    for (int y = 0; y < h; ++y) std::memset(data + static_cast<size_t>(y) * stride, 0, w);
    cairo_surface_mark_dirty(lineMask);
    cairo_t* p = linePainter;
    cairo_new_path(p);
    // Whole-pixel shifts keep cairo's fixed-point geometry, so the coverage
    // is the one stroking onto the frame directly gives.
    cairo_move_to(p, x0 - static_cast<double>(left), y0 - static_cast<double>(top));
    cairo_line_to(p, x1 - static_cast<double>(left), y1 - static_cast<double>(top));
    cairo_set_line_width(p, lineWidth);
    cairo_set_line_cap(p, roundEnds ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_stroke(p);
    cairo_surface_flush(lineMask);
    compositeSolid(linePixels, left, top, w, h, col);
    return true;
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

  // Makes `col` the source; false when drawing it would change nothing.
  bool setSource(Color given) {
    const Color col = premultiplied(given);
    if (col.a == 0) return false;
    const double a = col.a;
    cairo_set_source_rgba(cr, col.r / a, col.g / a, col.b / a, a / 255.0);
    return true;
  }
};

CairoCanvas::CairoCanvas(int width, int height) : impl(std::make_unique<state>()) {
  impl->width = std::max(width, 0);
  impl->height = std::max(height, 0);
  impl->attach(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, impl->width, impl->height));
}

CairoCanvas::CairoCanvas(uint8_t* pixels, int width, int height, int stride)
    : impl(std::make_unique<state>()) {
  impl->width = std::max(width, 0);
  impl->height = std::max(height, 0);
  if (!pixels || stride % 4 != 0 || stride < 4 * impl->width) {
    impl->attach(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0));
    if (impl->cr) cairo_destroy(impl->cr);
    impl->cr = nullptr;
    return;
  }
  impl->attach(cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, impl->width,
                                                   impl->height, stride));
}

CairoCanvas::~CairoCanvas() {
  if (impl->surface) cairo_surface_flush(impl->surface);
}

bool CairoCanvas::ok() const { return impl->usable(); }

void CairoCanvas::flush() {
  if (impl->surface) cairo_surface_flush(impl->surface);
}

bool CairoCanvas::writePng(const std::string& path, std::optional<Color> background) {
  if (!impl->usable()) return false;
  cairo_surface_flush(impl->surface);
  // PNG stores straight alpha, which cannot hold a channel above its alpha:
  // lay the frame over the background the way the screen would, or else
  // clip such channels to the alpha, so cairo's conversion cannot overflow.
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, impl->width, impl->height);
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
  cairo_surface_flush(impl->surface);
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

void CairoCanvas::clear() {
  impl->recoverContext();
  if (!impl->usable()) return;
  if (!impl->allDrawn) {
    impl->clearDrawn();
  } else {
    cairo_save(impl->cr);
    cairo_set_operator(impl->cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(impl->cr);
    cairo_restore(impl->cr);
    impl->allDrawn = false;
  }
  std::fill(impl->drawnTiles.begin(), impl->drawnTiles.end(), 0);
}

void CairoCanvas::fillCircle(float cx, float cy, float radius, Color col) {
  if (!impl->usable() || !(radius > 0) || !finite(cx, cy) || premultiplied(col).a == 0) return;
  if (impl->paintCircleFromMask(cx, cy, radius, 0, col) || !impl->setSource(col)) return;
  impl->touchAround(cx, cy, cx, cy, radius);
  cairo_t* cr = impl->cr;
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, radius, 0, kTwoPi);
  cairo_fill(cr);
}

void CairoCanvas::strokeCircle(float cx, float cy, float radius, float lineWidth, Color col) {
  if (!impl->usable() || !(radius > 0) || !(lineWidth > 0) || !finite(cx, cy) ||
      premultiplied(col).a == 0) {
    return;
  }
  if (impl->paintCircleFromMask(cx, cy, radius, lineWidth, col) || !impl->setSource(col)) return;
  impl->touchAround(cx, cy, cx, cy, radius + lineWidth / 2);
  cairo_t* cr = impl->cr;
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, radius, 0, kTwoPi);
  cairo_close_path(cr);
  cairo_set_line_width(cr, lineWidth);
  cairo_stroke(cr);
}

void CairoCanvas::fillRect(float x, float y, float w, float h, Color col) {
  if (!impl->usable() || !(w > 0) || !(h > 0) || !finite(x, y, w, h) || !impl->setSource(col)) {
    return;
  }
  impl->touchAround(x, y, x + w, y + h, 0);
  cairo_t* cr = impl->cr;
  cairo_new_path(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void CairoCanvas::strokeRect(float x, float y, float w, float h, float lineWidth, Color col) {
  if (!impl->usable() || !(lineWidth > 0) || !finite(x, y, w, h) || !impl->setSource(col)) return;
  // Only the four edges: the wall flash outlines the whole window.
  const double half = lineWidth / 2.0;
  impl->touchAround(x, y, x + w, y, half);
  impl->touchAround(x, y + h, x + w, y + h, half);
  impl->touchAround(x, y, x, y + h, half);
  impl->touchAround(x + w, y, x + w, y + h, half);
  cairo_t* cr = impl->cr;
  cairo_new_path(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_set_line_width(cr, lineWidth);
  cairo_stroke(cr);
}

void CairoCanvas::strokeLine(float x0, float y0, float x1, float y1, float lineWidth, Color col) {
  if (!impl->usable() || !(lineWidth > 0) || !finite(x0, y0, x1, y1) || !impl->setSource(col)) {
    return;
  }
  impl->touchAround(x0, y0, x1, y1, lineWidth / 2.0);
  cairo_t* cr = impl->cr;
  cairo_new_path(cr);
  const bool roundEnds = lineWidth > kWidestSquareEndedLine;
  if (!roundEnds && (y0 == y1 || x0 == x1)) {
    // A square-ended level or upright segment is exactly a rectangle, which
    // cairo fills far faster than it strokes (the house's roof is 27 such).
    const float half = lineWidth / 2;
    if (y0 == y1) {
      cairo_rectangle(cr, std::min(x0, x1), y0 - half, std::abs(x1 - x0), lineWidth);
    } else {
      cairo_rectangle(cr, x0 - half, std::min(y0, y1), lineWidth, std::abs(y1 - y0));
    }
    cairo_fill(cr);
    return;
  }
  if (impl->strokeLineThroughMask(x0, y0, x1, y1, lineWidth, roundEnds, col)) return;
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_set_line_width(cr, lineWidth);
  // Round ends let the thick zigzags and bolts, drawn as chains of
  // segments, join without notches; thin lines (the house's roof is 27 of
  // them) keep the cheaper square ends, where a notch is not seen.
  if (roundEnds) cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
  if (roundEnds) cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void CairoCanvas::drawImage(const SpriteFrame& frame, float scale, float tx, float ty,
                            ColorScale tint) {
  const Image* image = frame.image.get();
  if (!impl->usable() || !image || !(scale > 0) || !finite(tx, ty, scale) || frame.w <= 0 || frame.h <= 0 || frame.x < 0 ||
      frame.y < 0 || frame.x + frame.w > image->width || frame.y + frame.h > image->height ||
      image->pixels.size() < static_cast<size_t>(image->width) * image->height) {
    return;
  }
  const uint32_t* source = image->pixels.data() + static_cast<size_t>(frame.y) * image->width + frame.x;
  int strideBytes = image->width * 4;
  if (!isIdentity(tint)) {
    // cairo cannot multiply above 1: tint a copy of just this frame.
    auto& scratch = impl->tintScratch;
    scratch.resize(static_cast<size_t>(frame.w) * frame.h);
    for (int row = 0; row < frame.h; ++row) {
      const uint32_t* in = source + static_cast<size_t>(row) * image->width;
      uint32_t* out = scratch.data() + static_cast<size_t>(row) * frame.w;
      for (int col = 0; col < frame.w; ++col) {
        const uint32_t p = in[col];
        out[col] = (uint32_t{scaleChannel(p >> 24, tint.a)} << 24) |
                   (uint32_t{scaleChannel((p >> 16) & 0xFF, tint.r)} << 16) |
                   (uint32_t{scaleChannel((p >> 8) & 0xFF, tint.g)} << 8) |
                   scaleChannel(p & 0xFF, tint.b);
      }
    }
    source = scratch.data();
    strideBytes = frame.w * 4;
  }
  // cairo only reads a source surface; the const cast never leads to a write.
  cairo_surface_t* view = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(source)), CAIRO_FORMAT_ARGB32, frame.w,
      frame.h, strideBytes);
  impl->touchAround(std::round(tx), std::round(ty), std::round(tx) + frame.w * double(scale),
                    std::round(ty) + frame.h * double(scale), 0);
  cairo_t* cr = impl->cr;
  cairo_save(cr);
  // Whole-pixel placement keeps the pixel art's edges crisp.
  cairo_translate(cr, std::round(tx), std::round(ty));
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, view, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_new_path(cr);
  cairo_rectangle(cr, 0, 0, frame.w, frame.h);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(view);
}

float CairoCanvas::measureText(const FontFace& face, std::string_view utf8) {
  return face.advance(utf8);
}

void CairoCanvas::drawText(const FontFace& face, std::string_view utf8, float x, float top,
                           ColorScale tint) {
  if (!impl->usable() || utf8.empty() || !finite(x, top)) return;
  const std::vector<PlacedGlyph> placed = face.layout(utf8);
  if (placed.empty() || !impl->setSource(tintedWhite(tint))) return;
  const double originX = std::round(x);
  const double baseline = std::round(top) + face.ascent();
  // Glyph ink may reach past the advances and the line box; a size of room
  // on every side covers it.
  const double room = face.pixelSize();
  impl->touchAround(originX, baseline - face.ascent(), originX + placed.back().x, baseline, 2 * room);
  cairo_t* cr = impl->cr;
  cairo_set_font_size(cr, face.pixelSize());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  // One run per face: the carried face and whichever fallbacks the text needs.
  std::vector<cairo_glyph_t> glyphs;
  glyphs.reserve(placed.size());
  for (size_t start = 0; start < placed.size();) {
    const uint32_t number = placed[start].face;
    size_t end = start;
    glyphs.clear();
    for (; end < placed.size() && placed[end].face == number; ++end) {
      glyphs.push_back(cairo_glyph_t{placed[end].index, originX + placed[end].x, baseline});
    }
    if (cairo_font_face_t* cairoFace = cairoFaceFor(face, number)) {
      cairo_set_font_face(cr, cairoFace);
      cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    }
    start = end;
  }
}

}  // namespace overlay
