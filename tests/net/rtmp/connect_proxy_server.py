#!/usr/bin/env python3
"""An HTTP CONNECT proxy of the tests on 127.0.0.1: connect_proxy_server.py MODEFILE LOGFILE

Prints its port, then serves each client by the mode the file holds when the client comes:
  relay  - answers 200 and relays both ways to the host and port of the request line;
  split  - as relay, with the status line and each header line written apart, a little later each;
  401, 407, 500 - answers that status and closes.
Every request line is logged (repr of the raw bytes up to the blank line) to LOGFILE.
Only loopback targets are relayed. Standard library only.
"""
import socket
import sys
import threading
import time


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data and len(data) < 8192:
        chunk = conn.recv(1)
        if not chunk:
            break
        data += chunk
    return data


def pump(src, dst):
    try:
        while True:
            chunk = src.recv(65536)
            if not chunk:
                break
            dst.sendall(chunk)
    except OSError:
        pass
    for s in (src, dst):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(conn, mode_path, log_path, lock):
    try:
        head = read_head(conn)
        with open(mode_path) as f:
            mode = f.read().strip() or "relay"
        with lock, open(log_path, "a") as log:
            log.write(repr(head) + "\n")
        if mode in ("401", "407", "500"):
            conn.sendall(("HTTP/1.1 %s No\r\nContent-Length: 0\r\n\r\n" % mode).encode())
            conn.close()
            return
        line = head.split(b"\r\n", 1)[0].decode("latin-1").split()
        host, _, port = line[1].rpartition(":")
        host = host.strip("[]")
        if host not in ("127.0.0.1", "localhost", "::1"):
            conn.sendall(b"HTTP/1.1 403 Forbidden\r\n\r\n")
            conn.close()
            return
        upstream = socket.create_connection((host, int(port)))
        reply = [b"HTTP/1.1 200 Connection established\r\n", b"Proxy-Agent: test\r\n", b"X-Padding: " +
                 b"p" * 300 + b"\r\n", b"\r\n"]
        if mode == "split":
            for part in reply:
                for piece in (part[:5], part[5:]):
                    conn.sendall(piece)
                    time.sleep(0.02)
        else:
            conn.sendall(b"".join(reply))
        threading.Thread(target=pump, args=(upstream, conn), daemon=True).start()
        pump(conn, upstream)
    except OSError:
        conn.close()


def main():
    mode_path, log_path = sys.argv[1], sys.argv[2]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print(server.getsockname()[1], flush=True)
    lock = threading.Lock()
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, mode_path, log_path, lock), daemon=True).start()


if __name__ == "__main__":
    main()
