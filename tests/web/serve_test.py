"""web/serve.py on a loopback port against a temporary site folder: what it serves, what it
refuses, the headers it sends, its compression, its command line and how it copes with clients
that stall.

Usage: python3 serve_test.py [unittest options]
"""
import gzip
import http.client
import os
import selectors
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "serve.py")
SECRET = b"outside the site"
BUILD_HINT = b"scripts/web.sh build"
# Large and repetitive enough that gzip visibly shrinks it.
SCRIPT = b"".join(b"function step%d() { return %d; }\n" % (i, i % 7) for i in range(3000))
PROGRAM = b"\0asm\1\0\0\0" + bytes(range(256)) * 64 + bytes(20000)
PICTURE = b"\x89PNG\r\n\x1a\n" + bytes(5000)


def start_server(site, stderr=subprocess.DEVNULL):
    """serve.py on SITE on a port the system chooses; gives the process and that port."""
    server = subprocess.Popen([sys.executable, SERVE, site, "any"], stdout=subprocess.PIPE,
                              stderr=stderr, text=True)
    # "serving SITE on http://127.0.0.1:PORT/"
    line = server.stdout.readline()
    return server, int(line.split("http://127.0.0.1:")[1].split("/")[0])


def stop_server(server):
    server.terminate()
    server.wait(timeout=10)
    server.stdout.close()


