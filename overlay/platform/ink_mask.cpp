#include "overlay/platform/ink_mask.h"

#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace overlay {
namespace {

// In premultiplied ARGB32 the top bit of a pixel is the top bit of its
// alpha: set exactly when the pixel is at least half opaque (alpha 128).
constexpr uint32_t kHalfOpaque = 0x80000000u;

// 255 / alpha in 16.16 fixed point, so a channel needs no division.
constexpr std::array<uint32_t, 256> kInverseAlpha = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t alpha = 1; alpha < 256; ++alpha) table[alpha] = ((255u << 16) + alpha / 2) / alpha;
  return table;
}();

uint32_t atFullStrength(uint32_t pixel) {
  const uint32_t alpha = pixel >> 24, inverse = kInverseAlpha[alpha];
  uint32_t result = pixel & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t channel = (((pixel >> shift) & 0xFF) * inverse + 0x8000) >> 16;
    result |= std::min(channel, 255u) << shift;
  }
  return result;
}

uint32_t premultiplied(uint32_t pixel) {
  const uint32_t alpha = pixel >> 24;
  uint32_t result = pixel & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    result |= ((((pixel >> shift) & 0xFF) * alpha + 127) / 255) << shift;
  return result;
}

bool isFaint(uint32_t pixel) { return pixel - kHalfOpaque < 0xFF000000u - kHalfOpaque; }

// Bit i for pixel i of `count` (at most 64) that is at least half opaque;
// `faint` tells whether any of them is not quite opaque.
uint64_t inkBits(const uint32_t* pixels, int count, bool& faint) {
  uint64_t bits = 0;
  int at = 0;
#if defined(__SSE2__)
  // Four pixels a step: their top bits, and which have an alpha of 255.
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int faintBits = 0;
  for (; at + 4 <= count; at += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + at));
    const int half = _mm_movemask_ps(_mm_castsi128_ps(four));
    const int opaque = _mm_movemask_ps(
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(four, alphaMask), alphaMask)));
    bits |= static_cast<uint64_t>(half) << at;
    faintBits |= half & ~opaque;
  }
  faint = faint || faintBits;
#endif
  for (; at < count; ++at) {
    bits |= uint64_t{pixels[at] >> 31} << at;
    faint = faint || isFaint(pixels[at]);
  }
  return bits;
}

// Turns each pixel of `count` that is half to not quite opaque to its own
// colour at full strength, keeping its alpha.
void strengthenFaint(uint32_t* pixels, int count) {
  int at = 0;
#if defined(__SSE2__)
  // Four pixels a step in floats: every channel times 255 / alpha,
  // rounded and capped at 255, kept where the pixel is faint.
  const __m128i byte = _mm_set1_epi32(0xFF),
                alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128 half = _mm_set1_ps(0.5f), top = _mm_set1_ps(255.0f);
  for (; at + 4 <= count; at += 4) {
    auto* four = reinterpret_cast<__m128i*>(pixels + at);
    const __m128i pixel = _mm_loadu_si128(four);
    const __m128i alpha = _mm_srli_epi32(pixel, 24);
    // Signed compares: alpha 128..254 as 32-bit lanes.
    const __m128i faint = _mm_and_si128(_mm_cmpgt_epi32(alpha, _mm_set1_epi32(127)),
                                        _mm_cmplt_epi32(alpha, _mm_set1_epi32(255)));
    if (_mm_movemask_epi8(faint) == 0) continue;
    const __m128 scale = _mm_div_ps(top, _mm_cvtepi32_ps(alpha));
    __m128i strong = _mm_and_si128(pixel, alphaMask);
    for (int shift = 0; shift < 24; shift += 8) {
      const __m128 channel = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixel, shift), byte));
      const __m128i scaled =
          _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(_mm_mul_ps(channel, scale), half), top));
      strong = _mm_or_si128(strong, _mm_slli_epi32(scaled, shift));
    }
    _mm_storeu_si128(four,
                     _mm_or_si128(_mm_and_si128(faint, strong), _mm_andnot_si128(faint, pixel)));
  }
#endif
  for (; at < count; ++at) {
    if (isFaint(pixels[at])) pixels[at] = atFullStrength(pixels[at]);
  }
}

