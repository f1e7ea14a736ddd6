#!/usr/bin/env python3
"""The example site's other server: a small HTTP/1.0 server on loopback, at a
port that is not the site's own, so the site browser checks the example's
remote links over the network without leaving the machine.

    remote_server.py [--host 127.0.0.1] [--port 8093] [--port-file FILE] [--pid-file FILE] [--lifetime SECONDS]

It answers "/" and "/fine.html" with a page, "/moved.html" with a permanent
redirection to "/fine.html", and every other path with 404 Not Found. With
--port 0 it takes a free port; --port-file receives the port it listens on,
--pid-file its own process id (the one to signal, whatever started it).
It ends by itself after --lifetime seconds (default: one hour), or on SIGTERM.
"""
import argparse
import http.server
import os
import signal
import sys
import threading

PAGE = b"""<!DOCTYPE html>
<html><head><title>Another server</title></head>
<body><h1>Another server</h1><p>The example site links here to show a remote check.</p></body></html>
"""


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "CorvaneExampleRemote/1.0"

    def do_HEAD(self):
        self.answer(head_only=True)

    def do_GET(self):
        self.answer(head_only=False)

    def answer(self, head_only):
        path = self.path.split("?", 1)[0]
        if path in ("/", "/fine.html"):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(PAGE)))
            self.end_headers()
            if not head_only:
                self.wfile.write(PAGE)
        elif path == "/moved.html":
            host, port = self.server.server_address[:2]
            self.send_response(301)
            self.send_header("Location", "http://%s:%d/fine.html" % (host, port))
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.send_error(404)

    def log_message(self, *args):
        pass  # quiet: the demo's output is the site browser's


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8093)
    parser.add_argument("--port-file")
    parser.add_argument("--pid-file")
    parser.add_argument("--lifetime", type=float, default=3600.0)
    args = parser.parse_args()
    try:
        server = http.server.ThreadingHTTPServer((args.host, args.port), Handler)
    except OSError as error:
        sys.exit("remote_server: cannot listen on %s:%d: %s" % (args.host, args.port, error.strerror))
    server.daemon_threads = True
    # The process id first: whoever waits for the port may then stop us.
    for path, number in ((args.pid_file, os.getpid()), (args.port_file, server.server_address[1])):
        if path:
            # Written aside and renamed, so a reader never sees half a number.
            with open(path + ".partial", "w") as out:
                out.write("%d\n" % number)
            os.replace(path + ".partial", path)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever()
    os._exit(0)  # the lifetime timer may still be waiting


if __name__ == "__main__":
    main()
