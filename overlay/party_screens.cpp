/*
 * Draws two panels over the arena: the lobby, a grid of tiles growing up from a given bottom edge,
 * and the end card, a centred column of ranked rows. Both measure first, scaling 1080-line sizes
 * by the UI scale, then draw the panel and its contents on top, since later drawing covers
 * earlier. Both also cap how many players they show and give the last slot to a count of those
 * left out. The end card takes its order and outcome from RankMatch, and the text helpers accept a
 * null face, so a missing font costs only the words.
 */
#include "overlay/party_screens.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "overlay/canvas.h"
#include "overlay/card_colors.h"
#include "overlay/effects.h"
#include "overlay/font.h"
#include "overlay/match_ranking.h"
#include "overlay/overlay_game.h"
#include "overlay/sprite_sheets.h"
#include "overlay/text_fit.h"

namespace overlay {
namespace {

constexpr Color kQuiet{148, 163, 184, 255};
constexpr Color kRowFill{30, 41, 59, 235};
constexpr Color kAwayGrey{100, 116, 139, 255};

// Pixels at 1080 lines.
constexpr float kEdge = 3;
constexpr float kGap = 16;

// The lobby: one tile per child.
constexpr float kTileW = 168, kTileH = 190;
// The creature's frame, drawn this tall; the creature fills about two
// thirds of its frame, so the frame reaches a little past its room.
constexpr float kTileSprite = 136, kTileSpriteRoom = 116;
constexpr float kLobbyTitleSize = 32, kLobbyNameSize = 28, kLobbyNoteSize = 20;
// Together these cap the lobby at 18 tiles, the "+N" tile included.
constexpr int kLobbyMostColumns = 6, kLobbyMostRows = 3;

// The end card.
constexpr float kEndCardW = 860;
// The frame is taller than the room kept for it, so it reaches 25 past that room above and below.
constexpr float kWinnerSprite = 200, kWinnerSpriteRoom = 150;
constexpr float kEndTitleSize = 48, kEndRuleSize = 24, kRowTextSize = 28, kRowFiguresSize = 26;
constexpr float kRowH = 56, kRowSprite = 72;
// Of the work area's height, what the card may fill.
constexpr float kEndCardMostOfHeight = 0.78f;

// What the guardian is called when the snapshot does not say.
constexpr std::string_view kGuardianName = "GUARDIAN";

void drawText(Canvas& screen, const FontFace* face, std::string_view text, float x, float top,
              Color col) {
  // widthOf gives 0 for a null face and this draws nothing, so callers can pass on what FaceAt
  // returned without testing it.
  if (face != nullptr && !text.empty()) screen.drawText(*face, text, x, top, scaleOf(col));
}

float widthOf(Canvas& screen, const FontFace* face, std::string_view text) {
  return face != nullptr ? lineWidth(screen, *face, text) : 0;
}

void drawCentred(Canvas& screen, const FontFace* face, std::string_view text, float cx, float top,
                 Color col) {
  drawText(screen, face, text, cx - widthOf(screen, face, text) / 2, top, col);
}

std::string fitted(Canvas& screen, const FontFace* face, std::string_view text, float room) {
  // Without a face there is nothing to measure with; the uncut text does no harm, because drawText
  // then skips it.
  return face != nullptr ? fitWithEllipsis(screen, *face, text, room) : std::string(text);
}

void drawPanel(Canvas& screen, const ScreenBox& box, float ui, Color edge) {
  screen.fillRect(box.x, box.y, box.w, box.h, kCardFill);
  screen.strokeRect(box.x, box.y, box.w, box.h, kEdge * ui, edge);
}

// The first frame of the species facing the viewer, `height` pixels tall,
// centred on (cx, cy); a disc of the element's colour without a sheet.
void drawCreature(Canvas& screen, OverlayGame& game, std::string_view specie,
                  std::string_view element, float cx, float cy, float height, ColorScale tint) {
  const std::vector<SpriteFrame>& frames = game.loadSpriteFrames(specie)[dirDown];
  // The height test also protects the division by frame.h below.
  if (frames.empty() || frames.front().h <= 0) {
    Color disc = elementColor(element);
    // A disc takes a plain colour, not a tint, so a tint other than the default turns it grey
    // instead.
    if (tint != ColorScale{}) disc = kAwayGrey;
    // A radius of 0.35 makes the disc 0.7 of the height across, about what a creature fills of its
    // frame.
    screen.fillCircle(cx, cy, height * 0.35f, disc);
    return;
  }
  const SpriteFrame& frame = frames.front();
  // The width follows the height's scale: a frame 64 tall drawn at 136 is scaled by 2.125 both
  // ways.
  const float scale = height / static_cast<float>(frame.h);
  screen.drawImage(frame, scale, cx - frame.w * scale / 2, cy - frame.h * scale / 2, tint);
}

// --- the lobby ---------------------------------------------------------------

void drawLobbyTile(Canvas& screen, OverlayGame& game, const types::PlayerView& player, bool away,
                   float ui, float x, float y) {
  const Color edge = away ? kAwayGrey : elementColor(player.Element);
  const float w = kTileW * ui, h = kTileH * ui;
  screen.fillRect(x, y, w, h, kRowFill);
  screen.strokeRect(x, y, w, h, kEdge * ui, edge);
  // The centre lies 6 + 58 = 64 below the tile's top, so the 136 tall frame runs from 4 above the
  // tile to 132 below its top. The name starts at 126 and must be drawn after the creature to stay
  // on top where they overlap.
  drawCreature(screen, game, player.Specie, player.Element, x + w / 2,
               y + (6 + kTileSpriteRoom / 2) * ui, kTileSprite * ui,
               away ? kAwayTint : ColorScale{});
  const FontFace* nameFace = game.FaceAt(kLobbyNameSize * ui);
  const float nameTop = y + (10 + kTileSpriteRoom) * ui;
  drawCentred(screen, nameFace, fitted(screen, nameFace, player.Name, w - 12 * ui), x + w / 2,
              nameTop, away ? kQuiet : kCardText);
  // The element's colour under the name, or why the child is grey.
  if (away) {
    const FontFace* noteFace = game.FaceAt(kLobbyNoteSize * ui);
    drawCentred(screen, noteFace, "away", x + w / 2, y + h - (kLobbyNoteSize + 10) * ui, kQuiet);
  } else {
    screen.fillRect(x + 18 * ui, y + h - 14 * ui, w - 36 * ui, 6 * ui, edge);
  }
}

}  // namespace

// Draws nothing and returns an empty box when there are no players; otherwise returns the panel's
// box. The panel stands on `bottom` with its left edge at `left`; of `area` only the right edge
// counts, as the limit on columns.
ScreenBox DrawLobby(Canvas& screen, OverlayGame& game, const types::ArenaSnapshot& scene,
                    const PartyState& party, float ui, const ScreenBox& area, float left,
                    float bottom) {
  const size_t count = scene.Players.size();
  if (count == 0) return {};
  const float pad = kGap * ui;
  const float room = area.right() - left - pad;
  // Each column takes a tile and the gap after it, plus one leading gap for the panel. At scale 1
  // with 1000 - 40 - 16 = 944 of room, (944 - 16) / 184 gives 5 columns. The minimum of 1 keeps a
  // narrow area from making `columns` zero, which is divided by below.
  const int fitting = std::max(1, static_cast<int>((room - pad) / ((kTileW + kGap) * ui)));
  const int columns = std::min({static_cast<int>(count), kLobbyMostColumns, fitting});
  const int most = columns * kLobbyMostRows;
  // Past what the panel holds, the last tile says how many more there are.
  const bool overflow = static_cast<int>(count) > most;
  const int tiles = overflow ? most : static_cast<int>(count);
  // Rounds up, so 7 tiles in 6 columns take (7 + 5) / 6 = 2 rows.
  const int rows = (tiles + columns - 1) / columns;

  const FontFace* titleFace = game.FaceAt(kLobbyTitleSize * ui);
  // Without a face the nominal size stands in, so the grid and the padlock keep their places.
  const float titleH = titleFace != nullptr ? titleFace->lineHeight() : kLobbyTitleSize * ui;
  ScreenBox panel;
  panel.w = pad + columns * (kTileW * ui + pad);
  panel.h = pad + titleH + pad + rows * (kTileH * ui + pad);
  panel.x = left;
  panel.y = bottom - panel.h;
  drawPanel(screen, panel, ui, kCardEdge);

  const std::string title = "Playing now: " + std::to_string(count);
  drawText(screen, titleFace, title, panel.x + pad, panel.y + pad, kCardTitle);
  if (party.locked) {
    const float lockSize = titleH * 0.9f;
    drawPadlock(screen, panel.right() - pad - lockSize / 2, panel.y + pad + titleH / 2, lockSize,
                kCardTitle);
  }

  const float gridTop = panel.y + pad + titleH + pad;
  for (int at = 0; at < tiles; ++at) {
    // Tiles fill row by row: with 6 columns, index 7 lands in column 1 of row 1, counting from 0.
    const float x = panel.x + pad + static_cast<float>(at % columns) * (kTileW * ui + pad);
    const float y = gridTop + static_cast<float>(at / columns) * (kTileH * ui + pad);
    if (overflow && at == tiles - 1) {
      // The last tile shows no player, so its own slot counts as left out: 20 players on 18 tiles
      // show 17 and "+3".
      const std::string more = "+" + std::to_string(count - static_cast<size_t>(tiles - 1));
      screen.fillRect(x, y, kTileW * ui, kTileH * ui, kRowFill);
      drawCentred(screen, titleFace, more, x + kTileW * ui / 2, y + (kTileH * ui - titleH) / 2,
                  kCardText);
      break;
    }
    const types::PlayerView& player = scene.Players[static_cast<size_t>(at)];
    drawLobbyTile(screen, game, player, party.isAway(player.ID), ui, x, y);
  }
  return panel;
}

// --- the end card ------------------------------------------------------------

namespace {

std::string guardianName(const types::ArenaSnapshot& scene) {
  // A boss without a name and a snapshot without a boss both fall through to the default.
  if (scene.Boss && !scene.Boss->Name.empty()) return scene.Boss->Name;
  return std::string(kGuardianName);
}

std::string titleOf(const types::ArenaSnapshot& scene, const MatchRanking& ranking) {
  switch (ranking.outcome) {
    case MatchOutcome::playerWon:
      return scene.WinnerName + " wins!";
    case MatchOutcome::draw:
      return "It's a draw!";
    case MatchOutcome::teamWon:
      return "The team beat " + guardianName(scene) + "!";
    case MatchOutcome::guardianWon:
      return guardianName(scene) + " wins!";
  }
  // Reached only by a value outside the named outcomes; the caller then draws no title.
  return {};
}

std::string ruleLine(const types::ArenaSnapshot& scene, const MatchRanking& ranking) {
  if (ranking.rule == RankRule::guardianDamage) {
    std::string line = "Ranked by damage to " + guardianName(scene);
    // The star is named only when the team won and the snapshot gives a winner's name; otherwise
    // the rule stands alone.
    if (ranking.outcome == MatchOutcome::teamWon && !scene.WinnerName.empty())
      line = "Star of the team: " + scene.WinnerName + " \u2022 " + line;
    return line;
  }
  return "Ranked by hearts, then HP, then damage";
}

// "♥♥♥  82 HP  140 damage", or the damage alone against the guardian.
std::string figuresOf(const types::PlayerView& player, RankRule rule) {
  const std::string damage = std::to_string(player.DamageDealt) + " damage";
  if (rule == RankRule::guardianDamage) return damage;
  static constexpr std::string_view kHeart = "\u2665";
  // Negative hearts count as zero, which leaves the heart part empty and turns it into "out"
  // below.
  const int64_t hearts = std::max<int64_t>(player.Hearts, 0);
  std::string heartPart;
  // Up to five hearts are drawn one by one; 7 becomes a single heart with "×7", so the figures
  // stay short and leave room for the name.
  if (hearts > 5) {
    heartPart = std::string(kHeart) + "\u00D7" + std::to_string(hearts);
  } else {
    for (int64_t i = 0; i < hearts; ++i) heartPart += kHeart;
  }
  if (heartPart.empty()) heartPart = "out";
  return heartPart + "   " + std::to_string(std::max<int64_t>(player.HP, 0)) + " HP   " + damage;
}

void drawRankRow(Canvas& screen, OverlayGame& game, const RankedPlayer& entry, RankRule rule,
                 bool first, float ui, const ScreenBox& row) {
  const types::PlayerView& player = *entry.player;
  const Color own = elementColor(player.Element);
  screen.fillRect(row.x, row.y, row.w, row.h, kRowFill);
  // The element's colour down the row's left edge; the winner's row framed.
  screen.fillRect(row.x, row.y, 6 * ui, row.h, own);
  if (first) screen.strokeRect(row.x, row.y, row.w, row.h, 2 * ui, kCardEdge);

  // The UI scale, times the shrink of a crowded card.
  const float k = row.h / kRowH;
  // At scale 1 a row shrunk to 42 has k = 0.75, and the 28 pixel text becomes 21.
  const FontFace* textFace = game.FaceAt(kRowTextSize * k);
  const FontFace* figuresFace = game.FaceAt(kRowFiguresSize * k);
  const float textTop = row.y + (row.h - (textFace ? textFace->lineHeight() : 0)) / 2;
  const float figuresTop = row.y + (row.h - (figuresFace ? figuresFace->lineHeight() : 0)) / 2;
  float x = row.x + 18 * ui;
  drawText(screen, textFace, placeName(entry.place), x, textTop, first ? kCardTitle : kCardText);
  // The place gets a fixed width, whatever its text, so that creatures and names line up from row
  // to row.
  x += 76 * k;
  const float spriteH = kRowSprite * k;
  drawCreature(screen, game, player.Specie, player.Element, x + spriteH / 2, row.y + row.h / 2,
               spriteH, {});
  x += spriteH + 6 * ui;
  const std::string figures = figuresOf(player, rule);
  // The figures are placed from the right edge first, and the name is cut to what remains. In a
  // row 812 wide at scale 1, figures 300 wide start at 494; the name starts at 172 and gets 494 -
  // 172 - 16 = 306.
  const float figuresX = row.right() - 18 * ui - widthOf(screen, figuresFace, figures);
  drawText(screen, textFace, fitted(screen, textFace, player.Name, figuresX - x - 16 * ui), x,
           textTop, kCardText);
  drawText(screen, figuresFace, figures, figuresX, figuresTop, kCardText);
}

}  // namespace

void DrawEndCard(Canvas& screen, OverlayGame& game, const types::ArenaSnapshot& scene, float ui,
                 const ScreenBox& area) {
  // The places point into `scene`, which outlives this call; the ranking must not be kept longer
  // than the snapshot.
  const MatchRanking ranking = RankMatch(scene);
  const float pad = 24 * ui;
  const FontFace* titleFace = game.FaceAt(kEndTitleSize * ui);
  const FontFace* ruleFace = game.FaceAt(kEndRuleSize * ui);
  const float titleH = titleFace != nullptr ? titleFace->lineHeight() : 0;
  const float ruleH = ruleFace != nullptr ? ruleFace->lineHeight() : 0;

  // The winner's creature, or the guardian's; none on a draw.
  std::string specie, element;
  if (ranking.outcome == MatchOutcome::guardianWon && scene.Boss) {
    specie = scene.Boss->Specie, element = scene.Boss->Element;
  } else if (!scene.WinnerSpecie.empty()) {
    // The element is looked up among the players by the winner's ID; if nobody matches, it stays
    // empty.
    specie = scene.WinnerSpecie;
    for (const types::PlayerView& player : scene.Players)
      if (player.ID == scene.WinnerID) element = player.Element;
  }
  const float spriteH = specie.empty() ? 0 : kWinnerSpriteRoom * ui;

  // Rows shrink to fit a crowd, down to two thirds; past that the last
  // row says how many more there are.
  const float headH = pad + spriteH + (spriteH > 0 ? pad / 2 : 0) + titleH + ruleH + pad;
  // At scale 1 in an area 1080 high, with title and rule lines of 60 and 30, the head takes 300
  // and the rows get 842.4 - 300 - 24 = 518.4.
  const float roomForRows = kEndCardMostOfHeight * area.h - headH - pad;
  const size_t count = ranking.places.size();
  const float rowGap = 6 * ui;
  float rowH = kRowH * ui;
  // With 518.4 of room, 8 full rows of 56 + 6 fit. Ten players shrink the rows to 51.84 - 6 =
  // 45.84; 14 would need about 31, so they stop at the floor of 37.33.
  if (count > 0 && count * (rowH + rowGap) > roomForRows)
    rowH = std::max(kRowH * ui * 2 / 3, roomForRows / static_cast<float>(count) - rowGap);
  // The room is raised to 0 before the cast, as a negative float has no valid unsigned value.
  // Those 14 players get 518.4 / 43.33, cut down to 11 rows. At least one row is kept, so a
  // crowded card can still state its count.
  const size_t fitting =
      std::max<size_t>(1, static_cast<size_t>(std::max(0.0f, roomForRows) / (rowH + rowGap)));
  const bool overflow = count > fitting;
  const size_t rows = overflow ? fitting : count;

  ScreenBox card;
  // The card gives way to a narrow work area, keeping one pad free on each side.
  card.w = std::min(kEndCardW * ui, area.w - 2 * pad);
  card.h = headH + static_cast<float>(rows) * (rowH + rowGap) + pad;
  card.x = area.x + (area.w - card.w) / 2;
  card.y = area.y + (area.h - card.h) / 2;
  drawPanel(screen, card, ui, kCardEdge);

  const float mid = card.x + card.w / 2;
  // From here y walks through the same parts that headH added up: pad, creature with half a pad,
  // title, rule, pad. A change to one needs the same change in the other, or the rows leave the
  // card.
  float y = card.y + pad;
  if (spriteH > 0) {
    drawCreature(screen, game, specie, element, mid, y + spriteH / 2, kWinnerSprite * ui, {});
    y += spriteH + pad / 2;
  }
  drawCentred(screen, titleFace,
              fitted(screen, titleFace, titleOf(scene, ranking), card.w - 2 * pad), mid, y,
              kCardTitle);
  y += titleH;
  drawCentred(screen, ruleFace,
              fitted(screen, ruleFace, ruleLine(scene, ranking), card.w - 2 * pad), mid, y, kQuiet);
  y += ruleH + pad;

  for (size_t at = 0; at < rows; ++at) {
    const ScreenBox row{card.x + pad, y, card.w - 2 * pad, rowH};
    if (overflow && at == rows - 1) {
      screen.fillRect(row.x, row.y, row.w, row.h, kRowFill);
      const FontFace* face = game.FaceAt(kRowTextSize * rowH / kRowH);
      // `at` players are already drawn, so with 14 players on 11 rows the last one reads "and 4
      // more".
      const std::string more = "and " + std::to_string(count - at) + " more";
      drawCentred(screen, face, more, mid, row.y + (row.h - (face ? face->lineHeight() : 0)) / 2,
                  kCardText);
      break;
    }
    const RankedPlayer& entry = ranking.places[at];
    // The frame goes by the winner's ID, not by place 1: when the guardian wins, the top player is
    // still "1st" but the row is not framed.
    drawRankRow(screen, game, entry, ranking.rule, entry.player->ID == scene.WinnerID, ui, row);
    y += rowH + rowGap;
  }
}

}  // namespace overlay