// Bits [first, first + count) of a word.
uint64_t spanBits(int first, int count) {
  return (count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1) << first;
}

uint32_t* pixelRow(const FrameBuffer& frame, int y) {
  return reinterpret_cast<uint32_t*>(frame.pixels + static_cast<size_t>(y) * frame.stride);
}

}  // namespace

InkMask::InkMask(int width, int height)
    : width_(width),
      height_(height),
      wordsPerRow_((width + 63) / 64),
      bits_(static_cast<size_t>(wordsPerRow_) * height, 0) {}

// Pixels [x0, x1) of one row, a mask word at a time.
bool InkMask::takeSpan(uint32_t* pixels, uint64_t* bits, int x0, int x1) {
  bool changed = false;
  for (int x = x0; x < x1;) {
    const int word = x / 64, end = std::min(x1, (word + 1) * 64);
    const int first = x % 64, count = end - x;
    bool faint = false;
    const uint64_t taken = inkBits(pixels + x, count, faint) << first;
    // Half to not quite opaque: the only pixels whose look changes.
    if (faint) strengthenFaint(pixels + x, count);
    const uint64_t span = spanBits(first, count);
    if ((bits[word] & span) != taken) {
      bits[word] = (bits[word] & ~span) | taken;
      changed = true;
    }
    x = end;
  }
  return changed;
}

bool InkMask::take(const FrameBuffer& frame, const DrawnSquares& squares) {
  bool changed = false;
  forEachMarkedRun(squares, width_, height_, [&](const PixelRect& run) {
    for (int y = run.y; y < run.y + run.h; ++y)
      changed = takeSpan(pixelRow(frame, y), bitRow(y), run.x, run.x + run.w) || changed;
  });
  return changed;
}

bool InkMask::forget(const DrawnSquares& squares) {
  bool changed = false;
  forEachMarkedRun(squares, width_, height_, [&](const PixelRect& run) {
    for (int y = run.y; y < run.y + run.h; ++y) {
      uint64_t* bits = bitRow(y);
      for (int x = run.x; x < run.x + run.w;) {
        const int word = x / 64, end = std::min(run.x + run.w, (word + 1) * 64);
        const uint64_t span = spanBits(x % 64, end - x);
        changed = changed || (bits[word] & span);
        bits[word] &= ~span;
        x = end;
      }
    }
  });
  return changed;
}

bool InkMask::takeAll(const FrameBuffer& frame) {
  bool changed = false;
  for (int y = 0; y < height_; ++y)
    changed = takeSpan(pixelRow(frame, y), bitRow(y), 0, width_) || changed;
  return changed;
}

void InkMask::clear() { std::fill(bits_.begin(), bits_.end(), 0); }

void InkMask::restoreBlending(const FrameBuffer& frame) {
  auto* all = reinterpret_cast<uint32_t*>(frame.pixels);
  for (const auto& [at, was] : covered_) all[at] = was;
  covered_.clear();
  for (int y = 0; y < height_; ++y) {
    uint32_t* pixels = pixelRow(frame, y);
    const uint64_t* bits = bitRow(y);
    for (int word = 0; word < wordsPerRow_; ++word) {
      for (uint64_t set = bits[word]; set; set &= set - 1) {
        uint32_t& pixel = pixels[word * 64 + std::countr_zero(set)];
        pixel = premultiplied(pixel);
      }
    }
  }
  clear();
}

