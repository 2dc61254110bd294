// Display program entry point: makes sure it is the only display of this
// desktop session, opens the overlay window over the whole monitor,
// connects to the host and runs the frame loop until the window goes away.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "overlay/frame_loop.h"
#include "overlay/hub_client.h"
#include "overlay/overlay_game.h"
#include "overlay/platform/focus.h"
#include "overlay/platform/instance_lock.h"
#include "overlay/platform/window.h"
#include "overlay/platform/work_area.h"
#include "overlay/sound_player.h"
#include "project_version.h"

int main() {
  using namespace overlay;
#ifdef SIGPIPE
  // A write to a window system or host that has gone must fail as an error
  // the program handles, not end it by a signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  std::fprintf(stderr, "%s display %s starting\n", project::productName, project::versionText);
  const std::string url = hubURL();
  // Another display already runs here: it takes over this launch's host.
  const auto session = ClaimDisplaySession(url);
  if (!session) {
    std::fprintf(stderr, "overlay: another display runs on this desktop and now shows %s\n",
                 url.c_str());
    return 0;
  }

  const ScreenSize size = chooseWindowSize(queryMonitorSize());

  // Before the window exists, so this is the window the user worked in.
  const uintptr_t prevFocus = capturePrevFocus();

  std::string error;
  auto window = OpenOverlayWindow({size, kWindowTitle}, &error);
  if (!window) return 1;

  // Tests hear the game in a file instead of on the speakers.
  const char* soundFile = std::getenv("GLOAMFIN_AUDIO_FILE");
  SoundPlayer sound(soundFile ? soundFile : "");
  OverlayGame game(size.width, size.height);
  game.SetSound(&sound);
  game.SetPrevFocus(prevFocus);
  game.SetDesktopScale(window->uiScale());
  game.startWSClient([&session] { return session->HostURL(); });

  FrameLoopOptions options;
  const char* stats = std::getenv("GLOAMFIN_OVERLAY_STATS");
  options.reportStats = stats && *stats;
  const auto workArea = WatchWorkArea();
  options.workArea = workArea.get();
  const bool ok = RunFrameLoop(*window, game, options);
  // The hub connection and the window system may be wedged; end at once.
  std::_Exit(ok ? 0 : 1);
}
