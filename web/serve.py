"""Serves the built pages on 127.0.0.1 for trying them and for the tests.

Usage: python3 web/serve.py SITE_FOLDER PORT

PORT is 1 to 65535, or "any" for a free one the system chooses (the tests use it); the first line
on standard output names the address. A bad port exits with status 2 and a port that cannot be
had (one in use, say) with 1, each with one line on standard error. A site folder that is missing
or empty is served all the same, so that a build in another terminal shows at once, but the start
and every "not found" say how to build the pages.

Every answer carries the headers the pages rely on: WebAssembly's own content type (so that the
browser compiles the program while it downloads), a content security policy that lets a page
load only from this server (no scripts, styles or data from other hosts), and no caching, so a
rebuilt page is seen at once. Text and WebAssembly go out gzipped to a client that accepts it.

Only regular files inside the site folder are served, links resolved first: a link that leads
out of the folder is not found, and a path that cannot name a file there (a NUL, a broken
percent-escape, bytes that are not UTF-8, a "..") is a bad request. A path ending in "/" names
that folder's index.html. The Server header names no versions.

Each connection has its own thread, and one that sends nothing for 5 s is closed, so stalled
clients hold only their own threads while others are served.
"""
import datetime
import email.utils
import errno
import functools
import gzip
import http
import http.server
import io
import os
import re
import socket
import sys
import threading
import urllib.parse

POLICY = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
          "img-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'none'; "
          "form-action 'none'; frame-ancestors 'none'")

BROKEN_ESCAPE = re.compile("%(?![0-9A-Fa-f]{2})")
PORT = re.compile("[0-9]{1,5}")
BUILD_HINT = "the site has no pages yet: build them with scripts/web.sh build"
REQUEST_SECONDS = 5
COMPRESSED_TYPES = ("application/wasm", "application/json", "image/svg+xml")


class Refused(Exception):
    """A request path the site has no file for; carries the status to answer with."""

    def __init__(self, status):
        super().__init__(status.phrase)
        self.status = status


def has_pages(folder):
    try:
        with os.scandir(folder) as entries:
            return any(True for _ in entries)
    except OSError:
        return False


def accepts_gzip(accept_encoding):
    """Whether an Accept-Encoding value allows gzip: named, or left to "*", with a weight above 0."""
    weights = {}
    for item in accept_encoding.split(","):
        coding, _, parameters = item.partition(";")
        name, _, value = parameters.partition("=")
        weight = 1.0
        if name.strip().lower() == "q":
            try:
                weight = float(value)
            except ValueError:
                weight = 0.0
        weights[coding.strip().lower()] = weight
    return weights.get("gzip", weights.get("*", 0.0)) > 0


def is_compressible(content_type):
    return content_type.startswith("text/") or content_type in COMPRESSED_TYPES


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".xm": "application/octet-stream",
    }
    # Seconds a connection may wait for its next request, or take to send one: a client that
    # stalls, or sends a byte now and then, cannot hold its thread for long.
    timeout = REQUEST_SECONDS

    def handle_one_request(self):
        # The socket's timeout counts from the last byte received; the deadline counts the whole
        # request line and headers, and is lifted once they are in (parse_request).
        self.deadline = threading.Timer(REQUEST_SECONDS, self.cut_off)
        self.deadline.start()
        try:
            super().handle_one_request()
        finally:
            self.deadline.cancel()

    def parse_request(self):
        parsed = super().parse_request()  # reads the headers
        self.deadline.cancel()
        return parsed

    def cut_off(self):
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:  # closed already
            pass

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
        if name.endswith("/"):
            parts.append("index.html")
        file = os.path.realpath(os.path.join(self.directory, *parts))
        if os.path.commonpath((self.directory, file)) != self.directory or not os.path.isfile(file):
            raise Refused(http.HTTPStatus.NOT_FOUND)
        return file

    def send_head(self):
        """Sends the status and headers for GET and HEAD; gives the body to send, or None."""
        try:
            path = self.translate_path(self.path)
            with open(path, "rb") as file:
                modified = os.fstat(file.fileno()).st_mtime
                body = None if self.unchanged_since(modified) else file.read()
        except Refused as refusal:
            self.refuse(refusal.status)
            return None
        except OSError:  # gone or unreadable since it was found
            self.refuse(http.HTTPStatus.NOT_FOUND)
            return None
        content_type = self.guess_type(path)
        compressible = is_compressible(content_type)
        if body is None:
            self.send_response(http.HTTPStatus.NOT_MODIFIED)
        else:
            self.send_response(http.HTTPStatus.OK)
            self.send_header("Content-Type", content_type)
            if compressible and accepts_gzip(self.headers.get("Accept-Encoding", "")):
                # Level 6: a few per cent larger than 9 for half the time (16 ms for the intro).
                body = gzip.compress(body, compresslevel=6, mtime=0)
                self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(body)))
        if compressible:
            self.send_header("Vary", "Accept-Encoding")
        self.send_header("Last-Modified", self.date_time_string(modified))
        self.end_headers()
        return io.BytesIO(body or b"")

    def unchanged_since(self, modified):
        """Whether the client's copy, from its If-Modified-Since, is as new as the file."""
        since = self.headers.get("If-Modified-Since")
        if since is None or "If-None-Match" in self.headers:
            return False
        try:
            since = email.utils.parsedate_to_datetime(since)
        except (TypeError, ValueError, IndexError, OverflowError):
            return False
        # A date without a zone is the obsolete form of one in GMT.
        if since.tzinfo is None:
            since = since.replace(tzinfo=datetime.timezone.utc)
        return int(modified) <= since.timestamp()

    def refuse(self, status):
        hint = BUILD_HINT if status == http.HTTPStatus.NOT_FOUND and not has_pages(self.directory) else None
        self.send_error(status, explain=hint)

    def end_headers(self):
        self.send_header("Content-Security-Policy", POLICY)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        sys.stderr.write("serve: " + format % args + "\n")


class SiteServer(http.server.ThreadingHTTPServer):
    # A burst of connections beyond the default queue of 5 would wait for the clients' retries,
    # a second or more each.
    request_queue_size = 1024

    def handle_error(self, request, client_address):
        # A client that went away mid-answer is worth a line, not a traceback.
        sys.stderr.write(f"serve: {client_address[0]}:{client_address[1]}: {sys.exc_info()[1]!r}\n")


def parse_port(text):
    """The port to listen on (0: any), or None for a bad one."""
    if text == "any":
        return 0
    if PORT.fullmatch(text) and 1 <= int(text) <= 65535:
        return int(text)
    return None


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: serve.py SITE_FOLDER PORT (1 to 65535, or any)\n")
        return 2
    folder, port = sys.argv[1], parse_port(sys.argv[2])
    if port is None:
        sys.stderr.write(f"serve.py: bad port '{sys.argv[2]}': give 1 to 65535, or any\n")
        return 2
    # Resolved once, so that a resolved file can be checked against it.
    handler = functools.partial(PageHandler, directory=os.path.realpath(folder))
    try:
        server = SiteServer(("127.0.0.1", port), handler)
    except OSError as error:
        reason = "it is in use" if error.errno == errno.EADDRINUSE else error.strerror
        sys.stderr.write(f"serve.py: cannot listen on 127.0.0.1:{sys.argv[2]}: {reason}\n")
        return 1
    with server:
        print(f"serving {folder} on http://127.0.0.1:{server.server_address[1]}/", flush=True)
        if not has_pages(folder):
            sys.stderr.write(f"serve.py: {folder}: {BUILD_HINT}\n")
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
