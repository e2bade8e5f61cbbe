#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the update tests.

Serves the files of --root. Files in the root change answers:
  _redirects.json  {"/path": "location"}  answers 302 with that location
  _truncate.json   {"/path": bytes}       announces the whole file, sends only that many bytes
  _delay.json      {"/path": seconds}     waits that long before answering
  _trickle.json    {"/path": seconds}     announces the whole file, then sends one byte every
                                          that many seconds
Every request's path is appended to _requests.log in the root as it arrives.
Writes the port it listens on to --port-file once it accepts connections. With
--silent-port-file it also listens on a second port that accepts TCP connections and never sends
a byte (a server that stalls before TLS), appending "connected" to _silent.log per connection.
"""
import argparse
import http.server
import json
import os
import socket
import ssl
import threading
import time


def write_port(path, port):
    with open(path + ".tmp", "w") as f:
        f.write(str(port))
    os.replace(path + ".tmp", path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--silent-port-file")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    log_lock = threading.Lock()

    def table(name):
        try:
            with open(os.path.join(root, name), encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def log(name, line):
        with log_lock, open(os.path.join(root, name), "a", encoding="utf-8") as f:
            f.write(line + "\n")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            log("_requests.log", path)
            delay = table("_delay.json").get(path)
            if delay is not None:
                time.sleep(delay)
            redirects = table("_redirects.json")
            if path in redirects:
                self.send_response(302)
                self.send_header("Location", redirects[path])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            file = os.path.normpath(os.path.join(root, path.lstrip("/")))
            if not file.startswith(root + os.sep) or not os.path.isfile(file):
                self.send_error(404)
                return
            with open(file, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            cut = table("_truncate.json").get(path)
            if cut is not None:
                self.wfile.write(body[:cut])
                self.wfile.flush()
                self.close_connection = True
                return
            pause = table("_trickle.json").get(path)
            if pause is not None:
                self.close_connection = True
                try:
                    for i in range(len(body)):
                        self.wfile.write(body[i:i + 1])
                        self.wfile.flush()
                        time.sleep(pause)
                except OSError:
                    pass  # the client gave up
                return
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)

    if args.silent_port_file:
        silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        silent.bind(("127.0.0.1", 0))
        silent.listen(16)
        held = []

        def accept_and_hold():
            while True:
                connection, _ = silent.accept()
                held.append(connection)  # kept open, never answered
                log("_silent.log", "connected")

        threading.Thread(target=accept_and_hold, daemon=True).start()
        write_port(args.silent_port_file, silent.getsockname()[1])

    write_port(args.port_file, server.server_address[1])
    # A test that dies without stopping the server must not leave it behind.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
