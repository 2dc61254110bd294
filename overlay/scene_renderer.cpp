// Drawing of one display frame from the latest snapshot and the local
// effects (each effect kind's drawing is here), plus the text helper. Runs
// on the frame-loop thread; `mu` is held only to copy what is drawn.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "overlay/canvas.h"
#include "overlay/effect_kinds.h"
#include "overlay/effects.h"
#include "overlay/faded_canvas.h"
#include "overlay/font.h"
#include "overlay/join_card.h"
#include "overlay/overlay_game.h"
#include "overlay/party_screens.h"
#include "overlay/scaled_canvas.h"
#include "overlay/scene_layout.h"
#include "overlay/sprite_sheets.h"
#include "overlay/text_fit.h"
#include "types/game_words.h"

namespace overlay {
namespace {

constexpr double kArenaW = types::arenaWidth, kArenaH = types::arenaHeight;

constexpr ColorScale kHitFlashTint{2.5f, 2.5f, 2.5f, 1};
constexpr ColorScale kSlowedTint{0.6f, 0.9f, 1.4f, 1};
constexpr ColorScale kNoTint{};
constexpr Color kAwayVeil{71, 85, 105, 205};

constexpr Color kWhite{255, 255, 255, 255};
// The outline of text that floats over the desktop, in pixels at UI scale 1.
constexpr Color kOutlineInk{15, 23, 42, 255};
constexpr float kFloatOutline = 2;
constexpr float kHeadlineOutline = 6;
constexpr Color kPlateFill{15, 23, 42, 210};
constexpr Color kBarBack{15, 23, 42, 210};

// Inner width of a player's name plate, what its text fills; a long name
// widens it up to kWidestPlateRoom so that at least kNameKept of its
// characters show.
constexpr float kPlateRoom = 96;
constexpr float kWidestPlateRoom = 200;
constexpr size_t kNameKept = 10;
// What the host puts a damage text above its victim at the least (arena
// units); the text is lifted from there to clear the victim's plate.
constexpr double kDamageTextAboveVictim = 24;
// Window pixels (at UI scale 1) kept free between labels, their creatures
// and the window's edges.
constexpr float kPlateMargin = 4;
// The creature pictures' cells are this many pixels square.
constexpr float kArtCell = 32;
// A player's plate with its bars, and the boss's, at UI scale 1 (a long
// name widens them).
constexpr float kPlateHeight = 34, kBossPlateHeight = 32;
// The boss's plate widens for a long name up to this, then cuts it.
constexpr float kWidestBossPlate = 260;
// The item the boss digs for stands beside its plate, its centre this far
// from the plate's edge, and reaches this far from that edge.
constexpr float kBossItemGap = 22, kBossItemReach = 40;

// The spot in the player's colour under a creature: its centre below the
// creature's and its radius, in pixels at UI scale 1.
constexpr float kSpotBelow = 24, kSpotRadius = 20;

// Room an emoji picture takes in a line of text.
constexpr float kIconAdvance = kTextIconSize + 2;

// A piece of a line of text: a run the face can draw, or an emoji picture.
struct textPiece {
  std::string_view run;
  bool isIcon = false;
  TextIcon icon = TextIcon::crown;
};

bool isInvisibleJoiner(char32_t cp) {
  return cp == U'\uFE0F' || cp == U'\uFE0E' || cp == U'\u200D';
}

std::vector<textPiece> splitAtIcons(std::string_view text) {
  std::vector<textPiece> pieces;
  size_t runStart = 0, pos = 0;
  while (pos < text.size()) {
    const size_t at = pos;
    const char32_t cp = nextCodePoint(text, pos);
    TextIcon icon;
    const bool picture = textIconFor(cp, icon);
    if (!picture && !isInvisibleJoiner(cp)) continue;
    if (at > runStart) pieces.push_back({text.substr(runStart, at - runStart)});
    if (picture) pieces.push_back({{}, true, icon});
    runStart = pos;
  }
  if (runStart < text.size()) pieces.push_back({text.substr(runStart)});
  return pieces;
}

// The capital of a letter in the scripts children's names come in (Latin,
// Greek, Cyrillic); anything else is its own capital.
char32_t capitalOf(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;  // à..þ, not ÷
  if (c == 0xFF) return 0x178;                               // ÿ
  if (c == 0x131) return U'I';                               // dotless ı
  if (c == 0x17F) return U'S';                               // long ſ
  // Latin Extended-A keeps each capital and small letter side by side.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t{1};
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 ? c : c - 1;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3CB) return c - 0x20;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Letters the table knows are capitalised; every other byte, malformed
// ones included, is kept as it came.
std::string upperCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t at = pos;
    const char32_t cp = nextCodePoint(text, pos);
    const char32_t capital = capitalOf(cp);
    if (capital == cp) {
      out.append(text.substr(at, pos - at));
    } else {
      appendUtf8(out, capital);
    }
  }
  return out;
}

