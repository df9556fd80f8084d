"""Albufix on whole install folders: the two sample albums, their pattern
files, the registry and what the user is shown, one row of CASES each.

Run as:
    python3 -B test_endtoend.py --exe build/native/albufix \\
        --make-album build/native/make_album [--vabinfo build/native/vabinfo]
or with --exe build/windows/albufix.exe, which runs under Wine in a prefix of
the suite's own beside it (endtoend-wineprefix). Each case checks the exit
code, the message boxes in order, every file of its folders byte for byte
(a saved album against the bytes the album store must write, its backup
against the file as it was, everything else unchanged), the registry, and
has vabinfo check every album that the run saved. PlantedNamesTest plants
links, folders and read-only files at the save's own names beforehand;
LongPathTest runs on install folders around each edge of length;
FolderFormTest gives the install folder in relative and full forms, and
with a trailing blank; HeldFilesTest (under Wine) has hold_file hold the
files of the run open, for a moment or for good, as other programs do;
LockTest (under Wine) has hold_file hold the folder's lock file as another
run does, and squat_mutex make the name of the folder's old lock first.
PlantedNamesTest plants at the lock file's name too.
"""

import os
import re
import resource
import shutil
import sys
import tempfile
import time
import unittest
from pathlib import Path
from typing import Callable, List, NamedTuple, Optional

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "process"))

import harness  # noqa: E402
import installs  # noqa: E402
from installs import TERVANE, VELMO  # noqa: E402

# Where the albums were made: a place that this machine does not have.
OLD = "C:\\Old\\Velmo"


class Places(NamedTuple):
    root: Path
    # InstallDir as the program takes it from its command line.
    install_text: str
    # A path of this machine as an album stores it, with '\' as separator.
    stored: Callable[[Path], str]


# Each pattern file kind: the PatternFile an album ships with, and the one
# the run must leave in it.
PATTERNS = {
    "empty": (lambda p: "", lambda p: ""),
    "old location": (lambda p: OLD + "\\Patterns\\paper.bmp", lambda p: p.install_text + "\\Patterns\\paper.bmp"),
    # Also in the install folder's Patterns: the file where it is wins.
    "existing elsewhere": (lambda p: p.stored(p.root / "elsewhere" / "stone.bmp"),
                           lambda p: p.stored(p.root / "elsewhere" / "stone.bmp")),
    "in neither place": (lambda p: OLD + "\\Patterns\\gone.bmp", lambda p: ""),
    "an existing folder": (lambda p: p.stored(p.root / "elsewhere" / "paper.bmp"),
                           lambda p: p.install_text + "\\Patterns\\paper.bmp"),
    "a trailing backslash": (lambda p: OLD + "\\Patterns\\", lambda p: ""),
}


class Album(NamedTuple):
    version: int = 2
    pattern: str = "old location"
    # "sound", "missing", "not an album", "read-only" or a damaged form of make_album.
    state: str = "sound"
    # The backup file beforehand: None, "old file", "read-only old file" or "folder".
    backup: Optional[str] = None
    # Whether the run saves it.
    saved: bool = True


UNTOUCHED = Album(saved=False)
MISSING = Album(state="missing", saved=False)


class Case(NamedTuple):
    name: str
    velsamp: Album = Album(version=1)
    anicolor: Album = Album(version=2)
    # The texts of the boxes shown, in order, from the paths of both albums.
    boxes: Callable[[str, str], List[str]] = lambda first, second: []
    registered: bool = True
    # The registry beforehand: "filled", "empty", "uncreatable" (the run's
    # keys cannot be created) or "unwritable" (their values cannot be written).
    registry: str = "filled"
    trailing_backslash: bool = False
    # Whether the run must stay far below the memory that believing a list count would take.
    bounded_memory: bool = False
    # Why the case cannot be made under Wine.
    wine_gap: str = ""


def load_failure(path, why):
    return [f"{path} {why}", f"{path} Album Load failure!"]


SAVE_FAILURE = " Album Save failure!"
STRING_READ_FAILURE = "String Read failure!"


def damaged(form):
    return Album(version=2, state=form, saved=False)


