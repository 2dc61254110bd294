/*
 * Mask tests on the address and a ring of past answers decide who is answered; nothing here locks,
 * so calls to take must not overlap.
 */
#include "host/net/discovery_limits.h"

#include <algorithm>

namespace host {

namespace {

bool inBlock(uint32_t address, uint32_t block, int prefixBits) {
  // Shifting 32 bits by 32 is undefined, hence the case for 0; a prefix of 12 gives 0xFFF00000.
  uint32_t mask = prefixBits == 0 ? 0 : ~uint32_t{0} << (32 - prefixBits);
  return (address & mask) == block;
}

}  // namespace

bool IsLocalNetworkAddress(uint32_t address) {
  return inBlock(address, 0x7F000000, 8) ||   // 127.0.0.0/8
         inBlock(address, 0x0A000000, 8) ||   // 10.0.0.0/8
         inBlock(address, 0xAC100000, 12) ||  // 172.16.0.0/12
         inBlock(address, 0xC0A80000, 16) ||  // 192.168.0.0/16
         inBlock(address, 0xA9FE0000, 16);    // 169.254.0.0/16
}

bool AnswerBudget::take(uint32_t sender, Clock::time_point now) {
  constexpr auto window = std::chrono::seconds(1);
  // Once the ring is full, next_ is the oldest of 50 answers; if that is 0.9 s old, a 51st would
  // break the limit.
  if (used_ == answersPerSecond && now - answered_[next_].at < window) return false;
  const auto toSender = std::count_if(
      answered_.begin(), answered_.begin() + used_,
      [&](const answer& past) { return past.to == sender && now - past.at < window; });
  if (toSender >= answersPerSecondToOne) return false;
  answered_[next_] = {now, sender};
  next_ = (next_ + 1) % answered_.size();
  used_ = std::min(used_ + 1, answersPerSecond);
  return true;
}

}  // namespace host