std::string bannerText(const types::ArenaSnapshot& scene) {
  const std::string& phase = scene.Phase;
  if (phase == types::phase::warmUp) {
    if (scene.Players.empty()) return {};
    return "KIDS ARENA \u2022 " + std::to_string(scene.Players.size()) + " READY (Waiting for 2+)";
  }
  if (phase == types::phase::countdown) return "GET READY! " + std::to_string(scene.CountdownSec);
  if (phase == types::phase::fighting) return "BATTLE! " + std::to_string(scene.TimeLeftSec) + "s";
  if (phase == types::phase::ended) {
    if (scene.WinnerName.empty()) return "DRAW!";
    return "\U0001F3C6 " + upperCase(scene.WinnerName) + " WINS! \U0001F3C6";
  }
  return {};
}

}  // namespace

// Width of a line as drawCenteredText lays it out.
float lineWidth(Canvas& screen, const FontFace& face, std::string_view text) {
  float width = 0;
  for (const textPiece& piece : splitAtIcons(text)) {
    width += piece.isIcon ? kIconAdvance : screen.measureText(face, piece.run);
  }
  return width;
}

// The text cut at a character boundary and ended with an ellipsis so that
// it fits `room`; unchanged when it already fits.
std::string fitWithEllipsis(Canvas& screen, const FontFace& face, std::string_view text,
                            float room) {
  if (lineWidth(screen, face, text) <= room) return std::string(text);
  static constexpr std::string_view kEllipsis = "\u2026";
  const float budget = room - screen.measureText(face, kEllipsis);
  float used = 0;
  size_t pos = 0, fits = 0;
  while (pos < text.size()) {
    const size_t at = pos;
    nextCodePoint(text, pos);
    used += lineWidth(screen, face, text.substr(at, pos - at));
    if (used > budget) break;
    fits = pos;
  }
  return std::string(text.substr(0, fits)) + std::string(kEllipsis);
}

namespace {

// The first `count` characters of the text (all of it if it has fewer).
std::string_view firstCharacters(std::string_view text, size_t count) {
  size_t pos = 0;
  for (size_t taken = 0; taken < count && pos < text.size(); ++taken) nextCodePoint(text, pos);
  return text.substr(0, pos);
}

// A plate's line and the inner width it needs.
struct plateLine {
  std::string text;
  float room = kPlateRoom;
};

// "Name ♥♥♥". Hearts give way first: a count ("♥×3") when the signs would
// crowd the name. The name is then cut with an ellipsis to what is left,
// but keeps kNameKept characters, the plate widening for them.
plateLine plateText(Canvas& screen, const FontFace& face, const types::PlayerView& player) {
  static constexpr std::string_view kHeart = "\u2665", kEllipsis = "\u2026";
  const int64_t hearts = std::max<int64_t>(player.Hearts, 0);
  const float space = screen.measureText(face, " ");
  const float signsWidth = static_cast<float>(hearts) * screen.measureText(face, kHeart);
  const float nameWidth = lineWidth(screen, face, player.Name);
  std::string heartPart;
  if (hearts > 1 && nameWidth + space + signsWidth > kPlateRoom) {
    heartPart = std::string(kHeart) + "\u00D7" + std::to_string(hearts);
  }
  if (heartPart.empty() || lineWidth(screen, face, heartPart) >= signsWidth) {
    heartPart.clear();
    for (int64_t i = 0; i < hearts; ++i) heartPart += kHeart;
  }
  const float heartWidth = space + lineWidth(screen, face, heartPart);
  const std::string_view kept = firstCharacters(player.Name, kNameKept);
  const float keptWidth =
      lineWidth(screen, face, kept) +
      (kept.size() < player.Name.size() ? screen.measureText(face, kEllipsis) : 0);
  const float room =
      std::min(kWidestPlateRoom, std::max(kPlateRoom, std::min(nameWidth, keptWidth) + heartWidth));
  std::string text =
      fitWithEllipsis(screen, face, player.Name, room - heartWidth) + " " + heartPart;
  // Even a count may not fit beside one letter (a wild count from the host).
  return {fitWithEllipsis(screen, face, text, room), room};
}

// A frame of fw by fh drawn at `scale`, centred on (px, py).
void drawSprite(Canvas& screen, const SpriteFrame& frame, float scale, float px, float py,
                ColorScale tint) {
  screen.drawImage(frame, scale, px - frame.w * scale / 2, py - frame.h * scale / 2, tint);
}

// Frame number `index` of a non-empty row, wrapping; negative or huge
// running times still land inside the row.
const SpriteFrame& frameAt(const std::vector<SpriteFrame>& row, double index) {
  const double count = static_cast<double>(row.size());
  double wrapped = std::fmod(std::floor(index), count);
  if (!(wrapped >= 0)) wrapped = wrapped < 0 ? wrapped + count : 0;
  return row[std::min(static_cast<size_t>(wrapped), row.size() - 1)];
}

float lifeLeft(double age, double ttl) { return ttl > 0 ? static_cast<float>(1 - age / ttl) : 0; }

}  // namespace

const SpriteRows& OverlayGame::loadSpriteFrames(std::string_view specie) {
  return lookupSpriteRows(sprites, embeddedSprites(), specie);
}

ScreenPoint OverlayGame::toScreen(double ax, double ay, double sx, double sy, double shakeX,
                                  double shakeY) const {
  return {static_cast<float>(ax * sx + shakeX), static_cast<float>(ay * sy + shakeY)};
}