CASES = [
    Case("a sound run shows nothing"),
    Case("versions the other way round and no registry keys beforehand", velsamp=Album(version=2),
         anicolor=Album(version=1), registry="empty"),
    Case("an empty pattern file stays empty", velsamp=Album(version=1, pattern="empty")),
    Case("an existing pattern file stays wherever it lies", velsamp=Album(version=1, pattern="existing elsewhere"),
         anicolor=Album(version=2, pattern="existing elsewhere")),
    Case("a pattern file in neither place becomes empty", velsamp=Album(version=1, pattern="in neither place"),
         anicolor=Album(version=2, pattern="in neither place")),
    Case("a pattern file that is a folder is re-based", velsamp=Album(version=1, pattern="an existing folder")),
    Case("a pattern file with a trailing backslash becomes empty",
         velsamp=Album(version=1, pattern="a trailing backslash"),
         anicolor=Album(version=2, pattern="a trailing backslash")),
    Case("a trailing backslash on the install folder doubles it in every path", trailing_backslash=True,
         anicolor=Album(state="not an album", saved=False),
         boxes=lambda first, second: load_failure(second, "is not a valid Album!")),
    Case("first album missing", velsamp=MISSING, anicolor=UNTOUCHED, registered=False,
         boxes=lambda first, second: ["VelSamp.vab not found!  -  Bye!"]),
    Case("first album not an album", velsamp=Album(state="not an album", saved=False), anicolor=UNTOUCHED,
         registered=False, boxes=lambda first, second: load_failure(first, "is not a valid Album!")),
    Case("first album read-only", velsamp=Album(version=1, state="read-only", saved=False), anicolor=UNTOUCHED,
         registered=False, boxes=lambda first, second: load_failure(first, "could not be opened!")),
    Case("existing backups are replaced", velsamp=Album(version=1, backup="old file"),
         anicolor=Album(version=2, backup="old file")),
    # The backup cannot take the album's place: the save fails with a message,
    # and the run goes on as after a save.
    Case("first save fails", velsamp=Album(version=1, pattern="empty", backup="folder",
                                                              saved=False),
         boxes=lambda first, second: ["Album Backup failure!"]),
    Case("second save fails", anicolor=Album(version=2, backup="folder", saved=False),
         boxes=lambda first, second: ["Album Backup failure!"]),
    Case("a read-only old backup cannot be deleted", velsamp=Album(version=1, backup="read-only old file", saved=False),
         boxes=lambda first, second: ["Album Backup failure!"]),
    # A damaged album is found out before anything is renamed: the save says
    # so, the album stays as it was, and the run goes on as after a save.
    Case("a page count of the int32 maximum", velsamp=damaged("absurd-count"),
         boxes=lambda first, second: [SAVE_FAILURE]),
    Case("a page chain that loops", velsamp=damaged("looping-chain"), boxes=lambda first, second: [SAVE_FAILURE]),
    Case("a next page outside the file", anicolor=damaged("next-outside"),
         boxes=lambda first, second: [SAVE_FAILURE]),
    Case("a first page outside the file", velsamp=damaged("first-outside"),
         boxes=lambda first, second: [SAVE_FAILURE]),
    # List counts of the int32 maximum before 2 GiB of zero bytes (sparse files).
    Case("an album list that would exhaust memory", velsamp=Album(version=1), anicolor=damaged("album-list-bomb"),
         boxes=lambda first, second: [STRING_READ_FAILURE, f"{second} Album Load failure!"],
         bounded_memory=True),
    Case("a slot list that would exhaust memory", velsamp=damaged("slot-list-bomb"),
         boxes=lambda first, second: [STRING_READ_FAILURE, SAVE_FAILURE], bounded_memory=True),
    Case("registry keys that cannot be created are skipped", registry="uncreatable", registered=False),
    Case("registry values that cannot be written", registry="unwritable", registered=False,
         boxes=lambda first, second: ["Failed to set data for 'AutoOpen'", "Failed to set data for 'VelmFile'"],
         wine_gap="Wine lets every key that opens take values: nothing makes RegSetValueExA fail there"),
    Case("second album missing", anicolor=MISSING),
    Case("second album not an album", anicolor=Album(state="not an album", saved=False),
         boxes=lambda first, second: load_failure(second, "is not a valid Album!")),
]

BEFORE = {
    VELMO: {"AutoOpen": 0, "AutoAlbum": 5, "Language": "en"},
    TERVANE: {"BkgPFile": OLD + "\\Patterns\\paper.bmp", "VelSSCfg": OLD + "\\slides.cfg",
              "VelmFile": OLD + "\\VelSamp.vab", "Speed": 3},
}

PATTERN_BYTES = {"paper.bmp": b"BM paper pattern", "stone.bmp": b"BM stone pattern"}


def registered(before, album_path):
    after = {key: dict(values) for key, values in before.items()}
    after.setdefault(VELMO, {}).update({"AutoOpen": 1, "AutoAlbum": album_path})
    tervane = after.setdefault(TERVANE, {})
    tervane["VelmFile"] = album_path
    for gone in ("BkgPFile", "VelSSCfg"):
        tervane.pop(gone, None)
    return after


def lower_keys(keys):
    return {key.lower(): values for key, values in keys.items()}


# Files larger than this are told apart by what the file system says of them.
LARGE_FILE = 16 << 20
# Far more than a run takes, far less than believing a damaged list count does.
MEMORY_BOUND_KIB = 512 << 10


