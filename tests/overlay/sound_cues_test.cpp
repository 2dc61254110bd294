// Which sounds a run of snapshots asks for: each event and change once, in
// the right clip, panned by where it happened, and nothing from the log a
// display finds on connecting.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "overlay/embedded_files.h"
#include "overlay/sound_cues.h"
#include "overlay/wav_file.h"
#include "types/game_words.h"

namespace overlay {
namespace {

using types::ArenaSnapshot;

// Sets only the fields these tests vary; everything else in the view, its height included, keeps
// the default of types::PlayerView.
types::PlayerView player(std::string id, std::string state, std::string specie, double x) {
  types::PlayerView view;
  view.ID = std::move(id);
  view.State = std::move(state);
  view.Specie = std::move(specie);
  view.X = x;
  return view;
}

// Two players fighting in pvp, a sleeping house and one mound.
ArenaSnapshot fight() {
  ArenaSnapshot snap;
  snap.Mode = "pvp";
  snap.Phase = "fighting";
  snap.House = types::HouseView{1192, 638, true, false};
  snap.Mounds = {{"m1", 1124, 628, "brown", false, false}};
  // Several cases below reach player a as Players[0], so a has to stay first in this list.
  snap.Players = {player("a", "active", "sparkit", 200), player("b", "active", "embercub", 1000)};
  return snap;
}

// The caller picks the id, and it must be above every id already in the log, because Listener
// skips whatever is not past its mark. The height is fixed at 300.
void addEvent(ArenaSnapshot& snap, int64_t id, std::string kind, std::string element, double x,
              int64_t value) {
  snap.RecentEvents.push_back({id, std::move(kind), "", std::move(element), x, 300, value});
}

// A snapshot as the display takes it in: each event past the mark once,
// then the snapshot's changes.
class Listener {
 public:
  // Results come out of HearChanges alone, so cues raised by HearEvent have to be held inside
  // SoundCues until then. That is why the cases below expect event clips ahead of change clips, as
  // in "hit" then "guardian_defeated".
  std::vector<SoundCue> Take(const ArenaSnapshot& snap) {
    for (const types::ArenaEvent& event : snap.RecentEvents) {
      // Relies on ids rising through the log: after id 5, a later entry with id 3 would be
      // dropped.
      if (event.ID <= mark) continue;
      mark = event.ID;
      cues.HearEvent(event, snap);
    }
    return cues.HearChanges(snap);
  }
  // Public so that a test can call Reset on it while the mark below stays where it was.
  SoundCues cues;