std::vector<PixelRect> InkMask::rectangles(int bandRows) const {
  std::vector<PixelRect> rects;
  std::vector<size_t> above, current;  // rectangles ending on the band before, this band
  std::vector<uint64_t> band(bandRows > 1 ? wordsPerRow_ : 0);
  for (int y = 0; y < height_; y += bandRows) {
    const int rows = std::min(bandRows, height_ - y);
    const uint64_t* bits = bitRow(y);
    if (bandRows > 1) {
      std::copy(bits, bits + wordsPerRow_, band.begin());
      for (int row = 1; row < rows; ++row) {
        const uint64_t* more = bitRow(y + row);
        for (int word = 0; word < wordsPerRow_; ++word) band[word] |= more[word];
      }
      bits = band.data();
    }
    current.clear();
    size_t next = 0;  // the first rectangle of `above` not yet passed
    auto addRun = [&](int x0, int x1) {
      while (next < above.size() && rects[above[next]].x < x0) ++next;
      if (next < above.size() && rects[above[next]].x == x0 && rects[above[next]].w == x1 - x0) {
        rects[above[next]].h += rows;
        current.push_back(above[next++]);
      } else {
        current.push_back(rects.size());
        rects.push_back({x0, y, x1 - x0, rows});
      }
    };
    int runStart = -1;
    for (int word = 0; word < wordsPerRow_; ++word) {
      const uint64_t value = bits[word];
      // Nothing starts or ends in this word.
      if (value == (runStart < 0 ? uint64_t{0} : ~uint64_t{0})) continue;
      for (int bit = 0; bit < 64;) {
        // Looking for the next set bit outside a run, the next clear one inside.
        const uint64_t sought = (runStart < 0 ? value : ~value) >> bit;
        if (!sought) break;
        bit += std::countr_zero(sought);
        if (runStart < 0) {
          runStart = word * 64 + bit;
        } else {
          addRun(runStart, word * 64 + bit);
          runStart = -1;
        }
      }
    }
    if (runStart >= 0) addRun(runStart, width_);
    std::swap(above, current);
  }
  return rects;
}

void InkMask::fillBands(const FrameBuffer& frame, const DrawnSquares& squares, int bandRows) {
  covered_.clear();
  if (bandRows <= 1) return;
  if (!squares.marks || squares.side % bandRows != 0)
    return fillBandsOf(frame, {0, 0, width_, height_}, bandRows);
  forEachMarkedRun(squares, width_, height_,
                   [&](const PixelRect& run) { fillBandsOf(frame, run, bandRows); });
}

// `area` starts on a band's first row and ends on a band's last row or
// the frame's.
void InkMask::fillBandsOf(const FrameBuffer& frame, const PixelRect& area, int bandRows) {
  auto* pixels = reinterpret_cast<uint32_t*>(frame.pixels);
  const size_t pixelsPerRow = frame.stride / 4;
  for (int y = area.y; y < area.y + area.h; y += bandRows) {
    const int rows = std::min(bandRows, area.y + area.h - y);
    for (int x = area.x; x < area.x + area.w;) {
      const int word = x / 64, end = std::min(area.x + area.w, (word + 1) * 64);
      const uint64_t span = spanBits(x % 64, end - x);
      x = end;
      uint64_t any = 0;
      for (int row = 0; row < rows; ++row) any |= bitRow(y + row)[word];
      any &= span;
      if (!any) continue;
      for (int row = 0; row < rows; ++row) {
        uint64_t missing = any & ~bitRow(y + row)[word];
        // The nearest rows first, the one above before the one below.
        for (int distance = 1; missing && distance < rows; ++distance) {
          for (const int from : {row - distance, row + distance}) {
            if (from < 0 || from >= rows) continue;
            uint64_t found = missing & bitRow(y + from)[word];
            missing &= ~found;
            for (; found; found &= found - 1) {
              const int column = word * 64 + std::countr_zero(found);
              const size_t at = static_cast<size_t>(y + row) * pixelsPerRow + column;
              covered_.emplace_back(at, pixels[at]);
              pixels[at] =
                  pixels[static_cast<size_t>(y + from) * pixelsPerRow + column] | 0xFF000000u;
            }
          }
        }
      }
    }
  }
}

std::vector<PixelRect> ShapeBands::shapeOf(const InkMask& mask) {
  std::vector<PixelRect> shape = mask.rectangles(rows_);
  if (shape.size() > budget_) {
    while (shape.size() > budget_ && rows_ < kMostRows) shape = mask.rectangles(rows_ *= 2);
    return shape;
  }
  // About twice as many rectangles as now: worth a look only then.
  while (rows_ > 1 && shape.size() * 2 <= budget_) {
    std::vector<PixelRect> finer = mask.rectangles(rows_ / 2);
    if (finer.size() * 4 > budget_ * 3) break;
    shape = std::move(finer);
    rows_ /= 2;
  }
  return shape;
}

}  // namespace overlay
