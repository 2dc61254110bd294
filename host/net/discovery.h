// UDP discovery: how controllers on the local network find the host.
//
// One IPv4 socket, bound to all addresses at the discovery port with
// broadcast permission, does both jobs:
//  - every 1.5 s (the first 1.5 s after start) a beacon goes to the
//    broadcast address 255.255.255.255 at the discovery port;
//  - a datagram of exactly the 22 bytes "GLOAMFIN_KIDS_DISCOVER" is
//    answered with the same beacon, sent to the asker's address and port,
//    if the asker is on the local network and the answer budget allows
//    (see discovery_limits.h).
// Anything else (the host's own beacons among them) is ignored.
//
// Beacon datagram: the compact JSON of types::DiscoveryBeacon, no line feed:
//   {"type":"GLOAMFIN_KIDS_HOST","hostType":"desktop_arena","hostName":"Den",
//    "wsPort":47851,"players":2,"phase":"countdown"}
//
// The environment variable GLOAMFIN_BEACON_TARGET ("a.b.c.d" or
// "a.b.c.d:port") sends the periodic beacon elsewhere; tests point it at
// the loopback broadcast address 127.255.255.255.
#pragma once

namespace host {

class HubServer;
class IoRuntime;
class StopSignal;

// Opens the socket and starts both jobs on `runtime`; returns at once with
// the port bound (the system's pick when `port` is 0; the beacon goes to
// that port too). A socket that cannot be opened or bound logs one warning
// and returns 0, and the host goes on without discovery. Both jobs end when
// `stop` is raised.
int startUDPDiscovery(HubServer& hub, IoRuntime& runtime, int port, StopSignal& stop);

}  // namespace host