 private:
  // Highest event id passed on so far. It starts at 0, so ids in these tests begin at 1.
  int64_t mark = 0;
};

// Keeps the order of the cues and drops their pan, so comparing the result checks order and
// repeats as well as names.
std::vector<std::string> clipsOf(const std::vector<SoundCue>& cues) {
  std::vector<std::string> clips;
  for (const SoundCue& cue : cues) clips.push_back(cue.clip);
  return clips;
}

// An empty clips list means the change must be silent.
struct ChangeCase {
  const char* name;
  std::function<void(ArenaSnapshot&)> before;  // on top of fight()
  std::function<void(ArenaSnapshot&)> after;   // on top of the one before
  std::vector<std::string> clips;
};

// The snapshot before is taken twice (the first only sets the marks), then
// the one after; its cues are compared, then taking it again gives none.
TEST(SoundCues, EachEventAndChangeSoundsOnceInItsClip) {
  auto none = [](ArenaSnapshot&) {};
  const std::vector<ChangeCase> cases = {
      {"hit", none, [](auto& s) { addEvent(s, 1, "damage", "fire", 100, 12); }, {"hit"}},
      {"shielded hit",
       none,
       [](auto& s) { addEvent(s, 1, "damage", "ice", 100, 0); },
       {"hit_shielded"}},
      {"practice hit in the warm-up",
       [](auto& s) { s.Phase = "warm_up"; },
       [](auto& s) { addEvent(s, 1, "damage", "grass", 100, 0); },
       {"hit"}},
      {"knock-out with its hit",
       none,
       [](auto& s) {
         addEvent(s, 1, "damage", "fire", 100, 30);
         addEvent(s, 2, "ko", "fire", 100, 2);
       },
       {"hit", "ko"}},
      {"pickups by what they give",
       none,
       [](auto& s) {
         // Three pickups at one place, differing in element and value, must give three different
         // clips in log order.
         addEvent(s, 1, "pickup", "grass", 100, 30);
         addEvent(s, 2, "pickup", "electric", 100, 45);
         addEvent(s, 3, "pickup", "ice", 100, 3);
       },
       {"pickup_berry", "pickup_fury", "pickup_shield"}},
      {"a player's ultimate, its big shot silent",
       none,
       [](auto& s) {
         addEvent(s, 1, "ultimate", "water", 200, 38);
         // The last field marks this shot as the big one. The shots that do sound, further down,
         // have it false.
         s.Projectiles.push_back({"u1", "a", "water", 200, 300, 1, 0, 30, true});
       },
       {"ultimate"}},
      {"winner", none, [](auto& s) { addEvent(s, 1, "match_end", "fire", 640, 1); }, {"winner"}},
      {"draw", none, [](auto& s) { addEvent(s, 1, "match_end", "normal", 640, 0); }, {"draw"}},
      {"shots by element",
       none,
       [](auto& s) {
         s.Projectiles.push_back({"p1", "a", "fire", 200, 300, 1, 0, 8, false});
         s.Projectiles.push_back({"p2", "b", "ice", 1000, 300, -1, 0, 8, false});
       },
       {"shot_fire", "shot_ice"}},
      {"a shot in flight is not shot again",
       [](auto& s) {
         // p1 is already known from the earlier snapshots, so moving it from 200 to 260 under the
         // same id must not count as a new shot.
         s.Projectiles.push_back({"p1", "a", "fire", 200, 300, 1, 0, 8, false});
       },
       [](auto& s) { s.Projectiles[0].X = 260; },
       {}},
      {"join",
       none,
       [](auto& s) { s.Players.push_back(player("c", "idle", "sparkit", 640)); },
       {"join"}},
      {"respawn",
       [](auto& s) { s.Players[0].State = "respawning"; },
       [](auto& s) { s.Players[0].State = "active"; },
       {"respawn"}},
      {"evolution, its loot silent",
       none,
       [](auto& s) {
         // The same player id changes from sparkit to boltail, which alone must give the cue. The
         // ultimate event that comes with it has value 0 and lies at the mound's x, 1124.
         s.Players[0].Specie = "boltail";
         addEvent(s, 1, "ultimate", "electric", 1124, 0);
       },
       {"evolution"}},
      {"dig", none, [](auto& s) { s.Mounds[0].Digging = true; }, {"dig"}},
      {"a dig in progress is one dig", [](auto& s) { s.Mounds[0].Digging = true; }, none, {}},
      {"the guardian wakes, its shout silent",
       none,
       [](auto& s) {
         s.House->Sleeping = false;
         addEvent(s, 1, "ultimate", "dragon", 1192, 0);
       },
       {"guardian_wakes"}},
      {"the guardian's power move",
       [](auto& s) {
         s.Mode = "boss";
         s.House->Sleeping = false;
         // Boss needs a value before the next line can write through it.
         s.Boss = types::BossView{};
         s.Boss->X = 640, s.Boss->Y = 360, s.Boss->HP = 200;
       },
       [](auto& s) {
         // This event also has value 0, like the silent loot and shout above, yet it must be
         // heard. Here a boss is present and the event lies at its x, 640.
         s.RecentEvents.push_back({1, "ultimate", "", "dragon", 640, 300, 0});
       },
       {"ultimate"}},
      {"the guardian defeated",
       [](auto& s) {
         s.Mode = "boss";
         s.Boss = types::BossView{};
         s.Boss->X = 640, s.Boss->HP = 20;
       },
       [](auto& s) {
         // The boss stays in the snapshot with its HP going from 20 to 0, so the cue must come
         // from that drop and not from the boss disappearing.
         s.Boss->HP = 0;
         addEvent(s, 1, "damage", "fire", 640, 20);
       },
       {"hit", "guardian_defeated"}},
      {"countdown's second beep",
       [](auto& s) {
         s.Phase = "countdown";
         s.CountdownSec = 3;
       },
       [](auto& s) { s.CountdownSec = 2; },
       {"countdown_beep"}},
      {"the countdown starts with a beep",
       [](auto& s) { s.Phase = "warm_up"; },
       [](auto& s) {
         s.Phase = "countdown";
         s.CountdownSec = 3;
       },
       {"countdown_beep"}},
      {"fight",
       [](auto& s) {
         s.Phase = "countdown";
         s.CountdownSec = 1;
       },
       [](auto& s) {
         // The count also goes from 1 to 0 here, and that step must not add a beep to the fight
         // clip.
         s.Phase = "fighting";
         s.CountdownSec = 0;
       },
       {"fight"}},
      {"a wall bump sounds as its hit alone",
       none,
       [](auto& s) {
         addEvent(s, 1, "wall_hit", "fire", 100, 8);
         addEvent(s, 2, "damage", "fire", 100, 8);
       },
       {"hit"}},
  };
  for (const ChangeCase& change : cases) {
    SCOPED_TRACE(change.name);
    ArenaSnapshot before = fight();
    change.before(before);
    // Copied once the before step has run, so the two snapshots differ only by what the after step
    // does.
    ArenaSnapshot after = before;
    change.after(after);
    Listener cues;
    cues.Take(before);
    // Shows that a lasting state, such as a mound being dug or a player respawning, gives no cue
    // while it merely continues.
    EXPECT_TRUE(cues.Take(before).empty());
    EXPECT_EQ(clipsOf(cues.Take(after)), change.clips);
    // Listener passes on no events this time, so a cue here would mean HearChanges had kept an old
    // one or failed to store the new state.
    EXPECT_TRUE(cues.Take(after).empty());
  }
}

TEST(SoundCues, TheLogFoundOnConnectingIsNotPlayed) {
  ArenaSnapshot busy = fight();
  // With the mark at 0, all 40 events do reach HearEvent. The silence expected below therefore has
  // to come from SoundCues, not from Listener.
  for (int64_t id = 1; id <= 40; ++id) addEvent(busy, id, "damage", "fire", 100, 5);
  busy.Projectiles.push_back({"p1", "a", "fire", 200, 300, 1, 0, 8, false});
  Listener cues;
  EXPECT_TRUE(cues.Take(busy).empty());

  // After a lost link the next snapshot only sets the marks again.
  cues.cues.Reset();
  // Id 41 is past the mark, which Reset did not touch, so this event is passed on and must still
  // be silent, as must the new shot p2.
  addEvent(busy, 41, "damage", "fire", 100, 5);
  busy.Projectiles.push_back({"p2", "b", "water", 900, 300, 1, 0, 8, false});
  EXPECT_TRUE(cues.Take(busy).empty());
  addEvent(busy, 42, "ko", "fire", 100, 2);
  // Only the knock-out may sound: event 41 and shot p2 must not turn up late.
  EXPECT_EQ(clipsOf(cues.Take(busy)), std::vector<std::string>{"ko"});
}

TEST(SoundCues, SoundsArePannedByArenaX) {
  EXPECT_FLOAT_EQ(panForArenaX(0), -0.8f);
  EXPECT_FLOAT_EQ(panForArenaX(640), 0);
  EXPECT_FLOAT_EQ(panForArenaX(1280), 0.8f);
  // Positions outside the arena are held to the pan of the nearest edge.
  EXPECT_FLOAT_EQ(panForArenaX(-5000), -0.8f);
  // A position that is not a number must give the centre, since a NaN pan would fail this
  // comparison.
  EXPECT_FLOAT_EQ(panForArenaX(std::nan("")), 0);

  ArenaSnapshot snap = fight();
  Listener cues;
  // Sets the marks; without it the hit below would fall in the first snapshot and be silent.
  cues.Take(snap);
  addEvent(snap, 1, "damage", "fire", 1280, 5);
  const std::vector<SoundCue> heard = cues.Take(snap);
  // Stops the test here on a wrong count, so heard[0] is never read from an empty list.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_FLOAT_EQ(heard[0].pan, 0.8f);
}

// Every clip a cue can name is carried, as a mono 16-bit WAV: a clip
// renamed on one side only would otherwise just be silent.
TEST(SoundCues, EveryClipACueNamesIsCarried) {
  // Kept by hand: a new clip needs its name here as well as its file, or the count at the end
  // fails.
  std::set<std::string> names = {"hit",
                                 "hit_shielded",
                                 "ko",
                                 "respawn",
                                 "ultimate",
                                 "pickup_berry",
                                 "pickup_fury",
                                 "pickup_shield",
                                 "dig",
                                 "evolution",
                                 "countdown_beep",
                                 "fight",
                                 "winner",
                                 "draw",
                                 "guardian_wakes",
                                 "guardian_defeated",
                                 "join"};
  // Built from the game's own element list, so adding an element there makes this test demand a
  // shot clip for it.
  for (std::string_view element : types::elementNames) names.insert("shot_" + std::string(element));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto bytes = embeddedSounds().read("assets/sounds/" + name + ".wav");
    // Ends the whole test at the first clip not found, because the next step dereferences the
    // bytes.
    ASSERT_TRUE(bytes.has_value());
    const auto pcm = readPcmWav(*bytes);
    ASSERT_TRUE(pcm.has_value());
    EXPECT_EQ(pcm->channels, 1);
    // Catches a file that parses as a WAV but holds little or no sound.
    EXPECT_GT(pcm->samples.size(), 1000u);
  }
  // Each name was found above and the set has no repeats, so equal counts mean that no file is
  // carried without being listed here.
  EXPECT_EQ(embeddedSounds().files().size(), names.size());
}

}  // namespace
}  // namespace overlay
