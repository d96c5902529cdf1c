"""wget mirrors the home page and its stylesheet into a temporary folder,
then mirrors again over the copy it made."""

import os
import subprocess
import tempfile
import unittest

import sorvel_fixture as fx
from suite_support import expected_page
import suite_support


def setUpModule():
    suite_support.start_module_server()


def tearDownModule():
    suite_support.stop_module_server()


def wget(folder, *args):
    proc = subprocess.run(["wget", "--mirror", "--page-requisites", "--no-host-directories", "--tries=1",
                           "--timeout=20", "--reject-regex", r"/(blog|about|contact)$", "-P", folder, *args,
                           fx.BASE_URL + "/"], capture_output=True, timeout=60)
    return proc.returncode, proc.stderr.decode("utf-8", "replace")


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Mirror(unittest.TestCase):
    def test_mirror_page_and_stylesheet(self):
        with tempfile.TemporaryDirectory() as folder:
            status, log = wget(folder)
            self.assertEqual(status, 0, log)
            self.assertEqual(read(os.path.join(folder, "index.html")), expected_page())
            css = os.path.join(folder, "assets", "index.css")
            self.assertEqual(read(css), fx.STYLESHEET)
            # --mirror keeps the server's modification time.
            self.assertEqual(int(os.stat(css).st_mtime), fx.FIXTURE_MTIME)
            self.assertEqual(sorted(os.listdir(folder)), ["assets", "index.html"])

            # The second run asks with If-Modified-Since: the stylesheet is
            # not modified, the page (which has no date) comes again.
            status, log = wget(folder)
            self.assertEqual(status, 0, log)
            self.assertIn("304 Not Modified", log)
            self.assertEqual(read(os.path.join(folder, "index.html")), expected_page())
            self.assertEqual(read(css), fx.STYLESHEET)

    def test_download_of_a_large_asset(self):
        with tempfile.TemporaryDirectory() as folder:
            target = os.path.join(folder, "big.bin")
            proc = subprocess.run(["wget", "-q", "--tries=1", "--timeout=20", "-O", target,
                                   fx.BASE_URL + "/assets/big.bin"], capture_output=True, timeout=60)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            self.assertEqual(read(target), read(os.path.join(suite_support.SERVER.assets, "big.bin")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