void OverlayGame::drawCenteredText(Canvas& screen, std::string_view text, Color col, float cx,
                                   float topY, float outline, const FontFace* face) const {
  if (!face) face = fontFace.get();
  if (!face || text.empty()) return;
  const std::vector<textPiece> pieces = splitAtIcons(text);
  float width = 0;
  for (const textPiece& piece : pieces) {
    width += piece.isIcon ? kIconAdvance : screen.measureText(*face, piece.run);
  }
  const ColorScale tint = scaleOf(col);
  const Color outlineCol = withAlpha(kOutlineInk, col.a);
  float x = cx - width / 2;
  for (const textPiece& piece : pieces) {
    if (piece.isIcon) {
      drawTextIcon(screen, piece.icon, std::round(x) + 1, std::round(topY) + 1, tint);
      x += kIconAdvance;
    } else {
      if (outline > 0) {
        screen.drawOutlinedText(*face, piece.run, x, topY, tint, outline, outlineCol);
      } else {
        screen.drawText(*face, piece.run, x, topY, tint);
      }
      x += screen.measureText(*face, piece.run);
    }
  }
}

namespace {

// What every layer of one frame needs: the mapping to the window, the
// shake drawn for this frame, the UI scale, where the banner lies, and the
// frame loop's own state the game hands to its renderer.
struct frameView {
  const OverlayGame& game;
  double sx = 1, sy = 1, shakeX = 0, shakeY = 0;
  ScreenPoint magnet;
  float ui = 1;
  float spriteScale = 1;      // the players' sprites, before the UI scale
  bool countingDown = false;  // the countdown's seconds are called out instead
  int screenW = 0, screenH = 0;
  ScreenBox workArea = {};  // where the banner stands: clear of the desktop's panels
  double elapsed = 0;
  int64_t frameCount = 0;
  std::mt19937_64* rng = nullptr;  // the lightning's jitter
  const FontFace* fontFace = nullptr;
  const types::ArenaSnapshot* scene = nullptr;  // what this frame draws
  const PartyState* party = nullptr;            // who is away, the lock
  SceneLayout* layout = nullptr;                // where this frame's labels go

  float bannerMid() const { return workArea.x + workArea.w * 0.5f; }

