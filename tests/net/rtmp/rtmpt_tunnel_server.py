#!/usr/bin/env python3
"""An RTMPT tunnel server of the tests on 127.0.0.1: rtmpt_tunnel_server.py MODEFILE LOGFILE UPSTREAMPORT [CERT KEY]

Prints its port. Each session ("/open/1") gets a TCP connection to 127.0.0.1:UPSTREAMPORT (the suite's
nginx); "/send/<id>/<n>" writes the body to it, "/send", "/idle" and "/close" answer an interval byte and
what the upstream sent meanwhile, so the tunnel carries real RTMP. "/vcs/ident2" answers "127.0.0.1".
Every request is logged as "POST <path> <content-type> <scheme>". With CERT and KEY it speaks HTTPS.
The mode file, read at each "/open/1", names the edge case: "relay", "pipelined=<v>" (the pipelining
header's value), "longid" (32 letters, no line feed), "emptyid", "badid" (a '/' in the id),
"evenbyte" (replies start with 0x00). Standard library only.
"""
import http.server
import select
import socket
import socketserver
import ssl
import sys
import threading

sessions = {}
lock = threading.Lock()
counter = [0]


class Session:
    def __init__(self, upstream, mode):
        self.upstream = upstream
        self.mode = mode
        self.lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, body, headers=()):
        self.send_response(200)
        self.send_header("Content-Type", "application/x-vcs")
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        scheme = "https" if isinstance(self.connection, ssl.SSLSocket) else "http"
        with lock, open(self.server.log_path, "a") as log:
            log.write("POST %s %s %s\n" % (self.path, self.headers.get("Content-Type", "-"), scheme))
        parts = self.path.split("/")
        if self.path == "/vcs/ident2":
            return self.reply(b"127.0.0.1\n")
        if self.path == "/open/1":
            with open(self.server.mode_path) as f:
                mode = f.read().strip() or "relay"
            if mode == "longid":
                return self.reply(b"a" * 32)
            if mode == "emptyid":
                return self.reply(b"\n")
            if mode == "badid":
                return self.reply(b"ab/cd\n")
            with lock:
                counter[0] += 1
                sid = "sess" + chr(ord("a") + counter[0] % 26) + chr(ord("a") + counter[0] // 26 % 26)
                sessions[sid] = Session(socket.create_connection(("127.0.0.1", self.server.upstream)), mode)
            headers = []
            if mode.startswith("pipelined="):
                headers.append(("X-RTMPT-Max-Pipelined-Requests", mode.split("=", 1)[1]))
            return self.reply(sid.encode() + b"\n", headers)
        if len(parts) != 4 or parts[1] not in ("send", "idle", "close"):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with lock:
            s = sessions.get(parts[2])
        if s is None:
            return self.reply(b"\x00")
        interval = b"\x00" if s.mode == "evenbyte" else b"\x03"
        with s.lock:
            if parts[1] == "close":
                s.upstream.close()
                with lock:
                    sessions.pop(parts[2], None)
                return self.reply(interval)
            if parts[1] == "send" and body:
                s.upstream.sendall(body)
            data = b""
            wait = 0.05
            while True:
                ready, _, _ = select.select([s.upstream], [], [], wait)
                if not ready:
                    break
                chunk = s.upstream.recv(65536)
                if not chunk:
                    break
                data += chunk
                wait = 0.005
        self.reply(interval + data)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.mode_path, server.log_path, server.upstream = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if len(sys.argv) > 5:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[4], sys.argv[5])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
