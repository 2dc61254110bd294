// What both ports do with each new connection and with an accept that
// fails for want of descriptors.
#pragma once

#include <memory>

#include "host/net/net.h"
#include "host/net/peer_connections.h"
#include "host/platform/open_file_limit.h"

namespace host {

// True for the errors of a process or system out of descriptors or buffers.
bool OutOfDescriptors(const beast::error_code& ec);

// With descriptors out: lets the spare go, accepts one waiting connection
// and closes it at once, then takes the spare again. True when one was.
bool ShedWaitingConnection(tcp::acceptor& acceptor, SpareDescriptor& spare);

// Counts `socket`'s connection against its peer's cap (see PeerConnections),
// closing the peer's oldest waiting connection if it must make way, and
// logging that the cap acted (at most once a minute). Empty when the new
// connection itself is refused; the caller then drops it.
std::shared_ptr<PeerConnections::Slot> AdmitConnection(PeerConnections& peers,
                                                       const tcp::socket& socket,
                                                       PeerConnections::Closer close);

}  // namespace host