  ScreenPoint place(double ax, double ay) const {
    return game.toScreen(ax, ay, sx, sy, shakeX, shakeY);
  }
  // The canvas for shapes placed around a window point: their sizes, given
  // in pixels, grow with the UI scale about that point.
  ScaledCanvas around(Canvas& screen, float x, float y) const { return {screen, ui, x, y}; }
  ScaledCanvas around(Canvas& screen, ScreenPoint p) const { return around(screen, p.x, p.y); }
};

// Between the join card and the lobby, or the lobby and the window's
// corner, in pixels at UI scale 1.
constexpr float kLobbyBesideCard = 24;

// The banner's box, in pixels at UI scale 1 about the window's top centre.
constexpr float kBannerHalfWidth = 170, kBannerTop = 12, kBannerHeight = 30;

void drawShots(Canvas& screen, const frameView& view,
               const std::vector<types::ProjectileView>& shots) {
  for (const types::ProjectileView& shot : shots) {
    const ScreenPoint p = view.place(shot.X, shot.Y);
    ScaledCanvas at = view.around(screen, p);
    drawKidsProjectile(at, shot, p.x, p.y, view.frameCount, *view.rng);
  }
}

// Where a line of text `w` by `h` window pixels, centred on `want.x` with
// its top at `want.y`, goes to lie inside the window with a small margin;
// centred in a window too narrow for it.
ScreenPoint keepTextInView(const frameView& view, ScreenPoint want, float w, float h) {
  const float margin = kPlateMargin * view.ui;
  const auto screenW = static_cast<float>(view.screenW);
  const auto screenH = static_cast<float>(view.screenH);
  ScreenPoint at = want;
  const float half = w / 2 + margin;
  at.x = half * 2 > screenW ? screenW / 2 : std::clamp(at.x, half, screenW - half);
  at.y = h + 2 * margin > screenH ? margin : std::clamp(at.y, margin, screenH - h - margin);
  return at;
}

void drawArenaObjects(Canvas& screen, OverlayGame& game, const frameView& view,
                      const types::ArenaSnapshot& s) {
  const double elapsed = view.elapsed;
  const float t = static_cast<float>(elapsed);
  for (const types::MoundView& mound : s.Mounds) {
    const ScreenPoint p = view.place(mound.X, mound.Y);
    ScaledCanvas at = view.around(screen, p);
    drawDirtMound(at, p.x, p.y, mound.Kind, mound.Empty, mound.Digging, elapsed);
  }
  if (s.House) {
    const ScreenPoint c = view.place(s.House->X, s.House->Y);
    ScaledCanvas at = view.around(screen, c);
    drawMinicasa(at, c.x, c.y, s.House->Sleeping, s.House->Shaking, elapsed);
    // Labels keep off the house and its mailbox.
    const float u = view.ui;
    view.layout->addObstacle({c.x - 55 * u, c.y - 42 * u, 93 * u, 70 * u});
    if (s.House->Sleeping) {
      game.drawCenteredText(at, "Zzz", {250, 204, 21, 235}, c.x + 22,
                            c.y - 48 + 5 * std::sin(3 * t), kFloatOutline);
    }
  }
  if (s.MagnetActive) {
    ScaledCanvas at = view.around(screen, view.magnet);
    const float r = 22 + 12 * std::sin(8 * t);
    at.strokeCircle(view.magnet.x, view.magnet.y, r, 2.5f, {168, 85, 247, 190});
    at.strokeCircle(view.magnet.x, view.magnet.y, 1.7f * r, 1.5f, {192, 132, 252, 120});
  }
  for (const types::PickupView& pickup : s.Pickups) {
    const ScreenPoint p = view.place(pickup.X, pickup.Y);
    const float bob = 5 * static_cast<float>(std::sin(5 * elapsed + pickup.X));
    ScaledCanvas at = view.around(screen, p);
    drawPickupItem(at, pickup.Kind, p.x, p.y + bob, elapsed);
  }
  // An ended match's shots are frozen: their fade draws them, then nothing.
  if (s.Phase != types::phase::ended) drawShots(screen, view, s.Projectiles);
}

// --- the effects, one drawing per kind ---------------------------------------

// The edge a creature hit glows for a moment: a bar along the wall nearest
// the hit, centred on it.
void drawEffects(Canvas& screen, const frameView& view, const std::vector<wallFlash>& flashes) {
  for (const wallFlash& flash : flashes) {
    if (!(flash.left > 0)) continue;
    const float u = view.ui, thick = 6 * u, half = 130 * u;
    const auto w = static_cast<float>(view.screenW), h = static_cast<float>(view.screenH);
    const double hitX = std::clamp(flash.x, 0.0, kArenaW), hitY = std::clamp(flash.y, 0.0, kArenaH);
    const ScreenPoint p = view.place(hitX, hitY);
    const double toLeft = hitX, toRight = kArenaW - hitX, toTop = hitY, toBottom = kArenaH - hitY;
    const double nearest = std::min({toLeft, toRight, toTop, toBottom});
    const Color col = withAlpha(
        {239, 68, 68, 255}, alphaOf(std::clamp(flash.left / kWallFlashSeconds, 0.0, 1.0) * 220));
    if (nearest == toLeft || nearest == toRight) {
      const float x = nearest == toLeft ? 0 : w - thick;
      const float top = std::clamp(p.y - half, 0.0f, std::max(0.0f, h - 2 * half));
      screen.fillRect(x, top, thick, std::min(2 * half, h), col);
    } else {
      const float y = nearest == toTop ? 0 : h - thick;
      const float left = std::clamp(p.x - half, 0.0f, std::max(0.0f, w - 2 * half));
      screen.fillRect(left, y, std::min(2 * half, w), thick, col);
    }
  }
}

void drawEffects(Canvas& screen, const frameView& view, const std::vector<frozenShotsFade>& fades) {
  if (fades.empty() || view.scene->Phase != types::phase::ended) return;
  FadedCanvas faded(screen, lifeLeft(fades.front().age, fades.front().ttl));
  drawShots(faded, view, view.scene->Projectiles);
}

void drawEffects(Canvas& screen, const frameView& view, const std::vector<shockBurst>& bursts) {
  for (const shockBurst& burst : bursts) {
    const ScreenPoint b = view.place(burst.x, burst.y);
    const float frac = lifeLeft(burst.age, burst.ttl);
    ScaledCanvas at = view.around(screen, b);
    drawHitBurst(at, b.x, b.y, burst.elem, frac);
    if (burst.ring) {
      at.strokeCircle(b.x, b.y, (1 - frac) * 110 + 24, 4,
                      withAlpha(elementColor(burst.elem), alphaOf(frac * 220)));
    }
  }
}

// The plate over a player, `line.room` + 8 wide, its top-left corner at
// (hudX, hudY), edged in the player's own colour.
void drawPlayerPlate(Canvas& screen, const frameView& view, const types::PlayerView& player,
                     const plateLine& line, float hudX, float hudY) {
  const float w = line.room + 8, bar = line.room;
  drawRoundedPill(screen, hudX, hudY, w, 20, kPlateFill, playerColor(player.ColorIndex));
  view.game.drawCenteredText(screen, line.text, kWhite, hudX + w / 2, hudY + 3);
  screen.fillRect(hudX + 4, hudY + 22, bar, 6, kBarBack);
  const float hpFrac =
      static_cast<float>(player.HP) / static_cast<float>(std::max<int64_t>(player.MaxHP, 1));
  screen.fillRect(hudX + 4, hudY + 22, hpFrac * bar, 6,
                  hpFrac < 0.35f ? Color{239, 68, 68, 255} : Color{46, 204, 113, 255});
  screen.fillRect(hudX + 4, hudY + 30, bar, 4, kBarBack);
  screen.fillRect(hudX + 4, hudY + 30, static_cast<float>(player.Rage) / 100 * bar, 4,
                  {250, 204, 21, 255});
}

// Whether the field shows a player: knocked-out and respawning ones are off it.
bool onField(const types::PlayerView& player) {
  return player.State != types::fighterState::ko && player.State != types::fighterState::respawning;
}

// Where the visible part of a sheet's creature lies when its cells are
// drawn at `scale` centred on `p`; a sheet without frames gives the box of
// a disc `discRadius` round `p`.
ScreenBox creatureBox(const SpriteRows& rows, float scale, ScreenPoint p, float discRadius) {
  const auto framed =
      std::find_if(rows.begin(), rows.end(), [](const auto& row) { return !row.empty(); });
  if (framed == rows.end() || rows.ink.w <= 0 || rows.ink.h <= 0) {
    return {p.x - discRadius, p.y - discRadius, 2 * discRadius, 2 * discRadius};
  }
  const SpriteFrame& cell = framed->front();
  return {p.x + (rows.ink.x - cell.w / 2.0f) * scale, p.y + (rows.ink.y - cell.h / 2.0f) * scale,
          rows.ink.w * scale, rows.ink.h * scale};
}

// Where a creature whose picture would lie at `box` is drawn: moved just
// enough to keep the picture inside the window.
ScreenPoint placeCreature(const frameView& view, ScreenPoint p, ScreenBox box) {
  const ScreenBox kept = view.layout->addCreature(box);
  return {p.x + kept.x - box.x, p.y + kept.y - box.y};
}

void drawPlayer(Canvas& screen, OverlayGame& game, const frameView& view,
                const types::PlayerView& player) {
  const float t = static_cast<float>(view.elapsed);
  const SpriteRows& rows = game.loadSpriteFrames(player.Specie);
  const float discRadius = 32 * view.ui;
  const ScreenPoint arenaAt = view.place(player.X, player.Y);
  const ScreenPoint p = placeCreature(
      view, arenaAt, creatureBox(rows, view.spriteScale * view.ui, arenaAt, discRadius));
  // A child whose phone has gone for now stands greyed until it is back.
  const bool away = view.party->isAway(player.ID);
  if (player.MagnetPulled) {
    screen.strokeLine(view.magnet.x, view.magnet.y, p.x, p.y, 2 * view.ui, {192, 132, 252, 170});
  }
  ScaledCanvas at = view.around(screen, p);
  // The player's own colour as a spot at the creature's feet.
  const Color own = playerColor(player.ColorIndex);
  at.fillCircle(p.x, p.y + kSpotBelow, kSpotRadius, withAlpha(own, 90));
  at.strokeCircle(p.x, p.y + kSpotBelow, kSpotRadius, 3, own);
  if (player.UltReady)
    at.strokeCircle(p.x, p.y, 46 + 6 * std::sin(10 * t), 3.5f, {250, 204, 21, 220});
  const std::vector<SpriteFrame>& frames = rows[facingRow(player.FacingX, player.FacingY)];
  if (!frames.empty()) {
    const bool moving = std::hypot(player.VX, player.VY) > 15;
    const SpriteFrame& frame = moving ? frameAt(frames, 10 * view.elapsed) : frames.front();
    const ColorScale tint = away              ? kAwayTint
                            : player.HitFlash ? kHitFlashTint
                            : player.Slowed   ? kSlowedTint
                                              : kNoTint;
    drawSprite(at, frame, view.spriteScale, p.x, p.y, tint);
  } else {
    at.fillCircle(p.x, p.y, 32, elementColor(player.Element));
  }
  if (player.Shielded) drawProtectShield(at, p.x, p.y, 0.75f);
}

// The plate of the player whose creature was laid out as `creature`: above
// it where there is room, clear of every creature and earlier plate.
void placeAndDrawPlate(Canvas& screen, const frameView& view, const types::PlayerView& player,
                       size_t creature) {
  if (!view.fontFace) return;
  ScaledCanvas measure = view.around(screen, 0, 0);
  const plateLine line = plateText(measure, *view.fontFace, player);
  const float plateW = line.room + 8, u = view.ui;
  const ScreenBox box = view.layout->placePlate(creature, plateW * u, kPlateHeight * u);
  ScaledCanvas plate = view.around(screen, box.x, box.y);
  drawPlayerPlate(plate, view, player, line, box.x, box.y);
  if (view.party->isAway(player.ID)) plate.fillRect(box.x, box.y, plateW, kPlateHeight, kAwayVeil);
}

// The sprites' size before the UI scale. Knocked-out players count: the
// size only changes when someone joins or leaves.
float playerSpriteScale(const std::vector<types::PlayerView>& players) {
  return players.size() <= 6 ? 3.6f : 2.8f;
}

// The boss's plate text, its name cut if even the widest plate cannot hold it.
std::string bossPlateText(Canvas& screen, const FontFace& face, const types::BossView& boss) {
  const std::string hp = " (" + std::to_string(boss.HP) + "/" + std::to_string(boss.MaxHP) + ")";
  const std::string crown = "\U0001F451 ";
  const float rest = lineWidth(screen, face, crown + hp);
  return crown + fitWithEllipsis(screen, face, boss.Name, kWidestBossPlate - 8 - rest) + hp;
}

// The boss's plate, `w` wide, its top-left corner at (bhx, bhy), with the
// item it digs for beside it (above it the action text may stand), on the
// side that has room.
void drawBossPlate(Canvas& screen, const OverlayGame& game, const frameView& view,
                   const types::BossView& boss, const std::string& text, float w, float bhx,
                   float bhy) {
  drawRoundedPill(screen, bhx, bhy, w, 22, {15, 23, 42, 225}, {168, 85, 247, 255});
  const float mid = bhx + w / 2;
  game.drawCenteredText(screen, text, kWhite, mid, bhy + 4);
  const float barX = bhx + (w - 172) / 2;
  screen.fillRect(barX, bhy + 24, 172, 8, {15, 23, 42, 220});
  const float hpFrac =
      static_cast<float>(boss.HP) / static_cast<float>(std::max<int64_t>(boss.MaxHP, 1));
  screen.fillRect(barX, bhy + 24, hpFrac * 172, 8, {168, 85, 247, 255});
  if (!boss.ActionText.empty()) {
    game.drawCenteredText(screen, boss.ActionText, {250, 204, 21, 255}, mid, bhy - 20,
                          kFloatOutline);
  }
  if (!boss.DiggingItem.empty()) {
    // The item reaches 16 pixels to each side of its centre.
    const bool roomRight = bhx + (w + kBossItemReach) * view.ui <= static_cast<float>(view.screenW);
    const float itemX = roomRight ? bhx + w + kBossItemGap : bhx - kBossItemGap;
    drawBossItem(screen, boss.DiggingItem, itemX, bhy + 10, view.elapsed);
  }
}

// The boss's pet, shadow, aura and body, the body's place in the frame's
// layout and where it was drawn.
struct drawnBoss {
  size_t creature = 0;
  ScreenPoint body;
};

drawnBoss drawBoss(Canvas& screen, OverlayGame& game, const frameView& view,
                   const types::BossView& boss) {
  const double elapsed = view.elapsed;
  const float t = static_cast<float>(elapsed), u = view.ui;
  if (boss.PetActive && !boss.PetSpecie.empty()) {
    constexpr float kPetScale = 2.3f;
    const SpriteRows& rows = game.loadSpriteFrames(boss.PetSpecie);
    const ScreenPoint arenaAt = view.place(boss.PetX, boss.PetY);
    const ScreenPoint q =
        placeCreature(view, arenaAt, creatureBox(rows, kPetScale * u, arenaAt, 0));
    ScaledCanvas at = view.around(screen, q);
    if (!rows[dirDown].empty()) {
      drawSprite(at, frameAt(rows[dirDown], 9 * elapsed), kPetScale, q.x, q.y, kNoTint);
    }
  }
  // The body rises with the jump; the shadow stays on the ground and shrinks.
  const ScreenPoint ground = view.place(boss.X, boss.Y);
  const float scaleMult = static_cast<float>(std::max(boss.Scale, 1.0));
  const float shadowScale = static_cast<float>(std::max(0.45, 1 - boss.Z / 350));
  {
    ScaledCanvas at = view.around(screen, ground);
    at.fillCircle(ground.x, ground.y + 28, shadowScale * scaleMult * 34, {15, 23, 42, 130});
  }
  const SpriteRows& rows = game.loadSpriteFrames(boss.Specie);
  const ScreenPoint raised{ground.x, ground.y - static_cast<float>(boss.Z * view.sy)};
  const ScreenPoint b = placeCreature(
      view, raised, creatureBox(rows, 3.6f * scaleMult * u, raised, 44 * scaleMult * u));
  ScaledCanvas at = view.around(screen, b);
  if (boss.FlowerSec > 0) {
    const float r = 52 * scaleMult + 8 * std::sin(12 * t);
    at.strokeCircle(b.x, b.y, r, 4, {249, 115, 22, 230});
    at.strokeCircle(b.x, b.y, r - 8, 2.5f, {250, 204, 21, 220});
  } else {
    at.strokeCircle(b.x, b.y, 44 * scaleMult, 2.5f, {168, 85, 247, 170});
  }
  const std::vector<SpriteFrame>& body = rows[facingRow(boss.FacingX, boss.FacingY)];
  if (!body.empty()) {
    drawSprite(at, frameAt(body, 8 * elapsed), 3.6f * scaleMult, b.x, b.y,
               boss.HitFlash ? kHitFlashTint : kNoTint);
  }
  return {view.layout->creatureCount() - 1, b};
}

// The boss's plate over its body, laid out as `creature`: 180 by 32
// pixels with its bars, wider for a long name, with the action text 20
// above it.
void placeAndDrawBossPlate(Canvas& screen, const OverlayGame& game, const frameView& view,
                           const types::BossView& boss, size_t creature) {
  ScaledCanvas measure = view.around(screen, 0, 0);
  std::string text;
  float plateW = 180;
  if (view.fontFace) {
    text = bossPlateText(measure, *view.fontFace, boss);
    plateW = std::clamp(lineWidth(measure, *view.fontFace, text) + 8, 180.0f, kWidestBossPlate);
  }
  const float above = boss.ActionText.empty() ? 0 : 20;
  // Room for the item on either side: the plate keeps it clear of the rest.
  const float reach = boss.DiggingItem.empty() ? 0 : kBossItemReach;
  const float u = view.ui;
  const ScreenBox box =
      view.layout->placePlate(creature, (plateW + 2 * reach) * u, (kBossPlateHeight + above) * u);
  const ScreenPoint hud{box.x + reach * u, box.y + above * u};
  ScaledCanvas plate = view.around(screen, hud);
  drawBossPlate(plate, game, view, boss, text, plateW, hud.x, hud.y);
}

void drawEffects(Canvas& screen, const frameView& view, const std::vector<floatText>& popups) {
  if (!view.fontFace) return;
  // A damage text starts clear of its victim's plate: above the tallest
  // creature's cell and the plate on it, with its own line and a gap.
  const float lineH = view.fontFace->lineHeight();
  const float plateTop = (kArtCell / 2 * view.spriteScale + kPlateMargin + kPlateHeight) * view.ui;
  const float lift = std::max(0.0f, plateTop + kPlateMargin * view.ui + lineH -
                                        static_cast<float>(kDamageTextAboveVictim * view.sy));
  // The newest first: it keeps its place, and older texts from the same
  // spot, which have risen less than a line, stack above it.
  for (auto popup = popups.rbegin(); popup != popups.rend(); ++popup) {
    ScreenPoint p = view.place(popup->x, popup->y);
    if (popup->overPlate) p.y -= lift;
    // A text near an edge (a long name's call) moves in to be read whole.
    ScaledCanvas unmoved = view.around(screen, p);
    const float w = lineWidth(unmoved, *view.fontFace, popup->text) * view.ui;
    p = keepTextInView(view, p, w, lineH);
    p.y = view.layout->placeText({p.x - w / 2, p.y, w, lineH}).y;
    const uint8_t alpha = alphaOf(lifeLeft(popup->age, popup->ttl) * 255.0);
    ScaledCanvas at = view.around(screen, p);
    view.game.drawCenteredText(at, popup->text, withAlpha(popup->col, alpha), p.x, p.y,
                               kFloatOutline);
  }
}

// A call of the match, large in the middle of the window, its last third
// fading out.
void drawMatchCall(Canvas& screen, const frameView& view, std::string_view text, Color col,
                   double age) {
  const FontFace* face = view.game.HeadlineFace();
  if (!face || !(age < kMatchCallSeconds)) return;
  const double fade = std::clamp(3 * (1 - age / kMatchCallSeconds), 0.0, 1.0);
  const float mid = view.screenW * 0.5f;
  const float top = view.screenH * 0.5f - face->lineHeight() / 2;
  ScaledCanvas at = view.around(screen, mid, top);
  view.game.drawCenteredText(at, text, withAlpha(col, alphaOf(fade * 255)), mid, top,
                             kHeadlineOutline, face);
}

void drawEffects(Canvas& screen, const frameView& view, const std::vector<matchCall>& calls) {
  if (view.countingDown) return;
  for (const matchCall& call : calls) drawMatchCall(screen, view, call.text, call.col, call.age);
}

// Confetti and the banner belong to the window, not the arena: no shake.
void drawEffects(Canvas& screen, const frameView& view, const std::vector<confettiDot>& pieces) {
  const float side = 7 * view.ui;
  for (const confettiDot& dot : pieces) {
    screen.fillRect(static_cast<float>(dot.x * view.sx), static_cast<float>(dot.y * view.sy), side,
                    side, dot.col);
  }
}

// Every kind's effects that sit in `layer`, in the registered order.
void drawEffectLayer(Canvas& screen, const frameView& view, const DisplayEffects& effects,
                     EffectLayer layer) {
  effects.forEachKind([&](const auto& list) {
    using Kind = typename std::decay_t<decltype(list)>::value_type;
    if (Kind::layer == layer) drawEffects(screen, view, list);
  });
}

// The house's name, under it unless a creature stands there; drawn with
// the labels, over the creatures.
void placeAndDrawHouseName(Canvas& screen, const OverlayGame& game, const frameView& view,
                           const types::HouseView& house) {
  static constexpr std::string_view kHouseName = "Gloamfin-Kids";
  if (!view.fontFace) return;
  const ScreenPoint c = view.place(house.X, house.Y);
  const float u = view.ui;
  ScaledCanvas at = view.around(screen, c);
  const float nameW = lineWidth(at, *view.fontFace, kHouseName) * u;
  // The house's walls and roof, its name's natural place just below them.
  const ScreenBox walls{c.x - 38 * u, c.y - 42 * u, 76 * u, 68 * u};
  const ScreenBox box = view.layout->placeLabel(walls, nameW, view.fontFace->lineHeight(), true);
  const ScreenPoint top{box.x + nameW / 2, box.y};
  ScaledCanvas there = view.around(screen, top);
  game.drawCenteredText(there, kHouseName, {254, 243, 199, 235}, top.x, top.y, kFloatOutline);
}

// The banner's place: the top middle of the work area, unless a creature
// is there.
ScreenBox placeBanner(const frameView& view) {
  const float u = view.ui;
  return view.layout->placeBanner(
      {view.bannerMid() - kBannerHalfWidth * u, view.workArea.y + kBannerTop * u,
       2 * kBannerHalfWidth * u, kBannerHeight * u},
      view.workArea);
}

void drawBanner(Canvas& screen, const OverlayGame& game, const frameView& view,
                const std::string& banner, ScreenBox box) {
  if (banner.empty()) return;
  ScaledCanvas at = view.around(screen, box.x, box.y);
  drawRoundedPill(at, box.x, box.y, 2 * kBannerHalfWidth, kBannerHeight, {15, 23, 42, 220},
                  {250, 204, 21, 240});
  game.drawCenteredText(at, banner, kWhite, box.x + kBannerHalfWidth, box.y + 7);
}

// The players' creatures, then the boss's, then the banner's place and the
// plates, which keep off every creature and each other.
ScreenBox drawFighters(Canvas& screen, OverlayGame& game, const frameView& view,
                       const types::ArenaSnapshot& s, bool withBanner,
                       std::optional<ScreenPoint>& bossBody) {
  for (const types::PlayerView& player : s.Players) {
    if (onField(player)) drawPlayer(screen, game, view, player);
  }
  const bool bossShown = s.Mode == types::mode::boss && s.Boss && s.Boss->HP > 0;
  const drawnBoss shownBoss = bossShown ? drawBoss(screen, game, view, *s.Boss) : drawnBoss{};
  bossBody.reset();
  if (bossShown) bossBody = shownBoss.body;
  const ScreenBox banner = withBanner ? placeBanner(view) : ScreenBox{};
  if (s.House) placeAndDrawHouseName(screen, game, view, *s.House);
  // The guardian's plate first: it is the widest, and the one every child
  // looks for.
  if (bossShown) placeAndDrawBossPlate(screen, game, view, *s.Boss, shownBoss.creature);
  size_t creature = 0;
  for (const types::PlayerView& player : s.Players) {
    if (onField(player)) placeAndDrawPlate(screen, view, player, creature++);
  }
  return banner;
}

}  // namespace

