#include "overlay/join_card.h"

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "overlay/canvas.h"
#include "overlay/font.h"
#include "types/game_words.h"

namespace overlay {

namespace {

constexpr Color kCardFill{15, 23, 42, 225};
constexpr Color kCardEdge{250, 204, 21, 235};
constexpr Color kPaper{255, 255, 255, 255};
constexpr Color kInk{0, 0, 0, 255};
constexpr Color kTitle{250, 204, 21, 255};
constexpr Color kText{241, 245, 249, 255};

// A QR code wants four light modules around it to be found by a camera.
constexpr int kQuietModules = 4;
// Sizes at 1080 lines; the UI scale scales them.
constexpr float kCodeSide = 260;
constexpr float kMargin = 24;
constexpr float kPadding = 14;

// The embedded face at `pixelSize`, kept in `slot` until another size is
// asked of it. The card's three slots live on the frame-loop thread.
const FontFace* faceIn(std::shared_ptr<FontFace>& slot, float pixelSize) {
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

}  // namespace

std::optional<JoinCode> MakeJoinCode(std::string_view address) {
  if (address.empty()) return std::nullopt;
  const std::string text(address);
  QRcode* qr = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
  if (qr == nullptr) return std::nullopt;
  JoinCode code;
  code.address = text;
  code.size = qr->width;
  code.dark.resize(static_cast<size_t>(qr->width) * qr->width);
  for (size_t i = 0; i < code.dark.size(); ++i) code.dark[i] = (qr->data[i] & 1) != 0;
  QRcode_free(qr);
  return code;
}

const JoinCode* JoinCodeFromEnvironment() {
  static const std::optional<JoinCode> code = [] {
    const char* text = std::getenv("GLOAMFIN_JOIN_URL");
    return MakeJoinCode(text != nullptr ? text : "");
  }();
  return code ? &*code : nullptr;
}

void DrawJoinCard(Canvas& screen, const JoinCode& code, std::string_view phase, int screenW,
                  int screenH, float scale) {
  // No phase: no game is linked, and its address may be dead.
  if (code.size <= 0 || screenW <= 0 || screenH <= 0 || phase.empty()) return;
  static std::shared_ptr<FontFace> titleSlot, textSlot, lineSlot;
  if (!(scale > 0)) scale = 1;
  const float margin = kMargin * scale;

  if (phase != types::phase::warmUp) {
    // During a match: one small line, out of the way.
    const FontFace* face = faceIn(lineSlot, std::round(16 * scale));
    const std::string line = "Join: " + code.address;
    const float lineH = face != nullptr ? face->lineHeight() : 16;
    const float w = widthOf(screen, face, line);
    const float top = screenH - margin - lineH - 8 * scale;
    screen.fillRect(margin, top, w + 16 * scale, lineH + 8 * scale, kCardFill);
    drawLine(screen, face, line, margin + 8 * scale, top + 4 * scale, kText);
    return;
  }

  // Whole pixels per module keep every module edge sharp for the camera.
  const int modulesAcross = code.size + 2 * kQuietModules;
  const float module = std::max(2.0f, std::floor(kCodeSide * scale / modulesAcross));
  const float codeSide = module * modulesAcross;
  const float padding = kPadding * scale;

  const FontFace* titleFace = faceIn(titleSlot, std::round(24 * scale));
  const FontFace* textFace = faceIn(textSlot, std::round(20 * scale));
  const std::string_view title = "Join from a phone or tablet";
  const float titleH = titleFace != nullptr ? titleFace->lineHeight() : 0;
  const float textH = textFace != nullptr ? textFace->lineHeight() : 0;
  const float cardW = std::max({codeSide, widthOf(screen, titleFace, title),
                                widthOf(screen, textFace, code.address)}) +
                      2 * padding;
  const float cardH =
      padding + titleH + padding * 0.5f + codeSide + padding * 0.5f + textH + padding;
  const float left = margin;
  const float top = screenH - margin - cardH;

  screen.fillRect(left, top, cardW, cardH, kCardFill);
  screen.strokeRect(left, top, cardW, cardH, 2 * scale, kCardEdge);
  drawLine(screen, titleFace, title, left + (cardW - widthOf(screen, titleFace, title)) / 2,
           top + padding, kTitle);
  const float codeLeft = std::round(left + (cardW - codeSide) / 2);
  const float codeTop = std::round(top + padding + titleH + padding * 0.5f);
  screen.fillRect(codeLeft, codeTop, codeSide, codeSide, kPaper);
  drawCode(screen, code, codeLeft + kQuietModules * module, codeTop + kQuietModules * module,
           module);
  drawLine(screen, textFace, code.address,
           left + (cardW - widthOf(screen, textFace, code.address)) / 2,
           codeTop + codeSide + padding * 0.5f, kText);
}

}  // namespace overlay
