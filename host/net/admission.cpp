/*
 * Handles two hard cases of accepting: running out of descriptors, where a reserved one is given
 * up to turn a waiting connection away, and a peer at its cap, where an older connection makes way
 * or the new one gets no slot.
 */
#include "host/net/admission.h"

#include "host/logger.h"

namespace host {

bool OutOfDescriptors(const beast::error_code& ec) {
  return ec == net::error::no_descriptors || ec == beast::errc::too_many_files_open_in_system ||
         ec == net::error::no_buffer_space || ec == net::error::no_memory;
}

bool ShedWaitingConnection(tcp::acceptor& acceptor, SpareDescriptor& spare) {
  // Frees a descriptor for the accept below; the accepted socket is closed before take() so that
  // its descriptor is free again.
  spare.release();
  beast::error_code ec;
  // Never blocks: with nobody waiting the accept fails at once.
  acceptor.non_blocking(true, ec);
  tcp::socket waiting = acceptor.accept(ec);
  const bool shed = !ec;
  if (shed) waiting.close(ec);
  spare.take();
  return shed;
}

std::shared_ptr<PeerConnections::Slot> AdmitConnection(PeerConnections& peers,
                                                       const tcp::socket& socket,
                                                       PeerConnections::Closer close) {
  beast::error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  // A peer already gone: its session ends at its first read.
  const std::string address = ec ? std::string() : peer.address().to_string();
  PeerConnections::Admission admission = peers.admit(address, std::move(close));
  if (admission.evicted) admission.evicted();
  if (admission.logLine) {
    // A log line that fails must not cost the connection its slot.
    try {
      LogLine(*admission.logLine);
    } catch (...) {
    }
  }
  return std::move(admission.slot);
}

}  // namespace host
