#!/usr/bin/env python3
"""A caller-ID modem on a pseudo-terminal, to try a modem port without a modem.

It prints the device to name in quirofone.ini (device=...), answers AT commands as a modem does
(echo until ATE0, OK, ERROR for what it does not know), and sends a call each time Enter is
pressed: RING, the caller's report, RING. Ctrl+D or Ctrl+C ends it.

Usage: scripts/fake-modem.py [--hex] [--number DIGITS] [--name TEXT] [--link PATH]
  --hex   the report as the whole MDMF message in hex digits (as after AT+VCID=2)
  --link  also reach it through PATH, a symbolic link to its device
"""
import argparse
import os
import pty
import select
import sys
import tty

KNOWN = {"AT", "ATZ", "ATE0", "ATE1", "ATH0", "ATH1", "AT+VCID=0", "AT+VCID=1", "AT+VCID=2"}


def mdmf(number, name, when):
    data = b""
    for code, value in ((0x01, when), (0x02, number), (0x07, name)):
        data += bytes([code, len(value)]) + value.encode("ascii")
    message = bytes([0x80, len(data)]) + data
    return message + bytes([(-sum(message)) & 0xFF])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--hex", action="store_true")
    parser.add_argument("--number", default="11987654321")
    parser.add_argument("--name", default="JOSE DA SILVA")
    parser.add_argument("--link")
    args = parser.parse_args()

    master, slave = pty.openpty()
    tty.setraw(slave)
    device = os.ttyname(slave)
    if args.link:
        if os.path.lexists(args.link):
            os.unlink(args.link)
        os.symlink(device, args.link)
    print(f"device={args.link or device}    (Enter sends a call, Ctrl+D ends)", flush=True)

    echo, line = True, b""
    try:
        while True:
            ready, _, _ = select.select([master, sys.stdin], [], [])
            if sys.stdin in ready:
                if not sys.stdin.readline():
                    break
                if args.hex:
                    report = mdmf(args.number, args.name, "03211405").hex().upper() + "\r\n"
                else:
                    report = (f"DATE = 0321\r\nTIME = 1405\r\nNMBR = {args.number}\r\n"
                              f"NAME = {args.name}\r\n")
                os.write(master, ("\r\nRING\r\n\r\n" + report + "\r\nRING\r\n").encode("ascii"))
                print("sent a call", flush=True)
            if master in ready:
                out = b""
                for byte in os.read(master, 256):
                    c = bytes([byte])
                    out += c if echo else b""
                    if c == b"\r":
                        command = line.decode("ascii", "replace").replace(" ", "").upper()
                        line = b""
                        if command:
                            echo = {"ATE0": False, "ATE1": True}.get(command, echo)
                            out += b"\r\nOK\r\n" if command in KNOWN else b"\r\nERROR\r\n"
                            print(f"answered {command}", flush=True)
                    elif c != b"\n":
                        line += c
                os.write(master, out)
    except KeyboardInterrupt:
        pass
    finally:
        if args.link and os.path.islink(args.link):
            os.unlink(args.link)


if __name__ == "__main__":
    main()
