"""Serves the built pages on 127.0.0.1 for trying them and for the tests.

Usage: python3 web/serve.py SITE_FOLDER PORT

Every answer carries the headers the pages rely on: WebAssembly's own content type (so that the
browser compiles the program while it downloads), a content security policy that lets a page
load only from this server (no scripts, styles or data from other hosts), and no caching, so a
rebuilt page is seen at once.

Only regular files inside the site folder are served, links resolved first: a link that leads
out of the folder is not found, and a path that cannot name a file there (a NUL, a broken
percent-escape, bytes that are not UTF-8, a "..") is a bad request. The Server header names no
versions.
"""
import functools
import http
import http.server
import os
import re
import sys
import urllib.parse

POLICY = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
          "img-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'none'; "
          "form-action 'none'; frame-ancestors 'none'")

BROKEN_ESCAPE = re.compile("%(?![0-9A-Fa-f]{2})")


class Refused(Exception):
    """A request path the site has no file for; carries the status to answer with."""

    def __init__(self, status):
        super().__init__(status.phrase)
        self.status = status


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".xm": "application/octet-stream",
    }

    def version_string(self):
        return "serve.py"

    def translate_path(self, path):
        route = urllib.parse.urlsplit(path).path
        if not route.startswith("/") or BROKEN_ESCAPE.search(route):
            raise Refused(http.HTTPStatus.BAD_REQUEST)
        try:
            name = urllib.parse.unquote(route, errors="strict")
        except UnicodeDecodeError:
            raise Refused(http.HTTPStatus.BAD_REQUEST) from None
        parts = [part for part in name.split("/") if part]
        if "\0" in name or ".." in parts:
            raise Refused(http.HTTPStatus.BAD_REQUEST)
        file = os.path.realpath(os.path.join(self.directory, *parts))
        if os.path.commonpath((self.directory, file)) != self.directory or not os.path.isfile(file):
            raise Refused(http.HTTPStatus.NOT_FOUND)
        return file

    def send_head(self):
        # translate_path runs before anything is sent, so a refusal can still be answered.
        try:
            return super().send_head()
        except Refused as refusal:
            self.send_error(refusal.status)
            return None

    def end_headers(self):
        self.send_header("Content-Security-Policy", POLICY)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        sys.stderr.write("serve: " + format % args + "\n")


def main():
    if len(sys.argv) != 3 or not sys.argv[2].isdigit():
        sys.stderr.write("usage: serve.py SITE_FOLDER PORT\n")
        return 2
    folder, port = sys.argv[1], int(sys.argv[2])
    # Resolved once, so that a resolved file can be checked against it.
    handler = functools.partial(PageHandler, directory=os.path.realpath(folder))
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"serving {folder} on http://127.0.0.1:{server.server_address[1]}/ (intro.html, player.html)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
