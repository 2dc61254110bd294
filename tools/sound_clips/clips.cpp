/*
 * Synthesises the game's sound effects from code, one short recipe per clip. A recipe starts from
 * an empty buffer, layers tones and filtered noise on it at given start times, and ends in one
 * shared step that sets the loudness for the clip's role. The recipes share only constants, so one
 * can be retuned without touching the others. The single public function runs them all and pairs
 * the results with their names, shots first. Times are in seconds and pitches in Hz. A layer names
 * either a decay, for struck sounds, or a release, for held ones.
 */
#include "clips.h"

#include <string_view>

#include "types/game_words.h"

namespace sound_clips {
namespace {

// Loudness by role, below full scale: several play at once, and shots are
// many, so they are the quietest.
constexpr double kShotPeak = 0.28;
// Hits, digging and the join chime sit one step above the shots. Peaks add up when clips overlap:
// three shots can reach 3 * 0.28 = 0.84 of full scale, where three clips at 0.5 could reach 1.5.
constexpr double kSmallPeak = 0.35;
constexpr double kEventPeak = 0.42;
constexpr double kBigPeak = 0.5;

// Notes of the clips' tunes (equal temperament, A4 = 440 Hz).
constexpr double C4 = 261.63, E4 = 329.63, G4 = 392.00, A4 = 440.00;
// An octave doubles the frequency, so a new note can be checked against the row above: C4 261.63,
// C5 523.25, C6 1046.50.
constexpr double C5 = 523.25, D5 = 587.33, E5 = 659.26, G5 = 783.99, A5 = 880.00;
constexpr double C6 = 1046.50, E6 = 1318.51, G6 = 1567.98;

// Tone colours, all soft: few partials, each quieter than the last.
const std::vector<Partial> kPure{{1, 1}};
// Each pair is a multiple of the tone's frequency and its strength. Whole multiples fuse into one
// pitch. These vectors are filled during static initialisation, so no recipe may be called from
// another file's static initialiser, which could run first and find them empty.
const std::vector<Partial> kWarm{{1, 1}, {2, 0.25}, {3, 0.08}};
// Odd multiples only, which gives a hollower, more woodwind-like tone than the full series above.
const std::vector<Partial> kMellow{{1, 1}, {3, 0.11}, {5, 0.04}};
// The multiples 2.76 and 5.4 are deliberately not whole: partials that do not line up with the
// base pitch are what makes a tone sound like struck metal.
const std::vector<Partial> kBell{{1, 1}, {2.76, 0.28}, {5.4, 0.08}};
// For what rings often (ice shots, shielded hits): the bell without its
// bright top partial, which pierces when it comes many times a second.
const std::vector<Partial> kSoftBell{{1, 1}, {2.76, 0.2}};
const std::vector<Partial> kGrowl{{1, 1}, {2, 0.5}, {3, 0.3}, {4, 0.18}, {5, 0.1}};

// Has to be the last step of a recipe, since a layer added later would escape the level set here.
// The layers' own amplitudes mainly set their balance: in a flame shot 0.5 and 0.6 could add up to
// 1.1 before this step.
Samples finished(Samples clip, double peak) {
  Normalize(clip, peak);
  return clip;
}

// --- shots: a timbre per family of elements, a pitch per element ---------

// Fire and dragon: a soft puff of breath over a low thump.
Samples flameShot(double thumpHz, double breathHz) {
  // Both layers slide down: with fire's 190 and 3200 the thump falls from 190 to 114 Hz and the
  // noise cutoff from 3200 to 800 Hz. The breath lasts 0.01 s longer than the thump, so the puff
  // ends the sound.
  Samples clip;
  AddNoise(clip, {.length = 0.13,
                  .amp = 0.5,
                  .cutoff = breathHz,
                  .cutoffEnd = breathHz / 4,
                  .attack = 0.006,
                  .decay = 0.045,
                  .seed = 7});
  AddTone(clip, {.length = 0.12,
                 .freq = thumpHz,
                 .freqEnd = thumpHz * 0.6,
                 .amp = 0.6,
                 .attack = 0.004,
                 .decay = 0.04,
                 .partials = kWarm});
  return finished(clip, kShotPeak);
}

// Water and ice: a rising bloop, ice with a glassy ring.
Samples bloopShot(double fromHz, double toHz, const std::vector<Partial>& colour) {
  // The rise comes from the arguments, not from this function: water climbs from 330 to 880 Hz,
  // but a toHz below fromHz would make the same recipe fall.
  Samples clip;
  AddTone(clip, {.length = 0.1,
                 .freq = fromHz,
                 .freqEnd = toHz,
                 .amp = 0.6,
                 .attack = 0.004,
                 .decay = 0.05,
                 .partials = colour});
  return finished(clip, kShotPeak);
}

// Grass, fighting and normal: a plucked string with a short rustle.
Samples pluckShot(double hz, double rustleHz) {
  // The slight sag in pitch imitates a string slackening after the pluck: 784 Hz drops to about
  // 706. The rustle is a quarter as strong and over by 0.05 s, so it colours only the start.
  Samples clip;
  AddTone(clip, {.length = 0.11,
                 .freq = hz,
                 .freqEnd = hz * 0.9,
                 .amp = 0.6,
                 .attack = 0.003,
                 .decay = 0.035,
                 .partials = kMellow});
  AddNoise(clip, {.length = 0.05,
                  .amp = 0.15,
                  .cutoff = rustleHz,
                  .attack = 0.002,
                  .decay = 0.015,
                  .seed = 3});
  return finished(clip, kShotPeak);
}

// Electric, psychic and dark: a quick wobbling blip.
Samples blipShot(double fromHz, double toHz, double wobbleHz, double wobble) {
  // The direction of the slide sets the elements apart as much as the wobble does: psychic rises,
  // electric and dark fall.
  Samples clip;
  AddTone(clip, {.length = 0.1,
                 .freq = fromHz,
                 .freqEnd = toHz,
                 .amp = 0.6,
                 .attack = 0.003,
                 .decay = 0.045,
                 .vibratoHz = wobbleHz,
                 .vibratoDepth = wobble,
                 .partials = kWarm});
  return finished(clip, kShotPeak);
}

// Compares by text, not by address. The last return has no test, so an element added to the list
// of names without a line here gets dark's blip and no error.
Samples shotOf(std::string_view element) {
  namespace e = types::element;
  if (element == e::fire) return flameShot(190, 3200);
  if (element == e::dragon) return flameShot(120, 1800);
  if (element == e::water) return bloopShot(330, 880, kPure);
  if (element == e::ice) return bloopShot(880, 1400, kSoftBell);
  if (element == e::grass) return pluckShot(G5, 4000);
  if (element == e::fighting) return pluckShot(E4, 1200);
  if (element == e::normal) return pluckShot(C5, 2500);
  if (element == e::electric) return blipShot(1200, 650, 55, 0.04);
  if (element == e::psychic) return blipShot(700, 1000, 16, 0.06);
  return blipShot(420, 260, 9, 0.05);  // dark
}

// --- hits and knock-outs -------------------------------------------------

// A round "bonk", no crack.
Samples hit() {
  // The noise is gone after 0.04 s of the 0.14 s, which leaves it as a soft contact sound at the
  // front of the falling tone.
  Samples clip;
  AddTone(clip, {.length = 0.14,
                 .freq = 260,
                 .freqEnd = 150,
                 .amp = 0.7,
                 .attack = 0.003,
                 .decay = 0.05,
                 .partials = kWarm});
  AddNoise(clip, {.length = 0.04, .amp = 0.25, .cutoff = 1800, .attack = 0.002, .decay = 0.012});
  return finished(clip, kSmallPeak);
}

// The shield takes it: a small glassy "ting".
Samples shieldedHit() {
  Samples clip;
  AddTone(clip, {.length = 0.3,
                 .freq = E6,
                 .amp = 0.5,
                 .attack = 0.005,
                 .decay = 0.08,
                 .partials = kSoftBell});
  // A fifth above the first tone, about 1978 Hz, and quicker to fade, so the sparkle goes first
  // and the E6 is left ringing.
  AddTone(clip, {.length = 0.3, .freq = E6 * 1.5, .amp = 0.2, .attack = 0.005, .decay = 0.06});
  return finished(clip, kSmallPeak);
}

// A cartoon "wah-wah" slide down.
Samples knockOut() {
  Samples clip;
  AddTone(clip, {.length = 0.22,
                 .freq = G4,
                 .freqEnd = 370,
                 .amp = 0.6,
                 .attack = 0.01,
                 .release = 0.05,
                 .partials = kMellow});
  // Begins at the time and pitch where the first slide stops, 0.22 s and 370 Hz. Change these
  // together with the first tone's length and freqEnd, or the two halves split or jump. The
  // release there and the attack here make the dip between the two "wah"s.
  AddTone(clip, {.start = 0.22,
                 .length = 0.4,
                 .freq = 370,
                 .freqEnd = 240,
                 .amp = 0.6,
                 .attack = 0.02,
                 .release = 0.15,
                 .vibratoHz = 6,
                 .vibratoDepth = 0.02,
                 .partials = kMellow});
  return finished(clip, kEventPeak);
}

// Back in the game: three quick rising notes.
Samples respawn() {
  Samples clip;
  const double notes[] = {C5, E5, G5};
  // Notes start every 0.07 s but last 0.16 s, so they overlap into one run; the last ends at 0.30
  // s.
  for (int index = 0; index < 3; ++index) {
    AddTone(clip, {.start = 0.07 * index,
                   .length = 0.16,
                   .freq = notes[index],
                   .amp = 0.5,
                   .decay = 0.06,
                   .partials = kPure});
  }
  return finished(clip, kEventPeak);
}

// A rising whoosh with a tone climbing inside it.
Samples ultimate() {
  Samples clip;
  AddNoise(clip, {.length = 0.6,
                  .amp = 0.2,
                  .cutoff = 400,
                  .cutoffEnd = 2500,
                  .attack = 0.25,
                  .release = 0.2,
                  .seed = 11});
  // Same length as the noise, so both stop together. The tone climbs two octaves, 220 to 880 Hz,
  // while the noise brightens, and its shorter attack brings it out before the whoosh is at full
  // strength.
  AddTone(clip, {.length = 0.6,
                 .freq = 220,
                 .freqEnd = 880,
                 .amp = 0.45,
                 .attack = 0.1,
                 .release = 0.2,
                 .vibratoHz = 7,
                 .vibratoDepth = 0.015,
                 .partials = kWarm});
  return finished(clip, kBigPeak);
}

// --- pickups, digging, evolving ------------------------------------------

// A berry: two bright notes up.
Samples berry() {
  Samples clip;
  AddTone(clip, {.length = 0.12, .freq = G5, .amp = 0.5, .decay = 0.06, .partials = kPure});
  // Starts before the first note ends at 0.12 s, so the step up a fourth has no gap; the clip ends
  // at 0.28 s.
  AddTone(clip,
          {.start = 0.08, .length = 0.2, .freq = C6, .amp = 0.5, .decay = 0.08, .partials = kPure});
  return finished(clip, kEventPeak);
}

// A fury orb: a quick buzzing run upwards.
Samples furyOrb() {
  Samples clip;
  const double notes[] = {C5, E5, G5, C6};
  // Steps of 0.045 s are too short to hear as separate notes, hence the buzz. The last note starts
  // at 0.135 s and ends at 0.255 s.
  for (int index = 0; index < 4; ++index) {
    AddTone(clip, {.start = 0.045 * index,
                   .length = 0.12,
                   .freq = notes[index],
                   .amp = 0.45,
                   .decay = 0.05,
                   .partials = kMellow});
  }
  return finished(clip, kEventPeak);
}

// A shield star: a soft shimmering bell chord.
Samples shieldStar() {
  Samples clip;
  AddTone(clip, {.length = 0.45,
                 .freq = C6,
                 .amp = 0.4,
                 .decay = 0.15,
                 .vibratoHz = 9,
                 .vibratoDepth = 0.006,
                 .partials = kBell});
  // The late start is taken off the length, 0.03 + 0.42 = 0.45 s, so both bells end together.
  AddTone(clip, {.start = 0.03,
                 .length = 0.42,
                 .freq = G6,
                 .amp = 0.25,
                 .decay = 0.12,
                 .vibratoHz = 9,
                 .vibratoDepth = 0.006,
                 .partials = kPure});
  return finished(clip, kEventPeak);
}

// Two scoops of earth.
Samples dig() {
  Samples clip;
  for (int scoop = 0; scoop < 2; ++scoop) {
    // The noise lasts 0.12 s of each 0.16 s step; the 0.04 s of silence is what makes two scoops
    // out of one. Seeds 20 and 21 keep the second from repeating the first's noise.
    const double at = 0.16 * scoop;
    AddNoise(clip, {.start = at,
                    .length = 0.12,
                    .amp = 0.5,
                    .cutoff = 900,
                    .cutoffEnd = 500,
                    .attack = 0.015,
                    .decay = 0.05,
                    .seed = 20u + scoop});
    AddTone(clip, {.start = at,
                   .length = 0.1,
                   .freq = 140,
                   .freqEnd = 100,
                   .amp = 0.35,
                   .decay = 0.035,
                   .partials = kWarm});
  }
  return finished(clip, kSmallPeak);
}

// Growing up: a sparkling run over two octaves that rings out.
Samples evolution() {
  Samples clip;
  const double notes[] = {C5, E5, G5, C6, E6, G6};
  for (int index = 0; index < 6; ++index) {
    AddTone(clip, {.start = 0.08 * index,
                   .length = 0.5,
                   .freq = notes[index],
                   .amp = 0.3,
                   .decay = 0.2,
                   .partials = kBell});
  }
  // Covers the whole run: the sixth note starts at 0.40 s and lasts 0.5 s, ending at 0.9 s. Adding
  // notes or widening the step needs a longer length here too.
  AddNoise(clip,
           {.length = 0.9, .amp = 0.05, .cutoff = 6000, .attack = 0.3, .release = 0.3, .seed = 5});
  return finished(clip, kEventPeak);
}

// --- the match -----------------------------------------------------------

Samples countdownBeep() {
  Samples clip;
  // A release and no decay, so the beep holds an even level and then closes quickly.
  AddTone(clip, {.length = 0.16,
                 .freq = A5,
                 .amp = 0.5,
                 .attack = 0.008,
                 .release = 0.06,
                 .partials = kPure});
  return finished(clip, kEventPeak);
}

// "Fight!": a bright major chord, a fourth above the beeps.
Samples fight() {
  Samples clip;
  // All four notes start at zero, so they strike as one chord, with equal strength.
  for (double note : {C5, E5, G5, C6}) {
    AddTone(clip, {.length = 0.5,
                   .freq = note,
                   .amp = 0.3,
                   .attack = 0.006,
                   .decay = 0.25,
                   .partials = kWarm});
  }
  return finished(clip, kBigPeak);
}

// A little fanfare: da-da-da-daaa, then the chord.
Samples winner() {
  Samples clip;
  const double notes[] = {G4, C5, E5, G5};
  const double starts[] = {0, 0.14, 0.28, 0.42};
  const double lengths[] = {0.13, 0.13, 0.13, 0.7};
  // The three short notes last 0.13 s in steps of 0.14 s, which leaves a tiny gap that separates
  // them. Only the long last note gets vibrato. The three arrays are read by the same index and
  // must keep equal lengths.
  for (int index = 0; index < 4; ++index) {
    AddTone(clip, {.start = starts[index],
                   .length = lengths[index],
                   .freq = notes[index],
                   .amp = 0.4,
                   .attack = 0.01,
                   .release = 0.05,
                   .vibratoHz = 5,
                   .vibratoDepth = index == 3 ? 0.006 : 0,
                   .partials = kMellow});
  }
  // Enters at 0.42 s together with the last fanfare note and outlasts it, ending at 1.32 s against
  // 1.12 s. The slow attack and low strength keep it behind the melody.
  for (double note : {C5, E5, G5}) {
    AddTone(clip, {.start = 0.42,
                   .length = 0.9,
                   .freq = note,
                   .amp = 0.18,
                   .attack = 0.05,
                   .release = 0.35,
                   .partials = kWarm});
  }
  return finished(clip, kBigPeak);
}

// Nobody won: a gentle "hmm-mm" down a third.
Samples draw() {
  Samples clip;
  AddTone(clip, {.length = 0.25,
                 .freq = E5,
                 .amp = 0.45,
                 .attack = 0.02,
                 .release = 0.06,
                 .partials = kMellow});
  // Follows the first note without overlap, and its longer release lets the clip fade instead of
  // stopping.
  AddTone(clip, {.start = 0.25,
                 .length = 0.4,
                 .freq = C5,
                 .amp = 0.45,
                 .attack = 0.02,
                 .release = 0.2,
                 .partials = kMellow});
  return finished(clip, kEventPeak);
}

// A big friendly beast yawning awake: a low growl that swells and sinks.
Samples guardianRoar() {
  Samples clip;
  AddTone(clip, {.length = 0.9,
                 .freq = 95,
                 .freqEnd = 75,
                 .amp = 0.6,
                 .attack = 0.18,
                 .release = 0.35,
                 .vibratoHz = 11,
                 .vibratoDepth = 0.05,
                 .partials = kGrowl});
  // Ends 0.05 s before the growl and darkens as the pitch sinks, so the breath never trails on
  // alone.
  AddNoise(clip, {.length = 0.85,
                  .amp = 0.25,
                  .cutoff = 700,
                  .cutoffEnd = 300,
                  .attack = 0.2,
                  .release = 0.3,
                  .seed = 13});
  return finished(clip, kBigPeak);
}

// The guardian tumbles down a wobbly slide, then everyone cheers a chord.
Samples guardianDefeated() {
  Samples clip;
  AddTone(clip, {.length = 0.5,
                 .freq = 300,
                 .freqEnd = 110,
                 .amp = 0.5,
                 .attack = 0.02,
                 .release = 0.1,
                 .vibratoHz = 8,
                 .vibratoDepth = 0.04,
                 .partials = kGrowl});
  // The chord waits for the slide's full 0.5 s. That start must move with the slide's length, or
  // the cheer covers the fall.
  for (double note : {C5, E5, G5, C6}) {
    AddTone(clip, {.start = 0.5,
                   .length = 0.7,
                   .freq = note,
                   .amp = 0.22,
                   .attack = 0.01,
                   .decay = 0.3,
                   .partials = kWarm});
  }
  return finished(clip, kBigPeak);
}

// Someone new: a soft two-bell chime.
Samples join() {
  Samples clip;
  AddTone(clip, {.length = 0.5, .freq = A5, .amp = 0.35, .decay = 0.18, .partials = kBell});
  // The second bell comes in while the first still rings and carries the clip to 0.59 s.
  AddTone(clip,
          {.start = 0.09, .length = 0.5, .freq = E6, .amp = 0.3, .decay = 0.18, .partials = kBell});
  return finished(clip, kSmallPeak);
}

}  // namespace

// Builds every clip anew on each call. Nothing checks for repeated names, so a new entry needs one
// of its own.
std::vector<Clip> MakeAllClips() {
  std::vector<Clip> clips;
  for (std::string_view element : types::elementNames) {
    // The name is built from the element's text, so renaming an element renames its clip. The
    // explicit std::string is needed because a string literal and a string_view cannot be joined
    // with +.
    clips.push_back({"shot_" + std::string(element), shotOf(element)});
  }
  clips.push_back({"hit", hit()});
  clips.push_back({"hit_shielded", shieldedHit()});
  clips.push_back({"ko", knockOut()});
  clips.push_back({"respawn", respawn()});
  clips.push_back({"ultimate", ultimate()});
  clips.push_back({"pickup_berry", berry()});
  clips.push_back({"pickup_fury", furyOrb()});
  clips.push_back({"pickup_shield", shieldStar()});
  clips.push_back({"dig", dig()});
  clips.push_back({"evolution", evolution()});
  clips.push_back({"countdown_beep", countdownBeep()});
  clips.push_back({"fight", fight()});
  clips.push_back({"winner", winner()});
  clips.push_back({"draw", draw()});
  clips.push_back({"guardian_wakes", guardianRoar()});
  clips.push_back({"guardian_defeated", guardianDefeated()});
  clips.push_back({"join", join()});
  return clips;
}

}  // namespace sound_clips