def tree(root):
    """Every folder and file below root: a folder as None, a file as its bytes and whether it is writable.

    A large file (a sparse album of 2 GiB) is left unchanged by a run that keeps
    its inode, size and modification time: its bytes are not read.
    """
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders:
            found[os.path.relpath(os.path.join(folder, name), root)] = None
        for name in files:
            path = Path(folder) / name
            status = path.stat()
            content = (("large", status.st_ino, status.st_size, status.st_mtime_ns) if status.st_size > LARGE_FILE
                       else path.read_bytes())
            found[os.path.relpath(path, root)] = (content, status.st_mode & 0o222 != 0)
    return found


class Setup:
    """One case laid out in a scratch folder.

    The install folder is the root's "Velmo" unless `install` names another
    folder below the root; `stored` names a path as the program writes it
    (by default the harness's form); `program`, when given, is copied into
    the install folder as an installer puts it there.
    """

    def __init__(self, test, case, scratch, install=None, stored=None, program=None):
        self.case = case
        self.program = program
        self.scratch = Path(scratch)
        self.root = self.scratch / "case"
        self.install = install or self.root / "Velmo"
        self.cwd = self.root / "cwd"
        stored = stored or self.stored_name(test.albufix)
        install_text = stored(self.install) + ("\\" if case.trailing_backslash else "")
        self.places = Places(self.root, install_text, stored)
        self.make_album = test.make_album
        self.first = install_text + "\\VelSamp.vab"
        self.second = install_text + "\\AniColor.vab"

    @staticmethod
    def stored_name(albufix):
        if albufix.windows:
            return harness.windows_path
        return lambda path: os.path.abspath(path).replace("/", "\\")

    def lay_out(self):
        for folder in (self.install / "VelSamp", self.install / "Patterns", self.cwd,
                       self.root / "elsewhere" / "paper.bmp"):
            folder.mkdir(parents=True)
        for name, data in PATTERN_BYTES.items():
            (self.install / "Patterns" / name).write_bytes(data)
        (self.root / "elsewhere" / "stone.bmp").write_bytes(PATTERN_BYTES["stone.bmp"])
        if self.program:
            shutil.copyfile(self.program, self.install / Path(self.program).name)
        for sample, name, album in self.albums():
            self.lay_out_album(sample, name, album)

    def albums(self):
        """Each sample album: make_album's name for it, its file name without extension, its case."""
        return [("velsamp", "VelSamp", self.case.velsamp), ("anicolor", "AniColor", self.case.anicolor)]

    def lay_out_album(self, sample, name, album):
        file = self.install / f"{name}.vab"
        if album.state == "not an album":
            file.write_bytes(b"VelmoVer03.00\0 not an album of any version\n")
        elif album.state != "missing":
            old_pattern = PATTERNS[album.pattern][0](self.places)
            form = "original" if album.state in ("sound", "read-only") else album.state
            self.make_album.write(sample, album.version, form, OLD + "\\VelSamp", old_pattern, file)
        if album.state == "read-only":
            file.chmod(0o444)
        backup = self.install / f"{name}.bab"
        if album.backup == "folder":
            backup.mkdir()
        elif album.backup:
            backup.write_bytes(b"an older backup of " + name.encode())
            if album.backup == "read-only old file":
                backup.chmod(0o444)

    def saved_bytes(self, sample, album):
        new_pattern = PATTERNS[album.pattern][1](self.places)
        return self.make_album.bytes(sample, album.version, "saved", self.places.install_text + "\\VelSamp",
                                     new_pattern, self.scratch)

    def expected_tree(self, before):
        after = dict(before)
        for sample, name, album in self.albums():
            if album.saved:
                vab = os.path.relpath(self.install / f"{name}.vab", self.root)
                after[os.path.relpath(self.install / f"{name}.bab", self.root)] = before[vab]
                after[vab] = (self.saved_bytes(sample, album), True)
        return after

    def saved_albums(self):
        return [self.install / f"{name}.vab" for _, name, album in self.albums() if album.saved]


