"""The install folder on Albufix's command line: what each form of it shows.

Run as: python3 test_command_line.py --exe build/native/albufix (or albufix.exe).
"""

import re
import tempfile
import unittest
from pathlib import Path
from typing import Callable, NamedTuple, Optional

import harness

REFUSED = [("Albufix", "Install Directory not determined  -  Bye!", "none")]
# The fixture's folders hold no sample albums: an accepted one ends here.
ACCEPTED = [("Albufix", "VelSamp.vab not found!  -  Bye!", "none")]
# LOAD_LIBRARY_SEARCH_SYSTEM32 as the relay trace writes it.
SYSTEM_FOLDER_ONLY = "00000800"


class Folders(NamedTuple):
    """Names of the fixture's paths as the program writes them."""
    folder: str
    spaced: str
    file: str
    missing: str
    exe: str


class Case(NamedTuple):
    name: str
    tail: Callable[[Folders], str]
    expected: list
    # The text before the tail, when it is not the program's quoted path.
    program: Optional[Callable[[Folders], str]] = None
    wine_only: bool = False


CASES = [
    Case("folder", lambda f: f" /{f.folder}", ACCEPTED),
    Case("folder with a blank in its name", lambda f: f" /{f.spaced}", ACCEPTED),
    Case("trailing backslash", lambda f: f" /{f.folder}\\", ACCEPTED),
    # Windows drops trailing blanks of a path's last part; so does the posix backend.
    Case("blank after the folder", lambda f: f" /{f.folder} ", ACCEPTED),
    Case("further argument", lambda f: f" /{f.folder} x", REFUSED),
    Case("folder in quotes", lambda f: f' /"{f.folder}"', REFUSED),
    Case("no slash at all", lambda f: "", REFUSED),
    Case("slash at the very end", lambda f: " /", REFUSED),
    Case("a file", lambda f: f" /{f.file}", REFUSED),
    Case("missing folder", lambda f: f" /{f.missing}", REFUSED),
    # Natively the folder's own path is full of '/'.
    Case("folder without the slash", lambda f: f" {f.folder}", REFUSED, wine_only=True),
    # As "cmd /c Z:/.../albufix.exe /folder" starts it: the path keeps its '/'.
    Case("slash in the program's own path", lambda f: f" /{f.folder}", REFUSED,
         program=lambda f: f.exe.replace("\\", "/"), wine_only=True),
]


class CommandLineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.albufix = harness.albufix()
        cls.scratch = tempfile.TemporaryDirectory()
        root = Path(cls.scratch.name)
        # The run works elsewhere, so that a relative reading of the folder fails.
        cls.cwd = root / "elsewhere"
        for folder in (root / "Velmo", root / "Program Files" / "Velmo", cls.cwd):
            folder.mkdir(parents=True)
        (root / "Velmo.txt").write_text("not a folder\n")
        name = cls.albufix.program_path
        cls.folders = Folders(name(root / "Velmo"), name(root / "Program Files" / "Velmo"), name(root / "Velmo.txt"),
                              name(root / "Gone"), name(cls.albufix.exe))

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def check(self, case):
        program = case.program(self.folders) if case.program else None
        result = self.albufix.run(case.tail(self.folders), cwd=self.cwd, program=program)
        self.assertEqual(result.exit_code, 0, result.log)
        harness.assert_boxes(self, result, case.expected)

    def test_dlls_come_from_the_system_folder_alone(self):
        """Told from Wine's relay trace of a run that shows a box (a sound run loads no DLL): the DLL search is
        set to the system folder before any DLL is loaded, and user32 is loaded from there."""
        if not self.albufix.windows:
            self.skipTest("the search for DLLs of a Windows program")
        result = self.albufix.run(f" /{self.folders.folder}", cwd=self.cwd, env={"WINEDEBUG": "+pid,+relay"})
        harness.assert_boxes(self, result, ACCEPTED)
        lines = result.log.splitlines()
        # The run's own process is the one that calls MessageBoxA: boxspy, which watches it, does not.
        process = next(line for line in lines if ":Call user32.MessageBoxA(" in line).split(":", 1)[0]
        calls = [line.split(":Call ", 1)[1] for line in lines
                 if line.startswith(process + ":") and ":Call KERNEL32." in line]
        searches = [i for i, call in enumerate(calls) if call.startswith("KERNEL32.SetDefaultDllDirectories(")]
        loads = [i for i, call in enumerate(calls) if call.startswith("KERNEL32.LoadLibrary")]
        self.assertTrue(searches and loads, f"the calls that set the search and load DLLs: {searches}, {loads}")
        self.assertTrue(calls[searches[0]].startswith(f"KERNEL32.SetDefaultDllDirectories({SYSTEM_FOLDER_ONLY})"),
                        calls[searches[0]])
        self.assertLess(searches[0], loads[0], "the search is set before any DLL is loaded")
        self.assertRegex(calls[loads[0]], rf'^KERNEL32\.LoadLibraryExA\([0-9a-f]+ "user32\.dll",00000000,'
                                          rf'{SYSTEM_FOLDER_ONLY}\)')

    def run_case(self, case):
        if case.wine_only and not self.albufix.windows:
            self.skipTest("only a Windows command line can have it")
        self.check(case)


def _add_test(case):
    slug = "".join(c if c.isalnum() else "_" for c in case.name.lower())
    setattr(CommandLineTest, f"test_{slug}", lambda self: self.run_case(case))


for _case in CASES:
    _add_test(_case)

if __name__ == "__main__":
    harness.main()
