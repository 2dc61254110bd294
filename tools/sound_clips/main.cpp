// Writes the game's sound clips, one WAV file each:
//   sound_clips <folder> <name>...
// Each name must be a clip the generator makes, and every clip it makes
// must be named, so the build's list and the recipes cannot drift apart.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "clips.h"
#include "wav_writer.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sound_clips <folder> <name>...\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::set<std::string> wanted(argv + 2, argv + argc);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  int status = 0;
  for (const sound_clips::Clip& clip : sound_clips::MakeAllClips()) {
    if (wanted.erase(clip.name) == 0) {
      std::fprintf(stderr, "sound_clips: %s is made but not listed\n", clip.name.c_str());
      status = 1;
      continue;
    }
    const std::string path = (folder / (clip.name + ".wav")).string();
    if (!sound_clips::WriteWav(path, clip.samples)) {
      std::fprintf(stderr, "sound_clips: cannot write %s\n", path.c_str());
      status = 1;
    }
  }
  for (const std::string& name : wanted) {
    std::fprintf(stderr, "sound_clips: no recipe for %s\n", name.c_str());
    status = 1;
  }
  return status;
}
