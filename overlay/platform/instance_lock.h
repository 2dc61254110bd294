// One display per user and desktop session.
//
// Every host start launches a display; without this, each restart would
// add one more window drawing and clicking at once. The first display of a
// session holds a lock; a later one hands the running display its host
// address and ends. The running display then follows the host that was
// started last, even when it listens on another port.
#pragma once

#include <memory>
#include <string>

namespace overlay {

class DisplaySession {
 public:
  virtual ~DisplaySession() = default;
  // The host address of the newest launch in this session: the one given
  // at start until a later launch hands over its own.
  virtual std::string HostURL() const = 0;
};

// Claims the session for a display that was asked to show the host at
// `hostURL`. Null when another display already holds it; that display has
// then been given `hostURL`, and the caller should end. When no lock can be
// taken at all (no private directory), the display runs unguarded.
std::unique_ptr<DisplaySession> ClaimDisplaySession(const std::string& hostURL);

}  // namespace overlay
