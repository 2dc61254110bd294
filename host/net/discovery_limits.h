// Whom discovery answers, and how often: an answer is five times the size of
// the request, so answering anyone would let a forged sender address turn
// the host against a third party. Only senders on the local network are
// answered, at most `answersPerSecond` a second in all and
// `answersPerSecondToOne` to any one sender, so that one device asking
// without pause cannot use up the answers every other phone needs. No Asio
// here, so the rules can be tried directly.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace host {

// True for loopback (127/8), private (10/8, 172.16/12, 192.168/16) and
// link-local (169.254/16) IPv4 addresses, given in host byte order.
bool IsLocalNetworkAddress(uint32_t address);

// At most `answersPerSecond` answers in any one second, however the seconds
// are counted (an answer is allowed when the one that many answers back is
// a second old), and at most `answersPerSecondToOne` of them to one sender.
// A burst of phones asking at once is answered in full up to that number;
// requests beyond it go unanswered, never queued. Only the last second's
// answers are kept, so a flood of forged senders takes no memory.
class AnswerBudget {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int answersPerSecond = 50;
  static constexpr int answersPerSecondToOne = 5;

  // Takes one answer to `sender` from the budget at `now` (never earlier
  // than the last call's); false when there is none.
  bool take(uint32_t sender, Clock::time_point now);

 private:
  struct answer {
    Clock::time_point at;
    uint32_t to = 0;
  };
  // The last answers, oldest at `next_` once all are used.
  std::array<answer, answersPerSecond> answered_{};
  size_t next_ = 0;
  int used_ = 0;
};

}  // namespace host