void OverlayGame::Draw(Canvas& screen) {
  screen.clear();

  // Copies only under the lock: the hub connection may publish a new
  // snapshot while this frame is drawn.
  SnapshotPtr scene;
  DisplayEffects shown;
  PartyState partyNow;
  {
    std::shared_lock lock(mu);
    scene = snap;
    shown = effects;
    partyNow = party;
  }
  if (!scene) return;
  const types::ArenaSnapshot& s = *scene;

  frameView view{*this, screenW / kArenaW,          screenH / kArenaH, 0, 0,
                 {},    static_cast<float>(uiScale)};
  view.screenW = screenW, view.screenH = screenH;
  view.workArea = workArea;
  view.elapsed = elapsed, view.frameCount = frameCount;
  view.rng = &rng;
  view.fontFace = fontFace.get();
  view.scene = &s;
  view.party = &partyNow;
  if (s.ScreenShake > 0.01) {
    const double r1 = processUniform(), r2 = processUniform();
    view.shakeX = (r1 - 0.5) * 18 * s.ScreenShake * 3;
    view.shakeY = (r2 - 0.5) * 18 * s.ScreenShake * 3;
  }
  view.magnet = view.place(kArenaW / 2, kArenaH / 2);
  const std::string banner = bannerText(s);
  view.countingDown = s.Phase == types::phase::countdown;
  view.spriteScale = playerSpriteScale(s.Players);
  layout.begin(static_cast<float>(screenW), static_cast<float>(screenH), kPlateMargin * view.ui);
  view.layout = &layout;

  drawEffectLayer(screen, view, shown, EffectLayer::underArena);
  drawArenaObjects(screen, *this, view, s);
  drawEffectLayer(screen, view, shown, EffectLayer::underFighters);
  const ScreenBox bannerBox =
      drawFighters(screen, *this, view, s, !banner.empty(), bossBodyDrawnAt);
  drawEffectLayer(screen, view, shown, EffectLayer::overFighters);
  if (s.Phase == types::phase::ended) DrawEndCard(screen, *this, s, view.ui, workArea);
  drawBanner(screen, *this, view, banner, bannerBox);
  if (view.countingDown) {
    // Each second is called out as it comes, in place of the match's own
    // call of the countdown.
    if (s.CountdownSec != countdownShown) {
      countdownShown = s.CountdownSec;
      countdownSince = elapsed;
    }
    if (s.CountdownSec > 0) {
      drawMatchCall(screen, view, std::to_string(s.CountdownSec), {250, 204, 21, 255},
                    elapsed - countdownSince);
    }
  } else {
    countdownShown = -1;
  }
  // The panels over the arena turn see-through while a creature is under
  // them; the frame's creatures are all drawn by now.
  ScreenBox joinCard;
  if (joinCode) {
    FadedCanvas faded(screen, joinCardShow.Opacity());
    joinCard = DrawJoinCard(faded, *joinCode, s.Phase, workArea, view.ui, partyNow.locked);
  }
  joinCardShow.Cover(joinCard, layout.creatureBoxes());
  if (GathersPlayers(s.Phase)) {
    // Beside the join card, or in its place in the corner without one.
    const float gap = kLobbyBesideCard * view.ui;
    const float left = joinCard.w > 0 ? joinCard.right() + gap : workArea.x + gap;
    const float bottom = joinCard.w > 0 ? joinCard.bottom() : workArea.bottom() - gap;
    FadedCanvas faded(screen, lobbyShow.Opacity());
    const ScreenBox lobby = DrawLobby(faded, *this, s, partyNow, view.ui, workArea, left, bottom);
    lobbyShow.Cover(lobby, layout.creatureBoxes());
  }
}

}  // namespace overlay
