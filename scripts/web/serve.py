#!/usr/bin/env python3
"""Serves the browser build (build-web/) with the headers cross-origin isolation needs.

    serve.py [--dir DIR] [--port PORT] [--bind ADDRESS] [--no-isolation] [--services URL]

--no-isolation leaves the two headers out, as a plain static host would (the page then
plays with its single-threaded build). Paths with a part starting with a dot (the build's
caches) are not served. A file the build also wrote compressed (FILE.br, FILE.gz) goes out
as it is, with its Content-Encoding, to a browser that takes it.

Requests under /services/ go on to askew-services at --services (default
http://127.0.0.1:8787), so the page reaches its online services on its own origin: the
service needs no cross-origin rules and can stay on loopback while a phone on the network
plays.
"""
import argparse
import email.utils
import functools
import http.client
import http.server
import os
import sys
import urllib.parse

# What the page's online client sends and what the service answers with; nothing else
# (cookies, hop-by-hop headers) is passed on.
REQUEST_HEADERS = ("Content-Type", "Authorization", "Accept")
ANSWER_HEADERS = ("Content-Type", "Retry-After")
BODY_LIMIT = 1 << 20
# Compressed twins the build writes beside a file, best first.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted_encodings(header):
    """The codings an Accept-Encoding header takes (those with q=0 left out)."""
    taken = set()
    for item in (header or "").split(","):
        name, _, params = item.strip().partition(";")
        q = params.strip()
        if q.startswith("q="):
            try:
                if float(q[2:]) <= 0:
                    continue
            except ValueError:
                continue
        if name.strip():
            taken.add(name.strip().lower())
    return taken


class Handler(http.server.SimpleHTTPRequestHandler):
    # Keep-alive: a page's files come over a few connections, not one each.
    protocol_version = "HTTP/1.1"
    isolation = True
    services = urllib.parse.urlsplit("http://127.0.0.1:8787")
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".webmanifest": "application/manifest+json",
        ".data": "application/octet-stream",
    }

    def do_GET(self):
        if not self.proxy():
            super().do_GET()

    def do_HEAD(self):
        if not self.proxy():
            super().do_HEAD()

    def do_POST(self):
        if not self.proxy():
            self.send_error(405)

    def proxy(self):
        """Passes a /services/ request on to askew-services; False for any other path."""
        prefix = "/services/"
        if not self.path.startswith(prefix):
            return False
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            length = -1
        if length < 0 or length > BODY_LIMIT:
            self.send_error(413)
            return True
        body = self.rfile.read(length) if length else None
        headers = {k: self.headers[k] for k in REQUEST_HEADERS if k in self.headers}
        target = self.services
        try:
            upstream = http.client.HTTPConnection(target.hostname, target.port or 80, timeout=30)
            upstream.request(self.command, target.path.rstrip("/") + "/" + self.path[len(prefix):],
                             body=body, headers=headers)
            answer = upstream.getresponse()
            data = answer.read(BODY_LIMIT + 1)
            upstream.close()
        except (OSError, http.client.HTTPException) as e:
            self.log_message("services: %s", e)
            self.send_error(502, "askew-services cannot be reached")
            return True
        if len(data) > BODY_LIMIT:
            self.send_error(502, "askew-services answered too much")
            return True
        self.send_response(answer.status)
        for k in ANSWER_HEADERS:
            if answer.getheader(k):
                self.send_header(k, answer.getheader(k))
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)
        return True

    def send_head(self):
        parts = self.path.split("?", 1)[0].split("#", 1)[0].split("/")
        if any(p.startswith(".") for p in parts if p):
            self.send_error(404)
            return None
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?", 1)[0].endswith("/"):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            return super().send_head()  # a folder's redirect, a listing, a 404
        return self.send_file(path)

    def send_file(self, path):
        """Sends the file at `path`, or its compressed twin where the browser takes it, with
        an ETag of that variant; 304 when the browser has it already."""
        taken = accepted_encodings(self.headers.get("Accept-Encoding"))
        encoding, sent = None, path
        for name, suffix in ENCODINGS:
            if name in taken and os.path.isfile(path + suffix):
                encoding, sent = name, path + suffix
                break
        try:
            f = open(sent, "rb")
        except OSError:
            self.send_error(404)
            return None
        stat = os.fstat(f.fileno())
        tag = f'"{stat.st_mtime_ns:x}-{stat.st_size:x}{"-" + encoding if encoding else ""}"'
        asked = self.headers.get("If-None-Match")
        since = self.headers.get("If-Modified-Since")
        fresh = asked is not None and tag in (t.strip() for t in asked.split(","))
        if asked is None and since:
            try:
                fresh = int(stat.st_mtime) <= email.utils.parsedate_to_datetime(since).timestamp()
            except (TypeError, ValueError, OverflowError):
                fresh = False
        self.send_response(304 if fresh else 200)
        self.send_header("ETag", tag)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Last-Modified", self.date_time_string(stat.st_mtime))
        if fresh:
            f.close()
            self.end_headers()
            return None
        self.send_header("Content-Type", self.guess_type(path))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Content-Length", str(stat.st_size))
        self.end_headers()
        return f

    def end_headers(self):
        if self.isolation:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        # The service worker decides what stays; the browser's own cache always asks.
        self.send_header("Cache-Control", "no-store" if self.path.startswith("/services/")
                         else "no-cache")
        super().end_headers()

    def log_message(self, fmt, *args):
        if os.environ.get("ASKEW_SERVE_QUIET") != "1":
            super().log_message(fmt, *args)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_dir = os.path.join(here, "..", "..", "build-web")
    ap = argparse.ArgumentParser(description="Serve the browser build.")
    ap.add_argument("--dir", default=default_dir)
    ap.add_argument("--port", type=int, default=8080)
    ap.add_argument("--bind", default="127.0.0.1")
    ap.add_argument("--no-isolation", action="store_true")
    ap.add_argument("--services", default="http://127.0.0.1:8787",
                    help="askew-services, reached through /services/")
    args = ap.parse_args()
    services = urllib.parse.urlsplit(args.services)
    try:
        services.port
    except ValueError:
        services = None
    if not services or services.scheme != "http" or not services.hostname:
        sys.exit(f"serve: --services wants http://HOST:PORT, not {args.services}")
    Handler.services = services
    if not os.path.isfile(os.path.join(args.dir, "index.html")):
        sys.exit(f"serve: no index.html in {args.dir}; run make web first")
    Handler.isolation = not args.no_isolation
    handler = functools.partial(Handler, directory=args.dir)
    server = http.server.ThreadingHTTPServer((args.bind, args.port), handler)
    host, port = server.server_address[:2]
    isolated = "" if Handler.isolation else " (no cross-origin isolation)"
    print(f"serving {os.path.abspath(args.dir)} on http://{host}:{port}/{isolated}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
