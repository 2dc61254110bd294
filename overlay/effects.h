// Vector drawings of the things on the display that are not creature
// sprites: projectiles, hit bursts, the house, pickups, the boss's dig
// items, dirt mounds, the rounded pill that plates and the banner sit on,
// the shield bubble and the little pictures that stand in for emoji the
// font lacks. The plates themselves are laid out in scene_renderer.cpp.
//
// The routines keep no state; positions, sizes and line widths are window
// pixels. Only the frame-loop thread draws. `elementColor` only reads a
// table fixed at start and is safe from any thread.
#pragma once

#include <random>
#include <string>
#include <string_view>

#include "overlay/color.h"
#include "types/game_words.h"
#include "types/records.h"

namespace overlay {

class Canvas;

// Colour of an element (from types/elements.h); trimmed, case-insensitive;
// unknown names get the colour of "electric".
Color elementColor(std::string_view name);

// The colour of a player's slot (the host's colorIndex, 0 to 7, wrapping),
// which tells apart children playing the same creature.
Color playerColor(int64_t colorIndex);

// Lower case with surrounding white space removed.
std::string normalizedName(std::string_view name);

void drawRoundedPill(Canvas& screen, float x, float y, float w, float h, Color fill, Color border);
// A padlock `size` pixels tall, centred on (cx, cy): the game lets no new
// players in.
void drawPadlock(Canvas& screen, float cx, float cy, float size, Color col);
void drawProtectShield(Canvas& screen, float cx, float cy, float alpha);
// Each element's own picture (the build checks that none is missing);
// `frame` drives the animation; `rng` makes the lightning jitter. An
// unknown element is a plain shot in its colour.
void drawKidsProjectile(Canvas& screen, const types::ProjectileView& shot, float px, float py,
                        int64_t frame, std::mt19937_64& rng);
// frac runs from 1 for a new burst down to 0.
void drawHitBurst(Canvas& screen, float cx, float cy, std::string_view element, float frac);
void drawMinicasa(Canvas& screen, float cx, float cy, bool sleeping, bool shaking, double elapsed);
void drawPickupItem(Canvas& screen, std::string_view kind, float cx, float cy, double elapsed);
void drawBossItem(Canvas& screen, std::string_view kind, float cx, float cy, double elapsed);
void drawDirtMound(Canvas& screen, float cx, float cy, std::string_view kind, bool empty,
                   bool digging, double elapsed);

// Pictures drawn in place of emoji in texts, each inside a box of
// kTextIconSize pixels whose top-left corner is given, tinted by `tint`.
inline constexpr float kTextIconSize = 14;
enum class TextIcon { crown, trophy, paw, gem, pill, bolt };
// The icon for a code point, if the display has one.
bool textIconFor(char32_t codePoint, TextIcon& icon);
void drawTextIcon(Canvas& screen, TextIcon icon, float left, float top, ColorScale tint);

}  // namespace overlay
