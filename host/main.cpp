// Host entry point: parses the command line, wires the server and runs it.
#include "engine/arena_engine.h"

int main() {
  engine::ArenaEngine arena("");
  return 0;
}