class InstallChecks:
    """Laying out a case, running it and checking all it changed; for a TestCase."""

    make_album = None
    vabinfo = None
    albufix = None
    prefix = None

    @classmethod
    def take_programs(cls, prefix_name):
        cls.albufix = harness.albufix()
        if cls.vabinfo is None:
            print("note: no vabinfo built: the saved albums are compared byte for byte but not checked by vabinfo",
                  file=sys.stderr)
        cls.prefix = cls.albufix.exe.parent / prefix_name

    def registry_for(self, setup):
        if self.albufix.windows:
            return installs.WineRegistry(self.prefix, setup.scratch)
        if setup.case.registry == "uncreatable":
            # Its folder would have to be made below a file.
            (setup.root / "plain").write_text("a file, not a folder\n")
            return installs.NativeRegistry(setup.root / "plain" / "registry" / "HKEY_LOCAL_MACHINE.reg")
        return installs.NativeRegistry(setup.scratch / "registry" / "HKEY_LOCAL_MACHINE.reg")

    def prepare_registry(self, registry, case):
        before = BEFORE if case.registry in ("filled", "unwritable") else None
        registry.prepare(before)
        if case.registry == "unwritable":
            # The posix backend writes the new file beside the old one; a folder in its way stops every write.
            Path(str(registry.file) + ".new").mkdir()
        return before or {}

    def run_albufix(self, setup, registry):
        tail = " /" + setup.places.install_text
        if self.albufix.windows and setup.case.registry == "uncreatable":
            helper = self.albufix.exe.parent / "hold_volatile_key.exe"
            with installs.volatile_key(helper, registry, "Software\\Quorix"):
                return self.albufix.run(tail, cwd=setup.cwd, env=registry.env()), registry.read()
        return self.albufix.run(tail, cwd=setup.cwd, env=registry.env()), registry.read()

    def check(self, case):
        with tempfile.TemporaryDirectory() as scratch:
            self.check_run(Setup(self, case, scratch), self.run_albufix)

    def check_run(self, setup, run):
        """Lays the case out, calls run(setup, registry) for (result, registry after) and checks it all."""
        case = setup.case
        setup.lay_out()
        registry = self.registry_for(setup)
        registry_before = self.prepare_registry(registry, case)
        before = tree(setup.root)
        expected_tree = setup.expected_tree(before)

        result, registry_after = run(setup, registry)

        self.assertEqual(result.exit_code, 0, result.log)
        if case.bounded_memory:
            # The largest process this test has waited for.
            peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
            self.assertLess(peak, MEMORY_BOUND_KIB, "peak memory of the run in KiB")
        harness.assert_boxes(self, result, [("Albufix", text, "none")
                                            for text in case.boxes(setup.first, setup.second)])
        self.assert_tree(tree(setup.root), expected_tree)
        expected_registry = registered(registry_before, setup.first) if case.registered else registry_before
        self.assertEqual(registry_after, lower_keys(expected_registry))
        for album in setup.saved_albums():
            self.assert_sound(album)

    def assert_tree(self, found, expected):
        self.assertEqual(sorted(found), sorted(expected), "the files and folders after the run")
        for name, content in expected.items():
            self.assertEqual(found[name], content, f"{name} after the run")

    def assert_sound(self, album):
        installs.assert_sound(self, self.vabinfo, album)



