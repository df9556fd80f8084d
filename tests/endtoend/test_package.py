"""The release package: made by CPack from the windows build, unpacked, and
the albufix.exe in it run under Wine on a sample install folder.

Run as:
    python3 -B test_package.py --exe build/windows/albufix.exe \\
        --make-album build/native/make_album --vabinfo build/native/vabinfo --version 1.0.0

The package is made in the folder of --exe, the windows build, by its
`package` target; the run uses the installer tests' Wine prefix beside
albufix.exe, installers-wineprefix.
"""

import argparse
import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE.parent / "process"))

import harness  # noqa: E402
import installs  # noqa: E402
from test_endtoend import CASES, InstallChecks, main  # noqa: E402

VERSION = None
# The files shipped as they are in the tree, by their names in the package.
DOCUMENTS = {"README.md": "README.md", "Albufix.nsh": "installer/Albufix.nsh", "Albufix.wxs": "installer/Albufix.wxs",
             "Albufix.iss": "installer/Albufix.iss"}
# The forms that the package step makes of Albufix.wxs (cmake/wix_forms.py), checked by test_installer_parts.py.
MADE = ("Albufix-wix4.wxs", "Albufix-wixl.wxs", "Albufix-wixl.sh")
FIXED_FILE_INFO_SIGNATURE = struct.pack("<I", 0xFEEF04BD)


def readme_section(heading):
    """The README's text from `heading`, a line of its own, to the next heading."""
    text = (ROOT / "README.md").read_text("utf-8")
    start = text.index(f"\n{heading}\n")
    return text[start:text.index("\n#", start + 1)]


def first_block(section):
    """The first block of code in a section of the README, its lines' indent in a numbered list taken off."""
    found = re.search(r"^( *)```\w*\n(.*?)^ *```$", section, re.S | re.M)
    return "".join(line.removeprefix(found.group(1)) for line in found.group(2).splitlines(True))


def fixed_version(data):
    """FILEVERSION and PRODUCTVERSION of a program's version resource, as "a.b.c.d" texts."""
    start = data.index(FIXED_FILE_INFO_SIGNATURE)
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", data, start + 8)

    def text(ms, ls):
        return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"

    return text(file_ms, file_ls), text(product_ms, product_ls)


def string_value(data, name):
    """A value of the version resource's string table: UTF-16 text after its name, on a 4-byte boundary."""
    key = (name + "\0").encode("utf-16-le")
    at = data.index(key) + len(key)
    at += -at % 4
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def unpacked_package(build, version, into):
    """Makes the package in the windows build `build` and unpacks it into `into`; returns the ZIP."""
    made = subprocess.run(["cmake", "--build", str(build), "--target", "package"], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True)
    if made.returncode != 0:
        raise RuntimeError(f"the package target failed:\n{made.stdout}{made.stderr}")
    package = Path(build) / f"albufix-{version}-win32.zip"
    subprocess.run(["cmake", "-E", "tar", "xf", str(package)], cwd=into, check=True)
    return package


class PackageTest(InstallChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.take_programs("installers-wineprefix")
        cls.build = cls.albufix.exe.parent
        cls.name = f"albufix-{VERSION}-win32"
        cls.unpacked = tempfile.TemporaryDirectory()
        cls.package = unpacked_package(cls.build, VERSION, cls.unpacked.name)
        cls.folder = Path(cls.unpacked.name) / cls.name

    @classmethod
    def tearDownClass(cls):
        cls.unpacked.cleanup()

    def test_the_sum_beside_it(self):
        digest = hashlib.sha256(self.package.read_bytes()).hexdigest()
        sums = (self.build / f"{self.name}.zip.sha256").read_text()
        self.assertEqual(sums.split(), [digest, self.package.name])

    def test_both_programs_the_readme_and_the_installer_parts_as_built(self):
        found = sorted(os.listdir(self.unpacked.name))
        self.assertEqual(found, [self.name])
        self.assertEqual(sorted(os.listdir(self.folder)), sorted([*DOCUMENTS, *MADE, "albufix.exe", "vabinfo.exe"]))
        for document, source in DOCUMENTS.items():
            self.assertEqual((self.folder / document).read_bytes(), (ROOT / source).read_bytes(), document)
        for program in ("albufix.exe", "vabinfo.exe"):
            self.assertEqual((self.folder / program).read_bytes(), (self.build / program).read_bytes(), program)

    def test_the_version_in_both_programs(self):
        for program in ("albufix.exe", "vabinfo.exe"):
            data = (self.folder / program).read_bytes()
            self.assertEqual(fixed_version(data), (VERSION + ".0", VERSION + ".0"), program)
            for name in ("FileVersion", "ProductVersion"):
                self.assertEqual(string_value(data, name), VERSION, f"{program} {name}")
        environment = dict(os.environ, WINEPREFIX=str(self.prefix))
        with tempfile.TemporaryFile() as output:
            shown = subprocess.run(installs.wine_command() + [harness.windows_path(self.folder / "vabinfo.exe"),
                                                              "--version"], env=environment,
                                   stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT)
            output.seek(0)
            text = output.read().decode("ascii", "replace")
        self.assertEqual((shown.returncode, text.replace("\r\n", "\n")), (0, f"vabinfo {VERSION}\n"))

    def test_its_albufix_fixes_an_install_folder(self):
        self.albufix = harness.Albufix(self.folder / "albufix.exe", spy=self.build / "boxspy.exe")
        self.check(CASES[0])


def take_version():
    """The package's version, taken from the command line's --version; the rest is left for main()."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--version", required=True)
    options, rest = parser.parse_known_args()
    sys.argv = [sys.argv[0]] + rest
    return options.version


if __name__ == "__main__":
    VERSION = take_version()
    main()
