#!/usr/bin/env python3
"""A scripted RTMP server on 127.0.0.1 for the connection tests (standard library only, written apart
from the engine: its own handshake, chunking and AMF0).

Usage: scripted_rtmp_server.py DIR

The port is printed on the first line of stdout once the server listens. Every accepted connection N
(from 1, in the order they are accepted) runs the script DIR/script.N (none: HOLD alone) and logs to
DIR/log.N.
Script lines, run in order:
    EXPECT <name>          wait for a command (type 20, or 17 after its 0 byte) whose first value is the
                           name; its transaction id becomes "$T" for later lines
    EXPECTTYPE <type>      wait for a message of that type
    SEND <type> <stream> <timestamp> <hex payload>
    SENDAMF <type> <stream> <json list>     the values in AMF0 ("$T" is the last transaction id); type
                           17 gets its leading 0 byte
    WAITFILE <name>        wait until DIR/<name> exists
    PAUSE <ms>
    CLOSE                  close the connection at once
    HOLD                   read and log until the client closes (also what follows the last line)
Waits give up after 10 s ("TIMEOUT" in the log) and close the connection. Log lines: "CONNECTED",
"MSG <type> <stream> <timestamp> <hex payload>" for every message received after the handshake, "END"
when the script's lines ran out, "EOF" when the client closed, "TIMEOUT". The server sends chunks of 128
bytes and reads the chunk size the client sets.
"""
import json
import os
import socket
import struct
import sys
import threading
import time

WAIT_S = 10.0


class Closed(Exception):
    pass


def amf0(value, txn):
    if value == "$T":
        value = float(txn)
    if value is None:
        return b"\x05"
    if isinstance(value, bool):
        return b"\x01" + (b"\x01" if value else b"\x00")
    if isinstance(value, (int, float)):
        return b"\x00" + struct.pack(">d", float(value))
    if isinstance(value, str):
        raw = value.encode("utf-8")
        return b"\x02" + struct.pack(">H", len(raw)) + raw
    if isinstance(value, list):
        return b"\x0a" + struct.pack(">I", len(value)) + b"".join(amf0(v, txn) for v in value)
    if isinstance(value, dict):
        out = b"\x03"
        for k, v in value.items():
            raw = k.encode("utf-8")
            out += struct.pack(">H", len(raw)) + raw + amf0(v, txn)
        return out + b"\x00\x00\x09"
    raise ValueError("no AMF0 form for %r" % (value,))


def read_string(data, at):
    (n,) = struct.unpack_from(">H", data, at)
    return data[at + 2:at + 2 + n].decode("utf-8", "replace"), at + 2 + n


def first_values(payload, mtype):
    """The command's name and transaction id, or (None, None)."""
    at = 1 if mtype == 17 else 0
    try:
        if payload[at] != 0x02:
            return None, None
        name, at = read_string(payload, at + 1)
        if payload[at] != 0x00:
            return name, None
        (txn,) = struct.unpack_from(">d", payload, at + 1)
        return name, txn
    except (IndexError, struct.error):
        return None, None


