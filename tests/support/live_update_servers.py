#!/usr/bin/env python3
"""Loopback servers for the live update's tests, started and killed by the test.

  certs DIR                    make a test CA (ca.pem) and a server certificate for 127.0.0.1
  https DIR ROOT [USER PASS]   serve ROOT over HTTPS with DIR's certificate; with USER and PASS
                               every request needs them (Basic). /drop/NAME sends half of NAME
                               and closes; /slow/NAME sends one byte and then waits.
  proxy LOG USER PASS          an HTTP proxy that only tunnels (CONNECT) to loopback, after
                               Proxy-Authorization Basic USER:PASS; each tunnel is a line in LOG.

A server prints "PORT <n>" once it listens on 127.0.0.1 and ends by itself after two minutes.
"""
import base64
import http.server
import os
import select
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time

LIFETIME_SECONDS = 120
SLOW_WAIT_SECONDS = 20


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certs(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("openssl", "req", "-x509", *curve, "-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "2",
        "-subj", "/CN=Quillsend Live Update Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    run("openssl", "req", *curve, "-keyout", p("server.key"), "-out", p("server.csr"), "-subj", "/CN=127.0.0.1")
    with open(p("server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n")
    run("openssl", "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
        "-CAcreateserial", "-out", p("server.pem"), "-days", "2", "-extfile", p("server.ext"))


def basic(user, password):
    return "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()


def announce(port):
    print(f"PORT {port}", flush=True)


def end_later():
    threading.Timer(LIFETIME_SECONDS, lambda: os._exit(0)).start()


def serve_https(cert_dir, root, user=None, password=None):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            if user is not None and self.headers.get("Authorization") != basic(user, password):
                self.send_response(401)
                self.send_header("WWW-Authenticate", 'Basic realm="updates"')
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            mode, name = "", self.path.lstrip("/")
            if name.startswith("drop/") or name.startswith("slow/"):
                mode, name = name.split("/", 1)
            path = os.path.join(root, os.path.basename(name))
            if not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if mode == "drop":
                self.wfile.write(data[: len(data) // 2])
                self.wfile.flush()
                self.connection.shutdown(socket.SHUT_RDWR)
            elif mode == "slow":
                self.wfile.write(data[:1])
                self.wfile.flush()
                time.sleep(SLOW_WAIT_SECONDS)
            else:
                self.wfile.write(data)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(cert_dir, "server.pem"), os.path.join(cert_dir, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    announce(server.server_address[1])
    server.serve_forever()


def serve_proxy(log, user, password):
    lock = threading.Lock()

    def note(line):
        with lock, open(log, "a") as f:
            f.write(line + "\n")

    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            client = self.request
            client.settimeout(30)
            pending = b""
            while True:
                while b"\r\n\r\n" not in pending:
                    chunk = client.recv(4096)
                    if not chunk:
                        return
                    pending += chunk
                head, pending = pending.split(b"\r\n\r\n", 1)
                lines = head.decode("latin-1").split("\r\n")
                method, target = lines[0].split(" ")[:2]
                headers = {k.strip().lower(): v.strip() for k, v in (l.split(":", 1) for l in lines[1:] if ":" in l)}
                if method != "CONNECT":
                    client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                    return
                if headers.get("proxy-authorization") != basic(user, password):
                    note("REFUSED " + target)
                    client.sendall(b'HTTP/1.1 407 Proxy Authentication Required\r\n'
                                   b'Proxy-Authenticate: Basic realm="proxy"\r\nContent-Length: 0\r\n\r\n')
                    continue
                host, port = target.rsplit(":", 1)
                if host not in ("127.0.0.1", "localhost"):
                    client.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
                    return
                upstream = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
                note("CONNECT " + target)
                client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                if pending:
                    upstream.sendall(pending)
                relay(client, upstream)
                return

    def relay(a, b):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            ready, _, _ = select.select([a, b], [], [], 1)
            for s in ready:
                data = s.recv(65536)
                if not data:
                    b.close()
                    return
                (b if s is a else a).sendall(data)
        b.close()

    class Server(socketserver.ThreadingTCPServer):
        daemon_threads = True
        allow_reuse_address = True

    server = Server(("127.0.0.1", 0), Handler)
    announce(server.server_address[1])
    server.serve_forever()


def main(argv):
    command = argv[1]
    if command == "certs":
        make_certs(argv[2])
        return
    end_later()
    if command == "https":
        serve_https(argv[2], argv[3], *argv[4:6])
    elif command == "proxy":
        serve_proxy(argv[2], argv[3], argv[4])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
