"""A page write killed at each of its writes to the album file: strace
injects SIGKILL at the n-th write on that path, into page_writer natively or
page_writer.exe under Wine (whose writes to a file are its own system calls,
within strace's reach). Afterwards the album opens, every old page reads as
before, the page stored is there in full or not at all, and the album saves:
no header word or next-page offset names bytes that were never written.

Run as:
    python3 -B test_killed_write.py --writer build/native/tests/album/page_writer
or with --writer build/windows/tests/album/page_writer.exe.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "process"))

import harness  # noqa: E402

WRITER = None
# Far more than a page write makes: the loop ends when the writer gets through.
MOST_WRITES = 40


class Writer:
    def __init__(self, exe):
        self.exe = Path(exe).resolve()
        self.windows = harness.is_windows_program(self.exe)

    def path(self, path):
        return harness.windows_path(path) if self.windows else os.path.abspath(path)

    def argv(self, *args):
        if self.windows:
            return [str(harness.WINE_RUN), harness.windows_path(self.exe), *args]
        return [str(self.exe), *args]

    def run(self, *args, killed_at=None, album=None):
        argv = self.argv(*args)
        if killed_at is not None:
            argv = ["strace", "-f", "-qq", "-o", "/dev/null", "-P", os.path.abspath(album), "-e", "trace=write",
                    "-e", f"inject=write:signal=KILL:when={killed_at}", *argv]
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.environment(),
                              timeout=harness.TIMEOUT_SECONDS)
        return done.stdout.decode("latin-1").splitlines()

    def environment(self):
        # LeakSanitizer, in the asan build, cannot run under a tracer.
        environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
        if self.windows:
            environment.update(WINEPREFIX=str(self.exe.parent / "killed-wineprefix"), WINEARCH="win32")
        return environment

    # Under Wine, a prefix of the test's own whose wineserver runs from start
    # to end: one started under strace would hold every run until it quits.
    # The prefix is made first, since tools/wine-run waits for the server of a
    # new prefix to end, which a persistent one never does.
    def start_wine(self):
        environment = self.environment()
        subprocess.run([str(harness.WINE_RUN), "cmd", "/c", "exit"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=environment, timeout=harness.TIMEOUT_SECONDS)
        subprocess.run(["wineserver", "-w"], env=environment, timeout=harness.TIMEOUT_SECONDS)
        # It outlives the test: it must not hold the test's output open.
        subprocess.run(["wineserver", "-p"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)

    def stop_wine(self):
        subprocess.run(["wineserver", "-k"], env=self.environment())


class KilledPageWrite(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.writer = Writer(WRITER)
        if cls.writer.windows:
            cls.writer.start_wine()

    @classmethod
    def tearDownClass(cls):
        if cls.writer.windows:
            cls.writer.stop_wine()

    def check_mode(self, mode):
        w = self.writer
        with tempfile.TemporaryDirectory() as scratch:
            album, saved = Path(scratch) / "album.vab", Path(scratch) / "saved.vab"
            w.run("make", w.path(album), mode)
            original = album.read_bytes()
            old_pages = w.run("pages", w.path(album), w.path(saved))
            self.assertEqual(len(old_pages), 4, old_pages)
            self.assertEqual(old_pages[-1], "saved")
            after_kills = []
            for n in range(1, MOST_WRITES):
                w.run("make", w.path(album), mode)
                stored = w.run(mode, w.path(album), killed_at=n, album=album) == ["stored"]
                after_kills.append((n, stored, album.read_bytes(), w.run("pages", w.path(album), w.path(saved))))
                if stored:
                    break
            self.assertTrue(after_kills[-1][1], f"{mode}: the writer never got through")
            final_size, new_pages = len(after_kills[-1][2]), after_kills[-1][3]
            # Appended: page 4 is the new one; moved: page 3 is.
            stored_page = new_pages[3] if mode == "append" else new_pages[2]
            for n, stored, after, pages in after_kills:
                where = f"{mode}, killed at write {n}"
                self.assertEqual(pages[-1], "saved", f"{where}: {pages[-1:]}")
                self.assertIn(len(pages), (4, 5), where)
                self.assertEqual(pages[:2], old_pages[:2], where)
                self.assertIn(pages[2], (old_pages[2], stored_page) if mode == "move" else (old_pages[2],), where)
                if len(pages) == 5:
                    self.assertEqual(pages[3], stored_page, where)
            # Some kill fell inside the record's write: bytes past the old end, the old ones unchanged.
            partial = [n for n, stored, after, _ in after_kills
                       if not stored and len(original) < len(after) < final_size and after.startswith(original)]
            self.assertTrue(partial, f"{mode}: no kill fell inside the record's write")

    def test_an_appended_page(self):
        self.check_mode("append")

    def test_the_last_page_moved_to_the_end(self):
        self.check_mode("move")


def main():
    global WRITER
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--writer", required=True)
    args, rest = parser.parse_known_args()
    WRITER = args.writer
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