class Connection:
    def __init__(self, sock, directory, number):
        self.sock = sock
        self.sock.settimeout(WAIT_S)
        self.log = open(os.path.join(directory, "log.%d" % number), "w", encoding="utf-8")
        self.directory = directory
        self.buffer = b""
        self.in_chunk = 128
        self.chunks = {}  # chunk stream id -> header fields and the partial payload
        self.txn = 0

    def note(self, line):
        self.log.write(line + "\n")
        self.log.flush()

    def read(self, n):
        while len(self.buffer) < n:
            try:
                more = self.sock.recv(65536)
            except socket.timeout:
                self.note("TIMEOUT")
                raise Closed()
            except OSError:
                more = b""
            if not more:
                self.note("EOF")
                raise Closed()
            self.buffer += more
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def handshake(self):
        c0c1 = self.read(1537)
        s1 = struct.pack(">II", 0, 0) + bytes((i * 13) & 0xFF for i in range(1528))
        self.sock.sendall(b"\x03" + s1 + c0c1[1:])
        self.read(1536)
        self.note("CONNECTED")

    def next_message(self):
        while True:
            first = self.read(1)[0]
            fmt, csid = first >> 6, first & 0x3F
            if csid == 0:
                csid = 64 + self.read(1)[0]
            elif csid == 1:
                b = self.read(2)
                csid = 64 + b[0] + b[1] * 256
            state = self.chunks.setdefault(csid, {"ts": 0, "delta": 0, "length": 0, "type": 0,
                                                  "stream": 0, "payload": b"", "ext": False})
            if fmt <= 2:
                stamp = int.from_bytes(self.read(3), "big")
                if fmt <= 1:
                    state["length"] = int.from_bytes(self.read(3), "big")
                    state["type"] = self.read(1)[0]
                if fmt == 0:
                    state["stream"] = struct.unpack("<I", self.read(4))[0]
                state["ext"] = stamp == 0xFFFFFF
                if state["ext"]:
                    stamp = struct.unpack(">I", self.read(4))[0]
                if not state["payload"]:
                    if fmt == 0:
                        state["ts"] = stamp
                    else:
                        state["delta"] = stamp
                        state["ts"] += stamp
            else:
                if state["ext"]:
                    self.read(4)
                if not state["payload"]:
                    state["ts"] += state["delta"]
            want = min(self.in_chunk, state["length"] - len(state["payload"]))
            state["payload"] += self.read(want)
            if len(state["payload"]) < state["length"]:
                continue
            payload, state["payload"] = state["payload"], b""
            mtype = state["type"]
            self.note("MSG %d %d %d %s" % (mtype, state["stream"], state["ts"], payload.hex()))
            if mtype == 1 and len(payload) >= 4:
                self.in_chunk = max(1, struct.unpack(">I", payload[:4])[0] & 0x7FFFFFFF)
            return mtype, payload

    def send(self, mtype, stream, stamp, payload):
        csid = {1: 2, 2: 2, 3: 2, 4: 2, 5: 2, 6: 2, 8: 4, 9: 6, 18: 5, 15: 5}.get(mtype, 3)
        head = bytes([csid]) + min(stamp, 0xFFFFFF).to_bytes(3, "big") + len(payload).to_bytes(3, "big")
        head += bytes([mtype]) + struct.pack("<I", stream)
        ext = struct.pack(">I", stamp) if stamp >= 0xFFFFFF else b""
        out = head + ext + payload[:128]
        for at in range(128, len(payload), 128):
            out += bytes([0xC0 | csid]) + ext + payload[at:at + 128]
        self.sock.sendall(out)

    def expect(self, test):
        while True:
            mtype, payload = self.next_message()
            if test(mtype, payload):
                return

    def run(self, lines):
        self.handshake()
        for line in lines:
            word, _, rest = line.partition(" ")
            if word == "EXPECT":
                def is_command(mtype, payload, name=rest):
                    if mtype not in (17, 20):
                        return False
                    got, txn = first_values(payload, mtype)
                    if got != name:
                        return False
                    self.txn = txn or 0
                    return True
                self.expect(is_command)
            elif word == "EXPECTTYPE":
                self.expect(lambda mtype, payload, want=int(rest): mtype == want)
            elif word == "SEND":
                mtype, stream, stamp, data = (rest.split(" ") + [""])[:4]
                self.send(int(mtype), int(stream), int(stamp), bytes.fromhex(data))
            elif word == "SENDAMF":
                mtype, stream, values = rest.split(" ", 2)
                payload = b"".join(amf0(v, self.txn) for v in json.loads(values))
                if int(mtype) == 17:
                    payload = b"\x00" + payload
                self.send(int(mtype), int(stream), 0, payload)
            elif word == "WAITFILE":
                path = os.path.join(self.directory, rest)
                until = time.monotonic() + WAIT_S
                while not os.path.exists(path):
                    if time.monotonic() > until:
                        self.note("TIMEOUT")
                        raise Closed()
                    time.sleep(0.005)
            elif word == "PAUSE":
                time.sleep(int(rest) / 1000.0)
            elif word == "CLOSE":
                raise Closed()
            elif word == "HOLD":
                break
        self.note("END")
        self.sock.settimeout(None)
        while True:
            self.next_message()


def serve(sock, directory, number):
    conn = Connection(sock, directory, number)
    lines = []
    script = os.path.join(directory, "script.%d" % number)
    if os.path.exists(script):
        with open(script, encoding="utf-8") as f:
            lines = [l.rstrip("\n") for l in f if l.strip()]
        os.remove(script)
    try:
        conn.run(lines)
    except (Closed, OSError, ValueError):
        pass
    finally:
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        sock.close()
        conn.note("CLOSED")
        conn.log.close()


def main():
    directory = sys.argv[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    number = 0
    while True:
        sock, _ = listener.accept()
        number += 1
        threading.Thread(target=serve, args=(sock, directory, number), daemon=True).start()


if __name__ == "__main__":
    main()
