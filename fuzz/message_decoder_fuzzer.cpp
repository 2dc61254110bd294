// The WebSocket message decoders: a controller's or display's message as the
// host reads it, and a snapshot as the display reads it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto message = types::DecodeClientMessage(text, &error);
  fuzzing::check(message.has_value() || !error.empty(), "a refused message says why");
  fuzzing::checkRoundTrip(message, &types::DecodeClientMessage);
  fuzzing::checkRoundTrip(types::DecodeArenaSnapshot(text), &types::DecodeArenaSnapshot);
  return 0;
}
