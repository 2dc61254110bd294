// The HTTP request bodies: each decoder on its own, and each POST endpoint
// that reads a body, through the host's router and handlers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/http_router.h"
#include "host/hub_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  fuzzing::checkRoundTrip(types::DecodeModeRequest(body), &types::DecodeModeRequest);
  fuzzing::checkRoundTrip(types::DecodeHouseMoveRequest(body), &types::DecodeHouseMoveRequest);
  fuzzing::checkRoundTrip(types::DecodeMoundMoveRequest(body), &types::DecodeMoundMoveRequest);

  // A fresh hub for each input, so a finding replays from its input.
  host::HubServer hub("fuzz", 0);
  const host::HttpRouter router = host::newMux(hub);
  for (std::string_view path : {"/mode", "/house/move", "/mound/move"}) {
    const host::HttpAnswer answer = router.answer(host::HttpRequest{"POST", path, body});
    fuzzing::check(answer.status == 200 || answer.status == 400, "a body is answered 200 or 400");
  }
  const std::string stats = router.answer(host::HttpRequest{"GET", "/stats", ""}).body;
  fuzzing::check(types::DecodeArenaSnapshot(stats).has_value(), "the arena's state still reads");
  return 0;
}