class EndToEndTest(InstallChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.take_programs("endtoend-wineprefix")

    def run_case(self, case):
        if case.wine_gap and self.albufix.windows:
            self.skipTest(case.wine_gap)
        self.check(case)


BACKUP_FAILURE = "Album Backup failure!"
# The folder's lock, there while a run holds it.
LOCK_FILE = "albufix.lock"
# The names of a run that a planted file can take, and what the save says
# when it cannot use what lies there: at the lock's name both saves.
PLANTED_NAMES = {"VelSamp.vab.new": SAVE_FAILURE, "VelSamp.bab.new": BACKUP_FAILURE, "VelSamp.bab": BACKUP_FAILURE,
                 LOCK_FILE: SAVE_FAILURE}


def _read_only_file(place, setup):
    place.write_bytes(b"a read-only leftover")
    place.chmod(0o444)


# Each thing planted at a name before the run, made from the name's path and the Setup.
PLANTS = {
    "a link to a file outside": lambda place, setup: place.symlink_to(setup.outside),
    "a link to the album": lambda place, setup: place.symlink_to(setup.install / "VelSamp.vab"),
    "a dangling link": lambda place, setup: place.symlink_to(setup.root / "nowhere"),
    "a hard link of a file outside": lambda place, setup: os.link(setup.outside, place),
    "a folder": lambda place, setup: place.mkdir(),
    "a link to a folder": lambda place, setup: place.symlink_to(setup.outside.parent, target_is_directory=True),
    "a read-only leftover": _read_only_file,
    "a plain leftover": lambda place, setup: place.write_bytes(b"a leftover of a killed run or a power loss"),
}


def planted_outcome(name, plant, windows):
    """Whether the save goes on past what was planted at the name (it replaces or removes it), else its message.

    A hard link of another file is a plain file of the folder: removing that name is harmless. At the old
    backup's name a link is replaced like any old backup, but for a folder behind it under Wine, which will
    not rename over it, and a link to the album under Wine, whose rename then does nothing.
    """
    if plant in ("a hard link of a file outside", "a plain leftover"):
        return None
    if name != "VelSamp.bab":
        return PLANTED_NAMES[name]
    if plant in ("a folder", "a read-only leftover"):
        return BACKUP_FAILURE
    if windows and plant in ("a link to the album", "a link to a folder"):
        return BACKUP_FAILURE
    return None


def lstat_tree(root):
    """Every name below root as it lies, links not followed: a link as its target, a folder as None, a file as
    its bytes and whether it is writable."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = Path(folder) / name
            relative = os.path.relpath(path, root)
            if path.is_symlink():
                found[relative] = ("link", os.readlink(path))
            elif path.is_dir():
                found[relative] = None
            else:
                found[relative] = (path.read_bytes(), path.stat().st_mode & 0o222 != 0)
    return found


class PlantedNamesTest(InstallChecks, unittest.TestCase):
    """Whatever lies at a name of the save before the run: nothing outside the install folder is written,
    deleted or replaced, the album and its original are kept, and the save leaves nothing of its own."""

    @classmethod
    def setUpClass(cls):
        # The end-to-end tests' prefix, taken in turn: its registry is not compared here.
        cls.take_programs("endtoend-wineprefix")

    def check_planted(self, name, plant):
        with tempfile.TemporaryDirectory() as scratch:
            setup = Setup(self, Case(f"{plant} at {name}"), scratch)
            setup.lay_out()
            setup.outside = setup.root / "outside" / "victim.txt"
            setup.outside.parent.mkdir()
            setup.outside.write_bytes(b"a file outside the install folder")
            PLANTS[plant](setup.install / name, setup)
            before = lstat_tree(setup.root)
            result, _ = self.run_albufix(setup, self.registry_for(setup))
            failure = planted_outcome(name, plant, self.albufix.windows)
            # What lies at the lock's name stops both saves.
            failed = ([] if not failure else ["VelSamp", "AniColor"] if name == LOCK_FILE else ["VelSamp"])

            self.assertEqual(result.exit_code, 0, result.log)
            harness.assert_boxes(self, result, [("Albufix", failure, "none")] * len(failed))
            self.assert_tree(lstat_tree(setup.root), self.expected_after(setup, before, name, failed))
            for album in setup.saved_albums()[len(failed):]:
                self.assert_sound(album)

    def expected_after(self, setup, before, name, failed):
        after = dict(before)
        for sample, album_name, album in setup.albums():
            if album_name in failed:
                continue
            vab = os.path.relpath(setup.install / f"{album_name}.vab", setup.root)
            after[os.path.relpath(setup.install / f"{album_name}.bab", setup.root)] = before[vab]
            after[vab] = (setup.saved_bytes(sample, album), True)
        if not failed and name != "VelSamp.bab":
            del after[os.path.relpath(setup.install / name, setup.root)]
        return after


def _add_planted_test(name, plant):
    slug = "".join(c if c.isalnum() else "_" for c in f"{plant} at {name}".lower())
    setattr(PlantedNamesTest, f"test_{slug}", lambda self: self.check_planted(name, plant))


for _name in PLANTED_NAMES:
    for _plant in PLANTS:
        _add_planted_test(_name, _plant)


# An album's text holds at most 259 bytes: the install folder's longest
# with the re-based pattern file ("\Patterns\paper.bmp") and with the
# album folder ("\VelSamp").
TEXT_LIMIT = 259
LONGEST_FOR_PATTERN = TEXT_LIMIT - len("\\Patterns\\paper.bmp")
LONGEST_FOR_ALBUM_FOLDER = TEXT_LIMIT - len("\\VelSamp")
# Where the ANSI calls, which stop at 260 characters under Wine, lost the
# pattern file (242), AniColor.vab (248) and both albums (249).
ANSI_EDGES = (242, 248, 249)
STRING_WRITE_FAILURE = "String Write failure!"


def folder_of_length(root, stored, length):
    """A folder below root whose text, as the program gets it, is `length` characters long, in parts of at
    most 199 characters."""
    folder = root / "Velmo"
    while len(stored(folder)) < length:
        room = length - len(stored(folder))
        folder = folder.with_name(folder.name + "x" * room) if room <= 100 else folder / ("x" * 99)
    return folder


def long_folder_case(length, pattern_present):
    """Both albums in a folder of `length` characters, their pattern file in its Patterns or in neither place:
    saved where every text fits, else both saves fail on the text and leave the albums as they were."""
    fits = length <= LONGEST_FOR_ALBUM_FOLDER and (length <= LONGEST_FOR_PATTERN or not pattern_present)
    pattern = "old location" if pattern_present else "in neither place"
    boxes = [] if fits else 2 * [STRING_WRITE_FAILURE, SAVE_FAILURE]
    return Case(f"a folder of {length}, pattern {'present' if pattern_present else 'absent'}",
                velsamp=Album(version=1, pattern=pattern, saved=fits),
                anicolor=Album(version=2, pattern=pattern, saved=fits), boxes=lambda first, second: boxes)


class LongPathTest(InstallChecks, unittest.TestCase):
    """Install folders around each edge of length: the pattern file's text (240/241), the ANSI calls' old limits
    (242, 248, 249), the album folder's text (251/252) and far beyond MAX_PATH. No album is missed and no pattern
    file that exists is emptied; where a text does not fit, the save says so and the album stays as it was."""

    @classmethod
    def setUpClass(cls):
        cls.take_programs("endtoend-wineprefix")

    def check_length(self, length, case):
        with tempfile.TemporaryDirectory() as scratch:
            stored = Setup.stored_name(self.albufix)
            install = folder_of_length(Path(scratch) / "case", stored, length)
            setup = Setup(self, case, scratch, install=install)
            self.assertEqual(len(setup.places.install_text), length)
            self.check_run(setup, self.run_albufix)

    def test_each_edge_of_length_with_the_pattern_file_present_and_absent(self):
        lengths = (LONGEST_FOR_PATTERN, LONGEST_FOR_PATTERN + 1) + ANSI_EDGES + (
            LONGEST_FOR_ALBUM_FOLDER, LONGEST_FOR_ALBUM_FOLDER + 1, 300)
        for length in lengths:
            for present in (True, False):
                with self.subTest(length=length, pattern_present=present):
                    self.check_length(length, long_folder_case(length, present))

    def test_a_failed_save_beyond_max_path_deletes_what_it_made(self):
        self.check_length(ANSI_EDGES[-1], Case("a backup that cannot be replaced",
                                              anicolor=Album(version=2, pattern="empty"),
                                              velsamp=Album(version=1, pattern="empty", backup="folder",
                                                            saved=False),
                                              boxes=lambda first, second: [BACKUP_FAILURE]))


REFUSAL = "Install Directory not determined  -  Bye!"


class FolderForm(NamedTuple):
    name: str
    # The install folder's text on the command line, from its full text as the program writes it.
    text: Callable[[str], str]
    # The message that ends the run, for a folder that is not taken; None when the run is accepted.
    refusal: Optional[str]
    # The run's current folder: the install folder's parent ("root") or a folder beside it ("cwd").
    cwd: str = "root"
    # "windows" for a form of a Windows path alone, "native" for one of the native build's.
    build: str = ""
    # Under Wine, whether the install folder lies below the prefix's drive C: rather than on Z:.
    drive_c: bool = False


# Every refused form names the install folder from the current folder or drive; natively the full text is
# "\tmp\...\Velmo", as `albufix /\tmp\...` gives it.
FOLDER_FORMS = [
    FolderForm("a bare name", lambda full: "Velmo", REFUSAL),
    FolderForm("a name after a dot", lambda full: ".\\Velmo", REFUSAL),
    FolderForm("a name after two dots", lambda full: "..\\Velmo", REFUSAL, cwd="cwd"),
    FolderForm("a drive and a name without a separator", lambda full: "Z:Velmo", REFUSAL),
    FolderForm("a path from the current drive's root", lambda full: full[2:], REFUSAL, build="windows"),
    FolderForm("the full path", lambda full: full, None),
    FolderForm("the full path with slashes", lambda full: full.replace("\\", "/"), None),
    FolderForm("the long form of the full path", lambda full: "\\\\?\\" + full, None, build="windows"),
    FolderForm("a full path on drive C", lambda full: full, None, build="windows", drive_c=True),
    # The folder's own name loses its trailing blank, a folder inside a path does not.
    FolderForm("a blank after the full path", lambda full: full + " ", "VelSamp.vab not found!  -  Bye!"),
]


class FolderFormTest(InstallChecks, unittest.TestCase):
    """The install folder in each form: one that is not a full path is refused even where it names the folder
    from the current one, and changes no file and no value; the full forms are accepted, and a trailing blank
    finds the folder but not its albums."""

    @classmethod
    def setUpClass(cls):
        cls.take_programs("endtoend-wineprefix")

    def check_form(self, form):
        if form.build and form.build != ("windows" if self.albufix.windows else "native"):
            self.skipTest(f"a form of the {form.build} build's paths")
        case = Case(form.name) if form.refusal is None else Case(
            form.name, velsamp=Album(version=1, saved=False), anicolor=UNTOUCHED, registered=False,
            boxes=lambda first, second: [form.refusal])
        with self.scratch(form) as scratch:
            default = self.stored_form(form, scratch)
            install = Path(scratch) / "case" / "Velmo"
            setup = Setup(self, case, scratch,
                          stored=lambda path: form.text(default(path)) if path == install else default(path))
            cwd = setup.root if form.cwd == "root" else setup.cwd

            def run(setup, registry):
                return self.albufix.run(" /" + setup.places.install_text, cwd=cwd, env=registry.env()), \
                    registry.read()

            self.check_run(setup, run)

    def scratch(self, form):
        return tempfile.TemporaryDirectory(dir=self.prefix / "drive_c" if form.drive_c else None)

    def stored_form(self, form, scratch):
        if not form.drive_c:
            return Setup.stored_name(self.albufix)
        drive_c = self.prefix / "drive_c"
        return lambda path: "C:\\" + str(Path(path).relative_to(drive_c)).replace("/", "\\")


def _add_folder_form(form):
    slug = "".join(c if c.isalnum() else "_" for c in form.name.lower())
    setattr(FolderFormTest, f"test_{slug}", lambda self: self.check_form(form))


for _form in FOLDER_FORMS:
    _add_folder_form(_form)


class Hold(NamedTuple):
    """A file of the install folder that another program holds open during the run."""
    name: str
    file: str
    # Any of "rwd": what the holder shares, reading, writing, deleting.
    sharing: str = "rw"
    # How long, from the run's start or the name's first moment; None: for good.
    milliseconds: Optional[int] = 1500
    # Held from the moment the name appears.
    appear: bool = False
    # VelSamp's old backup beforehand, as Album.backup.
    backup: Optional[str] = None
    # A killed save's VelSamp.vab.new lies in the folder beforehand.
    leftover: bool = False


HOLDS = [Hold(f"the album held sharing {sharing}{beside}", "VelSamp.vab", sharing=letters, backup=backup)
         for sharing, letters in (("reading and writing", "rw"), ("reading, writing and deleting", "rwd"),
                                  ("reading only", "r"))
         for beside, backup in (("", None), (" beside an old backup", "old file"))] + [
    Hold("the old backup held", "VelSamp.bab", backup="old file"),
    Hold("the new album held from its first moment", "VelSamp.vab.new", milliseconds=1000, appear=True),
    Hold("a killed save's leftover held sharing deleting", "VelSamp.vab.new", sharing="rwd", milliseconds=1000,
         leftover=True),
]
# A run ends this long after a hold that it waited for has ended, at the latest.
AFTER_HOLD_SECONDS = 3
# A run that meets a hold for good ends within this.
HELD_FOR_GOOD_SECONDS = 12
LEFTOVER = b"the first bytes of a killed save's new album"


class HeldFilesTest(InstallChecks, unittest.TestCase):
    """Another program holds a file of the run open for a moment, as virus scanners and indexers do, or for
    good, as the album application does (under Wine: the posix backend has no such holds). A moment's hold
    is waited for and the run saves both albums as if nothing had held them; a hold for good ends in the
    save's message, with the album and its old backup as they were and nothing of the save's own left."""

    @classmethod
    def setUpClass(cls):
        cls.take_programs("endtoend-wineprefix")
        if not cls.albufix.windows:
            raise unittest.SkipTest("only Windows holds a file against a rename, a removal or an open")

    def check_hold(self, hold, case, bound_seconds):
        with tempfile.TemporaryDirectory() as scratch:
            setup = Setup(self, case, scratch)
            lay_out = setup.lay_out

            def lay_out_with_leftover():
                lay_out()
                if hold.leftover:
                    (setup.install / "VelSamp.vab.new").write_bytes(LEFTOVER)

            setup.lay_out = lay_out_with_leftover
            if hold.leftover:
                expected_tree = setup.expected_tree
                setup.expected_tree = lambda before: {name: content for name, content in expected_tree(before).items()
                                                      if not name.endswith(".new")}
            self.check_run(setup, lambda setup, registry: self.run_held(setup, registry, hold, bound_seconds))

    def run_held(self, setup, registry, hold, bound_seconds):
        helper = self.albufix.exe.parent / "hold_file.exe"
        with installs.held_file(helper, registry, setup.install / hold.file, hold.sharing, hold.milliseconds,
                                hold.appear) as held:
            started = time.monotonic()
            result = self.albufix.run(" /" + setup.places.install_text, cwd=setup.cwd, env=registry.env())
            took = time.monotonic() - started
            self.assertTrue(held.said("held"), f"{hold.file} was never held")
        self.assertLess(took, bound_seconds, "seconds that the run took")
        return result, registry.read()

    def test_a_moments_hold_fails_nothing(self):
        for hold in HOLDS:
            with self.subTest(hold.name):
                self.check_hold(hold, Case(hold.name, velsamp=Album(version=1, backup=hold.backup)),
                                hold.milliseconds / 1000 + AFTER_HOLD_SECONDS)

    def test_a_hold_for_good_fails_the_save_and_leaves_nothing(self):
        hold = Hold("the album held for good", "VelSamp.vab", milliseconds=None, backup="old file")
        case = Case(hold.name, velsamp=Album(version=1, backup=hold.backup, saved=False),
                    boxes=lambda first, second: [BACKUP_FAILURE])
        self.check_hold(hold, case, HELD_FOR_GOOD_SECONDS)


    def test_nothing_held_nothing_waited_for(self):
        """A sound run waits for nothing and adds one call to its saves, the check that the album can be
        renamed; a failure with a lasting cause fails at once. Told from Wine's relay trace: the waits of the
        tries again are Sleep calls."""
        lasting = [case for case in CASES if case.name in ("a read-only old backup cannot be deleted",
                                                            "first save fails")]
        for case in [CASES[0]] + lasting:
            with self.subTest(case.name), tempfile.TemporaryDirectory() as scratch:
                traced = {}

                def run(setup, registry):
                    result = self.albufix.run(" /" + setup.places.install_text, cwd=setup.cwd,
                                              env=dict(registry.env(), WINEDEBUG="+relay"))
                    traced["log"] = result.log
                    return result, registry.read()

                self.check_run(Setup(self, case, scratch), run)
                self.assertNotIn("Call KERNEL32.Sleep(", traced["log"])
                if case is CASES[0]:
                    self.assertEqual(len(RENAME_CHECK.findall(traced["log"])), 2, "checks that an album can be renamed")


# How the old lock's name is made first by another user: a mutex held and open to all, one that denies all, an
# event.
SQUATS = ("open", "denying", "event")
# The lock's wait for another run, twice: the run's two albums.
BOTH_LOCK_WAITS_SECONDS = 2 * 10


class LockTest(InstallChecks, unittest.TestCase):
    """The folder's lock is its lock file, which only another run can hold (under Wine: natively the two-runs
    tests in test_interrupted.py hold it): another run's hold is waited for, 10 s at most for each album, and
    no name that another user can make first holds up a run."""

    @classmethod
    def setUpClass(cls):
        cls.take_programs("endtoend-wineprefix")
        if not cls.albufix.windows:
            raise unittest.SkipTest("a Windows lock file and Windows object names")

    def run_timed(self, setup, registry, holding):
        """The run with the block that `holding` gives around it; the result, the registry after and the
        seconds that the run took."""
        with holding:
            started = time.monotonic()
            result = self.albufix.run(" /" + setup.places.install_text, cwd=setup.cwd, env=registry.env())
            took = time.monotonic() - started
        return result, registry.read(), took

    def check_held(self, case, holder, seconds_between):
        """The case run while `holder(setup, registry)` holds something; the run took between the bounds."""
        took = {}

        def run(setup, registry):
            result, after, took["seconds"] = self.run_timed(setup, registry, holder(setup, registry))
            return result, after

        with tempfile.TemporaryDirectory() as scratch:
            self.check_run(Setup(self, case, scratch), run)
        low, high = seconds_between
        self.assertGreater(took["seconds"], low, "seconds that the run took")
        self.assertLess(took["seconds"], high, "seconds that the run took")

    def lock_held(self, milliseconds, way="lock", sharing=""):
        helper = self.albufix.exe.parent / "hold_file.exe"
        return lambda setup, registry: installs.held_file(helper, registry, setup.install / LOCK_FILE, sharing,
                                                          milliseconds, way=way)

    def test_the_old_lock_name_made_first_holds_up_nothing(self):
        helper = self.albufix.exe.parent / "squat_mutex.exe"
        for kind in SQUATS:
            with self.subTest(kind):
                self.check_held(Case(f"the old lock's name made as {kind}"),
                                lambda setup, registry: installs.squatted_mutex(helper, registry, kind, setup.install),
                                (0, BOTH_LOCK_WAITS_SECONDS / 2))

    def test_another_runs_lock_held_for_a_moment_is_waited_for(self):
        hold_seconds = 1
        self.check_held(Case("the lock held for a moment"), self.lock_held(hold_seconds * 1000),
                        (hold_seconds, hold_seconds + AFTER_HOLD_SECONDS))

    def test_a_lock_file_glimpsed_for_a_moment_stays_after_its_run_until_it_is_let_go(self):
        """Another program opens the first album's lock for its attributes, which no sharing refuses: the lock
        file stays after that run's close until the program closes it too, and the second album's lock waits."""
        self.check_held(Case("the lock glimpsed for a moment"), self.lock_held(1000, "glimpse", "rwd"),
                        (0, 1 + AFTER_HOLD_SECONDS))

    def test_another_runs_lock_held_for_good_fails_both_saves(self):
        case = Case("the lock held for good", velsamp=Album(version=1, saved=False),
                    anicolor=Album(version=2, saved=False), boxes=lambda first, second: 2 * [SAVE_FAILURE])
        self.check_held(case, self.lock_held(None), (BOTH_LOCK_WAITS_SECONDS, BOTH_LOCK_WAITS_SECONDS + 10))


# The relay trace of CreateFileW opening a file for DELETE access alone: the check that it can be renamed.
RENAME_CHECK = re.compile(r"Call KERNEL32\.CreateFileW\([0-9a-f]+ L\"[^\"]*\.vab\",00010000,")


def _add_test(case):
    slug = "".join(c if c.isalnum() else "_" for c in case.name.lower())
    setattr(EndToEndTest, f"test_{slug}", lambda self: self.run_case(case))


for _case in CASES:
    _add_test(_case)


def main():
    """harness.main() for a script of InstallChecks, taking --make-album and --vabinfo too."""
    installs.main(InstallChecks)


if __name__ == "__main__":
    main()
