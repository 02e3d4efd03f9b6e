"""web/serve.py on a loopback port against a temporary site folder: what it serves, what it
refuses and the headers it sends.

Usage: python3 serve_test.py [unittest options]
"""
import http.client
import os
import subprocess
import sys
import tempfile
import time
import unittest

SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "serve.py")
SECRET = b"outside the site"


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="serve-test-")
        root = cls.folder.name
        site, outside = os.path.join(root, "site"), os.path.join(root, "outside")
        os.makedirs(os.path.join(site, "pages"))
        os.makedirs(outside)
        for path, content in (("site/page.html", b"<p>page</p>"), ("site/pages/inner.js", b"inner"),
                              ("outside/secret.txt", SECRET)):
            with open(os.path.join(root, path), "wb") as file:
                file.write(content)
        os.symlink(os.path.join(outside, "secret.txt"), os.path.join(site, "secret.txt"))
        os.symlink(outside, os.path.join(site, "outside"))
        os.symlink("page.html", os.path.join(site, "same-page.html"))
        os.symlink("pages", os.path.join(site, "same-pages"))
        cls.server = subprocess.Popen([sys.executable, SERVE, site, "0"], stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True)
        # The first line names the port the system chose: "serving SITE on http://127.0.0.1:PORT/ ...".
        line = cls.server.stdout.readline()
        cls.port = int(line.split("http://127.0.0.1:")[1].split("/")[0])

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait(timeout=10)
        cls.server.stdout.close()
        cls.folder.cleanup()

    def request(self, path, method="GET"):
        """The status, headers and body the server answers with; a dropped connection fails."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            connection.request(method, path)
            response = connection.getresponse()
            return response.status, response.headers, response.read()
        finally:
            connection.close()

    def test_serves_regular_files_and_links_that_stay_inside(self):
        for path, body in (("/page.html", b"<p>page</p>"), ("/pages/inner.js", b"inner"),
                           ("/same-page.html", b"<p>page</p>"), ("/same-pages/inner.js", b"inner"),
                           ("/page.html?x=1", b"<p>page</p>"), ("/p%61ge.html", b"<p>page</p>")):
            with self.subTest(path=path):
                status, _, received = self.request(path)
                self.assertEqual(status, 200)
                self.assertEqual(received, body)

    def test_links_out_of_the_site_and_other_non_files_are_not_found(self):
        for path in ("/secret.txt", "/outside/secret.txt", "/outside/", "/pages/", "/", "/missing.html"):
            for method in ("GET", "HEAD"):
                with self.subTest(path=path, method=method):
                    status, _, received = self.request(path, method)
                    self.assertEqual(status, 404)
                    self.assertNotIn(SECRET, received)

    def test_a_path_that_cannot_name_a_file_is_a_bad_request(self):
        for path in ("/page.html%00", "/%00", "/pages%00/inner.js", "/%zz", "/page%4", "/%",
                     "/%ff%fe", "/../outside/secret.txt", "/pages/../page.html", "page.html"):
            with self.subTest(path=path):
                status, _, _ = self.request(path)
                self.assertEqual(status, 400)

    def test_every_answer_has_a_plain_server_header_and_the_page_headers(self):
        for path in ("/page.html", "/missing.html", "/%00"):
            with self.subTest(path=path):
                _, headers, _ = self.request(path)
                self.assertEqual(headers["Server"], "serve.py")
                self.assertIn("default-src 'self'", headers["Content-Security-Policy"])


if __name__ == "__main__":
    unittest.main()
