#!/usr/bin/env python3
"""A scripted HTTP(S) server on 127.0.0.1 for the network tests (standard library only).

Usage: http_test_server.py ROUTES LOG [CERT KEY]

ROUTES is a text file of route blocks:
    ROUTE /path            (the path without the query; "*" matches any path)
    STATUS 200
    HEADER Name: value     (repeatable; "{port}" in the value becomes the server's port)
    CHUNK <hex bytes>      (repeatable: one write each)
    BODYSIZE n             (n bytes of 'x' after the chunks)
    DELAY ms               (before each chunk)
    STALL ms               (after the headers, before any body byte)
    LENGTH n|none          (the Content-Length sent; default: the body's length)
    CLOSEAFTER n           (close the connection after n body bytes)
    AUTH user password     (Basic; a request without them gets 401 with a challenge)
    END
Each request is appended to LOG as "REQUEST method target", "H name: value" lines, "B <hex body>", "END".
The port is printed on the first line of stdout once the server listens.
"""
import base64
import http.server
import os
import ssl
import sys
import threading
import time

LOG_LOCK = threading.Lock()


def read_routes(path):
    routes = {}
    route = None
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if not line:
                continue
            word, _, rest = line.partition(" ")
            if word == "ROUTE":
                route = {"status": 200, "headers": [], "chunks": [], "delay": 0, "stall": 0,
                         "length": "auto", "closeafter": None, "auth": None}
                routes[rest] = route
            elif word == "STATUS":
                route["status"] = int(rest)
            elif word == "HEADER":
                name, _, value = rest.partition(": ")
                route["headers"].append((name, value))
            elif word == "CHUNK":
                route["chunks"].append(bytes.fromhex(rest))
            elif word == "BODYSIZE":
                route["chunks"].append(b"x" * int(rest))
            elif word == "DELAY":
                route["delay"] = int(rest)
            elif word == "STALL":
                route["stall"] = int(rest)
            elif word == "LENGTH":
                route["length"] = rest
            elif word == "CLOSEAFTER":
                route["closeafter"] = int(rest)
            elif word == "AUTH":
                user, _, password = rest.partition(" ")
                route["auth"] = (user, password)
    return routes


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        with LOG_LOCK, open(self.server.log_path, "a", encoding="latin-1") as log:
            log.write("REQUEST %s %s\n" % (self.command, self.path))
            for name, value in self.headers.items():
                log.write("H %s: %s\n" % (name, value))
            log.write("B %s\n" % body.hex())
            log.write("END\n")
        path = self.path.split("?", 1)[0]
        route = self.server.routes.get(path) or self.server.routes.get("*")
        if route is None:
            route = {"status": 404, "headers": [], "chunks": [b"not found"], "delay": 0, "stall": 0,
                     "length": "auto", "closeafter": None, "auth": None}
        if route["auth"]:
            expected = "Basic " + base64.b64encode(
                ("%s:%s" % route["auth"]).encode()).decode()
            if self.headers.get("Authorization") != expected:
                text = b"who are you"
                self.send_response(401)
                self.send_header("WWW-Authenticate", 'Basic realm="tests"')
                self.send_header("Content-Length", str(len(text)))
                self.end_headers()
                self.wfile.write(text)
                return
        payload = b"".join(route["chunks"])
        self.send_response(route["status"])
        for name, value in route["headers"]:
            self.send_header(name, value.replace("{port}", str(self.server.server_address[1])))
        if route["length"] == "auto":
            self.send_header("Content-Length", str(len(payload)))
        elif route["length"] != "none":
            self.send_header("Content-Length", route["length"])
        if route["length"] == "none":
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.flush()
        if route["stall"]:
            time.sleep(route["stall"] / 1000.0)
        if self.command == "HEAD":
            return
        sent = 0
        for chunk in route["chunks"]:
            if route["delay"]:
                time.sleep(route["delay"] / 1000.0)
            if route["closeafter"] is not None and sent + len(chunk) >= route["closeafter"]:
                self.wfile.write(chunk[: route["closeafter"] - sent])
                self.wfile.flush()
                self.close_connection = True
                return
            self.wfile.write(chunk)
            self.wfile.flush()
            sent += len(chunk)

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_OPTIONS = do_PATCH = handle_any


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # clients that hang up early are what many tests do


def exit_with_parent():
    """Ends the server once the test that started it is gone: a test that aborts never stops its server, which
    would otherwise run on and keep the test runner waiting for the end of the output it inherited."""
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    threading.Thread(target=exit_with_parent, daemon=True).start()
    routes = read_routes(sys.argv[1])
    server = Server(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.routes = routes
    server.log_path = sys.argv[2]
    if len(sys.argv) >= 5:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
