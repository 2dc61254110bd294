#!/usr/bin/env python3
"""Holds COUNT free TCP ports until its standard input ends, and prints
them on one line.

Each port is bound on every address with SO_REUSEADDR and never listens:
the system gives it to no other program meanwhile (a port picked and let go
could be given to a parallel test before the host listens on it), yet a host
that also sets SO_REUSEADDR can listen on it, and again after a restart.

Usage: hold_ports.py COUNT
"""
import socket
import sys

held = []
for _ in range(int(sys.argv[1])):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("0.0.0.0", 0))
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held), flush=True)
sys.stdin.read()
