"""Albufix where nobody can see a box, under Wine: started by boxspy on a
desktop of an invisible window station, as a service's or an unattended
install's is, where a box would wait for ever for its click.

Run as:
    python3 -B test_unseen.py --exe build/windows/albufix.exe \\
        --make-album build/native/make_album [--vabinfo build/native/vabinfo]

Each case is run twice on the same install folder, laid out anew for each
run: on the visible desktop (headless, where a box returns at once) and on
the invisible one, both with a file for standard error. The visible run
shows the boxes and nothing else; the invisible one ends by itself within
boxspy's 30 seconds, shows no box, reports each text in the Application
event log and writes it to standard error, in the same order, and leaves
every file and the registry exactly as the visible run did. Wine's event
log keeps nothing and Wine reports session 1 everywhere: the entries are
read from its trace, and session 0 is left to the unit test of the decision.
"""

import contextlib
import shutil
import sys
import tempfile
import unittest
from pathlib import Path
from typing import Callable, NamedTuple, Optional

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "process"))

import harness  # noqa: E402
import installs  # noqa: E402
from harness import Box, Event  # noqa: E402
from test_endtoend import UNTOUCHED, Album, Case, Hold, InstallChecks, Setup, main, tree  # noqa: E402

EVENTLOG_ERROR_TYPE = 1
# The message table's ids: a ShowMessage box, the exception box.
MESSAGE_EVENT, EXCEPTION_EVENT = 1, 2
ICON_EVENTS = {"none": MESSAGE_EVENT, "stop": EXCEPTION_EVENT}
REFUSED_TEXT = "Install Directory not determined  -  Bye!"


class Unseen(NamedTuple):
    case: Case
    # The boxes that the visible run shows, from the paths of both albums.
    boxes: Callable[[str, str], list]
    # What follows the program's path, from the install folder's text.
    tail: Callable[[str], str] = lambda folder: " /" + folder
    program: str = "albufix.exe"
    # A file of the install folder that another program holds open during the run.
    hold: Optional[Hold] = None


def boxes(icon, *texts):
    """Boxes of these texts, in which {first} stands for the first album's path."""
    return lambda first, second: [Box("Albufix", text.replace("{first}", first), icon) for text in texts]


BACKUP_FAILURE = "Album Backup failure!"
READ_ONLY_BACKUP = "read-only old file"

CASES = [
    Unseen(Case("the refused folder", velsamp=Album(version=1, saved=False), anicolor=UNTOUCHED),
           boxes("none", REFUSED_TEXT), tail=lambda folder: f" /{folder}\\missing"),
    Unseen(Case("a first album that is not an album", velsamp=Album(state="not an album", saved=False),
                anicolor=UNTOUCHED),
           boxes("none", "{first} is not a valid Album!", "{first} Album Load failure!")),
    Unseen(Case("both backups read-only", velsamp=Album(version=1, backup=READ_ONLY_BACKUP, saved=False),
                anicolor=Album(version=2, backup=READ_ONLY_BACKUP, saved=False)),
           boxes("none", BACKUP_FAILURE, BACKUP_FAILURE)),
    Unseen(Case("the out-of-memory build's save", velsamp=Album(version=1, saved=False), anicolor=UNTOUCHED),
           boxes("stop", "Out of memory."), program="albufix_out_of_memory.exe"),
    Unseen(Case("the album held for good", velsamp=Album(version=1, backup="old file", saved=False)),
           boxes("none", BACKUP_FAILURE), hold=Hold("the album held for good", "VelSamp.vab", milliseconds=None)),
]


class UnseenDesktopTest(InstallChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A prefix of its own: the end-to-end tests compare the registry of theirs.
        cls.take_programs("unseen-wineprefix")
        if not cls.albufix.windows:
            raise unittest.SkipTest("window stations are Windows'")

    def run_once(self, setup, unseen, unseen_case, standard_error="file"):
        """Lays the case out anew, runs it and gives its result, its files and the registry after it."""
        shutil.rmtree(setup.root, ignore_errors=True)
        setup.lay_out()
        registry = self.registry_for(setup)
        self.prepare_registry(registry, setup.case)
        program = harness.Albufix(self.albufix.exe.parent / unseen_case.program)
        with self.held(unseen_case.hold, setup, registry):
            result = program.run(unseen_case.tail(setup.places.install_text), cwd=setup.cwd, env=registry.env(),
                                 unseen=unseen, standard_error=standard_error)
        self.assertEqual(result.exit_code, 0, result.log)
        return result, tree(setup.root), registry.read()

    def held(self, hold, setup, registry):
        if hold is None:
            return contextlib.nullcontext()
        return installs.held_file(self.albufix.exe.parent / "hold_file.exe", registry, setup.install / hold.file,
                                  hold.sharing, hold.milliseconds, hold.appear)

    def check_case(self, unseen_case):
        with tempfile.TemporaryDirectory() as scratch:
            setup = Setup(self, unseen_case.case, scratch)
            expected = unseen_case.boxes(setup.first, setup.second)
            seen, seen_files, seen_registry = self.run_once(setup, False, unseen_case)
            self.assertEqual(seen.boxes, expected, seen.log)
            self.assertEqual((seen.events, seen.standard_error), ([], b""), "the visible run logs nothing")

            result, files, registry = self.run_once(setup, True, unseen_case)
            self.assertEqual(result.boxes, [], "no box where nobody sees it")
            self.assertEqual(result.events, [Event(EVENTLOG_ERROR_TYPE, 0, ICON_EVENTS[box.icon], box.text)
                                             for box in expected], result.log)
            lines = "".join(f"Albufix: {box.text}\r\n" for box in expected)
            self.assertEqual(result.standard_error, lines.encode("latin-1"))
            self.assert_tree(files, seen_files)
            self.assertEqual(registry, seen_registry)

    def test_a_null_standard_error_handle_takes_no_line(self):
        unseen_case = CASES[0]
        with tempfile.TemporaryDirectory() as scratch:
            setup = Setup(self, unseen_case.case, scratch)
            result, _, _ = self.run_once(setup, True, unseen_case, standard_error="null")
            self.assertEqual([event.text for event in result.events], [REFUSED_TEXT], result.log)


def _add_case(unseen_case):
    slug = "".join(c if c.isalnum() else "_" for c in unseen_case.case.name.lower())
    setattr(UnseenDesktopTest, f"test_{slug}", lambda self: self.check_case(unseen_case))


for _case in CASES:
    _add_case(_case)

if __name__ == "__main__":
    main()
