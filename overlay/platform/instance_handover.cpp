#include "overlay/platform/instance_handover.h"

#include <utility>

namespace overlay {

handoverSession::handoverSession(std::function<void()> release, std::filesystem::path addressPath,
                                 std::string url)
    : release_(std::move(release)),
      addressPath_(std::move(addressPath)),
      lastURL_(std::move(url)) {}

handoverSession::~handoverSession() {
  if (release_) release_();
}

std::string handoverSession::HostURL() const {
  std::lock_guard lock(mu_);
  std::string handed;
  // An empty or overlong handover is not an address: the last one stays.
  if (!addressPath_.empty() && readHandoverFile(addressPath_, handed) && !handed.empty() &&
      handed.size() <= kLongestAddress) {
    lastURL_ = std::move(handed);
  }
  return lastURL_;
}

}  // namespace overlay
