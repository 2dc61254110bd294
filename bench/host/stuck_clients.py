#!/usr/bin/python3
"""Fault figures of the host against clients that never finish a request.

half-open: N connections each begin a request and send one more header byte
  every 3 s, never finishing; meanwhile a new phone tries a WebSocket
  upgrade every second. Reports when the new phone first gets in (seconds
  after the flood began) and what the host logged.
bodies: N connections each send a request header and 960 KiB of a larger
  body (chunked, or announcing 1 000 000 bytes), or 65 535 bytes of a
  65 536-byte body (limit), then stall. Reports the host's resident memory before, while they are
  held, and the answers they got.

Usage: bench/host/stuck_clients.py HOST_BINARY half-open [N] [ULIMIT]
       bench/host/stuck_clients.py HOST_BINARY bodies [N] [chunked|length|limit]
Starts its own host (headless, free loopback ports); for half-open the host
runs under `ulimit -n ULIMIT` (default 1024).
"""
import os
import resource
import socket
import subprocess
import sys
import time


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_host(binary, ulimit=None):
    port, udp = free_port(socket.SOCK_STREAM), free_port(socket.SOCK_DGRAM)
    command = f'exec "{binary}" -headless -port {port} -udp-port {udp}'
    if ulimit:
        command = f"ulimit -n {ulimit}; " + command
    log = open(f"/tmp/stuck_clients_host_{os.getpid()}.log", "w+")
    host = subprocess.Popen(["bash", "-c", command], stderr=log)
    for _ in range(500):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return host, port, log
        except OSError:
            time.sleep(0.01)
    raise SystemExit("host did not start")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def phone_gets_in(port):
    """One WebSocket upgrade; True once the host answers 101."""
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=1)
        s.settimeout(1)
        s.sendall(b"GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
        answer = s.recv(64)
        s.close()
        return answer.startswith(b"HTTP/1.1 101")
    except OSError:
        return False


def half_open(binary, count, ulimit):
    host, port, log = start_host(binary, ulimit)
    began = time.monotonic()
    stuck = []
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
        stuck.append(s)
    opened = time.monotonic() - began
    got_in = None
    next_trickle = time.monotonic() + 3
    while time.monotonic() - began < 90 and got_in is None:
        if time.monotonic() >= next_trickle:
            for s in stuck:
                try:
                    s.send(b"a")
                except OSError:
                    pass
            next_trickle += 3
        if phone_gets_in(port):
            got_in = time.monotonic() - began
        else:
            time.sleep(0.2)
    closed = 0
    for s in stuck:
        s.setblocking(False)
        try:
            closed += s.recv(1) == b""
        except BlockingIOError:
            pass
        except OSError:
            closed += 1
    host.kill()
    host.wait()
    log.seek(0)
    print(f"{count} half-open connections opened in {opened:.2f} s, host under ulimit -n {ulimit}")
    print("new phone got in:", f"after {got_in:.1f} s" if got_in is not None else "never (gave up at 90 s)")
    print(f"{closed} of {count} half-open connections closed by the host by then")
    print("host log:\n" + log.read())


def bodies(binary, count, form):
    host, port, log = start_host(binary)
    time.sleep(0.5)
    before = rss_kib(host.pid)
    held = []
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", port))
        if form == "chunked":
            # 960 KiB in chunks, which the host must read to find the size.
            s.sendall(b"POST /mode HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n")
            try:
                for _ in range(15):
                    s.sendall(b"10000\r\n" + b" " * 0x10000 + b"\r\n")
            except OSError:
                pass
        elif form == "limit":
            # Just inside the 64 KiB limit, one byte short of finished.
            s.sendall(b"POST /mode HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 65536\r\n\r\n" + b" " * 65535)
        else:
            s.sendall(b"POST /mode HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\n")
            try:
                s.sendall(b" " * (15 << 16))
            except OSError:
                pass
        held.append(s)
    time.sleep(2)
    during = rss_kib(host.pid)
    answers = {}
    for s in held:
        s.settimeout(0.5)
        try:
            line = s.recv(64).split(b"\r\n")[0].decode() or "closed"
        except OSError as error:
            line = type(error).__name__
        answers[line] = answers.get(line, 0) + 1
    health = subprocess.run(["curl", "-s", "--max-time", "3", f"http://127.0.0.1:{port}/health"], capture_output=True)
    host.kill()
    host.wait()
    print(f"{count} connections, each an unfinished body ({form})")
    print(f"host RSS before {before} KiB, while held {during} KiB (+{during - before} KiB)")
    print("answers:", answers)
    print("health while held:", health.stdout.decode().strip() or "no answer")


def main():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    binary, what = sys.argv[1], sys.argv[2]
    if what == "half-open":
        half_open(binary, int(sys.argv[3]) if len(sys.argv) > 3 else 1100, int(sys.argv[4]) if len(sys.argv) > 4 else 1024)
    elif what == "bodies":
        bodies(binary, int(sys.argv[3]) if len(sys.argv) > 3 else 100, sys.argv[4] if len(sys.argv) > 4 else "chunked")
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