def request(port, path, method="GET", headers=None):
    """The status, headers and body the server answers with; a dropped connection fails."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        connection.request(method, path, headers=headers or {})
        response = connection.getresponse()
        return response.status, response.headers, response.read()
    finally:
        connection.close()


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="serve-test-")
        root = cls.folder.name
        site, outside = os.path.join(root, "site"), os.path.join(root, "outside")
        os.makedirs(os.path.join(site, "pages"))
        os.makedirs(outside)
        for path, content in (("site/index.html", b"<p>index</p>"), ("site/page.html", b"<p>page</p>"),
                              ("site/pages/inner.js", b"inner"), ("site/big.js", SCRIPT),
                              ("site/big.wasm", PROGRAM), ("site/picture.png", PICTURE),
                              ("outside/secret.txt", SECRET)):
            with open(os.path.join(root, path), "wb") as file:
                file.write(content)
        os.symlink(os.path.join(outside, "secret.txt"), os.path.join(site, "secret.txt"))
        os.symlink(outside, os.path.join(site, "outside"))
        os.symlink("page.html", os.path.join(site, "same-page.html"))
        os.symlink("pages", os.path.join(site, "same-pages"))
        cls.server, cls.port = start_server(site)

    @classmethod
    def tearDownClass(cls):
        stop_server(cls.server)
        cls.folder.cleanup()

    def request(self, path, method="GET", headers=None):
        return request(self.port, path, method, headers)

    def test_serves_regular_files_and_links_that_stay_inside(self):
        for path, body in (("/page.html", b"<p>page</p>"), ("/pages/inner.js", b"inner"),
                           ("/same-page.html", b"<p>page</p>"), ("/same-pages/inner.js", b"inner"),
                           ("/page.html?x=1", b"<p>page</p>"), ("/p%61ge.html", b"<p>page</p>"),
                           ("/", b"<p>index</p>"), ("/?x=1", b"<p>index</p>")):
            with self.subTest(path=path):
                status, _, received = self.request(path)
                self.assertEqual(status, 200)
                self.assertEqual(received, body)

    def test_links_out_of_the_site_and_other_non_files_are_not_found(self):
        for path in ("/secret.txt", "/outside/secret.txt", "/outside/", "/pages/", "/pages",
                     "/missing.html", "/index.html/"):
            for method in ("GET", "HEAD"):
                with self.subTest(path=path, method=method):
                    status, _, received = self.request(path, method)
                    self.assertEqual(status, 404)
                    self.assertNotIn(SECRET, received)
                    # The site has pages: no hint to build them.
                    self.assertNotIn(BUILD_HINT, received)

    def test_a_path_that_cannot_name_a_file_is_a_bad_request(self):
        for path in ("/page.html%00", "/%00", "/pages%00/inner.js", "/%zz", "/page%4", "/%",
                     "/%ff%fe", "/../outside/secret.txt", "/pages/../page.html", "page.html"):
            with self.subTest(path=path):
                status, _, _ = self.request(path)
                self.assertEqual(status, 400)

    def test_every_answer_has_a_plain_server_header_and_the_page_headers(self):
        for path, accept in (("/page.html", None), ("/big.js", "gzip"), ("/missing.html", None), ("/%00", None)):
            with self.subTest(path=path, accept=accept):
                _, headers, _ = self.request(path, headers={"Accept-Encoding": accept} if accept else None)
                self.assertEqual(headers["Server"], "serve.py")
                self.assertIn("default-src 'self'", headers["Content-Security-Policy"])
                self.assertEqual(headers["X-Content-Type-Options"], "nosniff")
                self.assertEqual(headers["Cache-Control"], "no-cache")

    def test_text_and_webassembly_go_gzipped_to_a_client_that_accepts_it(self):
        for path, accept, content, gzipped in (
                ("/big.js", "gzip", SCRIPT, True),
                ("/big.wasm", "gzip, deflate, br", PROGRAM, True),
                ("/", "*", b"<p>index</p>", True),
                ("/big.js", "deflate, GZIP;q=0.5", SCRIPT, True),
                ("/big.js", None, SCRIPT, False),
                ("/big.js", "identity", SCRIPT, False),
                ("/big.js", "gzip;q=0", SCRIPT, False),
                ("/big.js", "*, gzip;q=0", SCRIPT, False),
                ("/big.wasm", "br", PROGRAM, False),
                ("/picture.png", "gzip", PICTURE, False)):
            with self.subTest(path=path, accept=accept):
                status, headers, received = self.request(path, headers={"Accept-Encoding": accept} if accept else None)
                self.assertEqual(status, 200)
                self.assertEqual(int(headers["Content-Length"]), len(received))
                if gzipped:
                    self.assertEqual(headers["Content-Encoding"], "gzip")
                    self.assertEqual(gzip.decompress(received), content)
                else:
                    self.assertIsNone(headers["Content-Encoding"])
                    self.assertEqual(received, content)
                if path != "/picture.png":
                    self.assertEqual(headers["Vary"], "Accept-Encoding")
        _, headers, received = self.request("/big.js", headers={"Accept-Encoding": "gzip"})
        self.assertLess(len(received), len(SCRIPT) // 4)
        _, head_headers, head_body = self.request("/big.js", "HEAD", headers={"Accept-Encoding": "gzip"})
        self.assertEqual(head_body, b"")
        self.assertEqual(head_headers["Content-Length"], headers["Content-Length"])
        self.assertEqual(head_headers["Content-Encoding"], "gzip")

    def test_a_copy_as_new_as_the_file_is_not_sent_again(self):
        _, headers, _ = self.request("/big.js")
        modified = headers["Last-Modified"]
        for since, expected in ((modified, 304), ("Mon, 01 Jan 2001 00:00:00 GMT", 200), ("not a date", 200)):
            with self.subTest(since=since):
                status, _, received = self.request("/big.js", headers={"If-Modified-Since": since})
                self.assertEqual(status, expected)
                self.assertEqual(received, b"" if expected == 304 else SCRIPT)

    def test_stalled_and_trickling_clients_hold_up_no_one_and_are_closed_after_5_seconds(self):
        address = ("127.0.0.1", self.port)
        stalled = []
        try:
            for _ in range(200):
                client = socket.socket()
                client.setblocking(False)
                client.connect_ex(address)
                stalled.append(client)
            # The burst is taken at once (a full listen queue would drop connections for a
            # second or more); half of the clients send part of a request line, half nothing.
            selector = selectors.DefaultSelector()
            for client in stalled:
                selector.register(client, selectors.EVENT_WRITE)
            connected = set()
            deadline = time.monotonic() + 0.5
            while len(connected) < len(stalled) and time.monotonic() < deadline:
                for key, _ in selector.select(deadline - time.monotonic()):
                    selector.unregister(key.fileobj)
                    self.assertEqual(key.fileobj.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR), 0)
                    connected.add(key.fileobj)
            self.assertEqual(len(connected), len(stalled), "connections taken within 0.5 s")
            # Half send part of a request line and stall; a tenth of those go on sending a byte a
            # second, each byte within the socket's timeout of the last.
            trickling = stalled[1:200:20]
            for index, client in enumerate(stalled):
                if index % 2:
                    client.send(b"GET /page.ht")
            stalled_at = time.monotonic()

            start = time.monotonic()
            status, _, received = self.request("/page.html")
            self.assertLess(time.monotonic() - start, 0.5, "a request beside 200 stalled clients")
            self.assertEqual((status, received), (200, b"<p>page</p>"))

            for client in stalled:
                selector.register(client, selectors.EVENT_READ)
            closed_after = []
            deadline = stalled_at + 8
            next_byte = stalled_at + 1
            while len(closed_after) < len(stalled) and time.monotonic() < deadline:
                if time.monotonic() >= next_byte:
                    for client in trickling:
                        try:
                            client.send(b"m")
                        except OSError:  # closed by the server
                            pass
                    next_byte += 1
                wait = min(deadline, next_byte) - time.monotonic()
                for key, _ in selector.select(max(wait, 0)):
                    try:
                        data = key.fileobj.recv(4096)
                    except ConnectionResetError:
                        data = b""
                    self.assertEqual(data, b"", "a stalled client gets no answer")
                    selector.unregister(key.fileobj)
                    closed_after.append(time.monotonic() - stalled_at)
            self.assertEqual(len(closed_after), len(stalled), "stalled clients closed within 8 s")
            self.assertGreater(min(closed_after), 4)
        finally:
            for client in stalled:
                client.close()


class CommandLineTest(unittest.TestCase):
    def run_serve(self, *arguments):
        return subprocess.run([sys.executable, SERVE, *arguments], capture_output=True, text=True, timeout=10)

    def assert_one_line_error(self, result, status, words):
        self.assertEqual(result.returncode, status)
        self.assertEqual(result.stdout, "")
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertIn(words, result.stderr)

    def test_a_bad_port_is_refused_in_one_line(self):
        for port in ("abc", "0", "65536", "99999", "-1", "", "80.5", "1e3", "٨٠"):
            with self.subTest(port=port):
                self.assert_one_line_error(self.run_serve(".", port), 2, f"bad port '{port}'")

    def test_a_port_in_use_is_refused_in_one_line(self):
        with socket.socket() as holder:
            holder.bind(("127.0.0.1", 0))
            holder.listen()
            port = holder.getsockname()[1]
            self.assert_one_line_error(self.run_serve(".", str(port)), 1, f"127.0.0.1:{port}: it is in use")

    def test_a_site_without_pages_says_how_to_build_them(self):
        with tempfile.TemporaryDirectory(prefix="serve-test-") as root:
            for site in (os.path.join(root, "missing"), root):
                with self.subTest(site=site):
                    server, port = start_server(site, stderr=subprocess.PIPE)
                    try:
                        status, _, received = request(port, "/")
                    finally:
                        server.terminate()
                        _, errors = server.communicate(timeout=10)
                    self.assertEqual(status, 404)
                    self.assertIn(BUILD_HINT, received)
                    self.assertIn(BUILD_HINT.decode(), errors.splitlines()[0])


if __name__ == "__main__":
    unittest.main()
