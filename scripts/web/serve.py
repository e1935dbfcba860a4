#!/usr/bin/env python3
"""Serves the browser build (build-web/) with the headers cross-origin isolation needs.

    serve.py [--dir DIR] [--port PORT] [--bind ADDRESS] [--no-isolation]

--no-isolation leaves the two headers out, as a plain static host would (the page then
plays with its single-threaded build). Paths with a part starting with a dot (the build's
caches) are not served.
"""
import argparse
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    isolation = True
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".webmanifest": "application/manifest+json",
        ".data": "application/octet-stream",
    }

    def send_head(self):
        parts = self.path.split("?", 1)[0].split("/")
        if any(p.startswith(".") for p in parts if p):
            self.send_error(404)
            return None
        return super().send_head()

    def end_headers(self):
        if self.isolation:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        # The service worker decides what stays; the browser's own cache always asks.
        self.send_header("Cache-Control", "no-cache")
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
    args = ap.parse_args()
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
