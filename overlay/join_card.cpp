#include "overlay/join_card.h"

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "overlay/canvas.h"
#include "overlay/card_colors.h"
#include "overlay/effects.h"
#include "overlay/font.h"
#include "types/game_words.h"

namespace overlay {

namespace {

constexpr Color kPaper{255, 255, 255, 255};
constexpr Color kInk{0, 0, 0, 255};

// A QR code wants four light modules around it to be found by a camera.
constexpr int kQuietModules = 4;
// Sizes at 1080 lines; the UI scale scales them.
constexpr float kCodeSide = 260;
// The corner code of a match: small, but with modules a screenshot's
// reader (and a phone's camera across a room) still tells apart.
constexpr float kCornerCodeSide = 120;
constexpr float kCornerModuleLeast = 3;
constexpr float kMargin = 24;
constexpr float kPadding = 14;

// The embedded face at `pixelSize`, kept in `slot` until another size is
// asked of it. The card's three slots live on the frame-loop thread.
const FontFace* faceIn(std::shared_ptr<FontFace>& slot, float pixelSize) {
  // The exact float comparison holds up because callers pass rounded sizes. The returned pointer
  // is borrowed from the slot, so it must not be kept past a call that asks the slot for another
  // size.
  if (!slot || slot->pixelSize() != pixelSize) slot = FontFace::LoadEmbedded(pixelSize);
  return slot.get();
}

// The dark modules of one row, as runs, so a row costs a few rectangles.
void drawCode(Canvas& screen, const JoinCode& code, float left, float top, float module) {
  for (int y = 0; y < code.size; ++y) {
    int x = 0;
    while (x < code.size) {
      if (!code.isDark(x, y)) {
        ++x;
        continue;
      }
      // `end` stops one past the run: a row of dark, dark, light, dark gives one rectangle two
      // modules wide and one a single module wide.
      int end = x;
      while (end < code.size && code.isDark(end, y)) ++end;
      screen.fillRect(left + x * module, top + y * module, (end - x) * module, module, kInk);
      x = end;
    }
  }
}

void drawLine(Canvas& screen, const FontFace* face, std::string_view text, float x, float top,
              Color col) {
  if (face != nullptr) screen.drawText(*face, text, x, top, scaleOf(col));
}

float widthOf(Canvas& screen, const FontFace* face, std::string_view text) {
  return face != nullptr ? screen.measureText(*face, text) : 0;
}

// Whole pixels per module keep every module edge sharp for the camera.
float moduleFor(const JoinCode& code, float side, float least) {
  return std::max(least, std::floor(side / (code.size + 2 * kQuietModules)));
}

// The code on white paper with its quiet zone, its top-left corner at
// (left, top); returns the paper's side.
float drawCodeOnPaper(Canvas& screen, const JoinCode& code, float left, float top, float module) {
  const float side = module * (code.size + 2 * kQuietModules);
  screen.fillRect(left, top, side, side, kPaper);
  drawCode(screen, code, left + kQuietModules * module, top + kQuietModules * module, module);
  return side;
}

void drawLockBadge(Canvas& screen, const ScreenBox& card, float scale) {
  const float size = 26 * scale;
  const float cx = card.right() - 6 * scale, cy = card.y + 6 * scale;
  screen.fillCircle(cx, cy, size * 0.75f, kCardFill);
  screen.strokeCircle(cx, cy, size * 0.75f, 2 * scale, kCardEdge);
  drawPadlock(screen, cx, cy, size, kCardTitle);
}

}  // namespace

std::optional<JoinCode> MakeJoinCode(std::string_view address) {
  if (address.empty()) return std::nullopt;
  const std::string text(address);
  // Version 0 lets the library pick the smallest symbol that fits, and 8-bit mode keeps the
  // address's letter case.
  QRcode* qr = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
  if (qr == nullptr) return std::nullopt;
  JoinCode code;
  code.address = text;
  code.size = qr->width;
  code.dark.resize(static_cast<size_t>(qr->width) * qr->width);
  // The library stores one byte per module, with dark in the lowest bit; the higher bits describe
  // the module's role and must be masked off.
  for (size_t i = 0; i < code.dark.size(); ++i) code.dark[i] = (qr->data[i] & 1) != 0;
  QRcode_free(qr);
  return code;
}

const JoinCode* JoinCodeFromEnvironment() {
  // A static local, so the returned pointer stays valid between frames, and later changes to the
  // variable go unnoticed.
  static const std::optional<JoinCode> code = [] {
    const char* text = std::getenv("GLOAMFIN_JOIN_URL");
    return MakeJoinCode(text != nullptr ? text : "");
  }();
  return code ? &*code : nullptr;
}

bool GathersPlayers(std::string_view phase) {
  return phase == types::phase::warmUp || phase == types::phase::countdown;
}

ScreenBox DrawJoinCard(Canvas& screen, const JoinCode& code, std::string_view phase,
                       const ScreenBox& area, float scale, bool locked) {
  // No phase: no game is linked, and its address may be dead.
  if (code.size <= 0 || !(area.w > 0 && area.h > 0) || phase.empty()) return {};
  static std::shared_ptr<FontFace> titleSlot, textSlot, lineSlot;
  if (!(scale > 0)) scale = 1;
  const float margin = kMargin * scale;

  if (!GathersPlayers(phase)) {
    // During a match: a small code over one small line, out of the way.
    const FontFace* face = faceIn(lineSlot, std::round(16 * scale));
    const std::string line = "Join: " + code.address;
    const float lineH = face != nullptr ? face->lineHeight() : 16;
    const float inset = 6 * scale;
    const float module = moduleFor(code, kCornerCodeSide * scale, kCornerModuleLeast);
    const float codeSide = module * (code.size + 2 * kQuietModules);
    ScreenBox box;
    box.w = std::max(codeSide, widthOf(screen, face, line)) + 2 * inset;
    box.h = inset + codeSide + inset + lineH + inset;
    box.x = area.x + margin;
    box.y = area.bottom() - margin - box.h;
    screen.fillRect(box.x, box.y, box.w, box.h, kCardFill);
    drawCodeOnPaper(screen, code, std::round(box.x + inset), std::round(box.y + inset), module);
    drawLine(screen, face, line, box.x + inset, box.y + inset + codeSide + inset, kCardText);
    if (locked) drawLockBadge(screen, box, scale);
    return box;
  }

  const float module = moduleFor(code, kCodeSide * scale, 2);
  const float codeSide = module * (code.size + 2 * kQuietModules);
  const float padding = kPadding * scale;

  const FontFace* titleFace = faceIn(titleSlot, std::round(24 * scale));
  const FontFace* textFace = faceIn(textSlot, std::round(20 * scale));
  const std::string_view title = "Join from a phone or tablet";
  const float titleH = titleFace != nullptr ? titleFace->lineHeight() : 0;
  const float textH = textFace != nullptr ? textFace->lineHeight() : 0;
  ScreenBox card;
  card.w = std::max({codeSide, widthOf(screen, titleFace, title),
                     widthOf(screen, textFace, code.address)}) +
           2 * padding;
  card.h = padding + titleH + padding * 0.5f + codeSide + padding * 0.5f + textH + padding;
  card.x = area.x + margin;
  card.y = area.bottom() - margin - card.h;

  screen.fillRect(card.x, card.y, card.w, card.h, kCardFill);
  screen.strokeRect(card.x, card.y, card.w, card.h, 2 * scale, kCardEdge);
  drawLine(screen, titleFace, title, card.x + (card.w - widthOf(screen, titleFace, title)) / 2,
           card.y + padding, kCardTitle);
  const float codeLeft = std::round(card.x + (card.w - codeSide) / 2);
  const float codeTop = std::round(card.y + padding + titleH + padding * 0.5f);
  drawCodeOnPaper(screen, code, codeLeft, codeTop, module);
  drawLine(screen, textFace, code.address,
           card.x + (card.w - widthOf(screen, textFace, code.address)) / 2,
           codeTop + codeSide + padding * 0.5f, kCardText);
  if (locked) drawLockBadge(screen, card, scale);
  return card;
}

}  // namespace overlay
