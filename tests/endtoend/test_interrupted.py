"""Albufix interrupted where an installer meets it: killed in the middle of
its saves and run again, two runs on one folder at once, files that may not
grow past a size, memory that runs out (albufix_out_of_memory, albufix with
an allocator that refuses the save's large buffer). At every moment each sample album's path holds a whole
album, the one it shipped as or the re-based one; the original is at that
path or in the backup; and a run after a kill finishes the job.

Run as:
    python3 -B test_interrupted.py --exe build/native/albufix \\
        --make-album build/native/make_album [--vabinfo build/native/vabinfo]
or with --exe build/windows/albufix.exe (under Wine, in a prefix of its own
beside it, interrupted-wineprefix).

Natively strace kills albufix (SIGKILL) right before its Nth call of write,
link, rename, unlink or fsync, for every N that a run makes: one rule per
call, since `-e inject=CALL:signal=KILL:when=N` counts the calls of its own
rule only (write counts the registry's and stderr's writes too). A file-size
limit (prlimit --fsize, SIGXFSZ ignored) stops its writes at every size, the
registry's included. Under Wine the renames run in the wineserver, out of
strace's reach on albufix.exe, so albufix.exe is killed at timed moments
during the save of a large album instead. Whether a rename itself reaches
the disk is not tested: that takes pulling the power. Their order is: a
folder flush must lie between the backup's rename and the album's (strace
natively, with a link and with the copy made where link fails; a relay
trace of MoveFileExW and FlushFileBuffers under Wine, where
MOVEFILE_WRITE_THROUGH is ignored and a folder's FlushFileBuffers is an
fsync). Two path texts of one folder (a symbolic link natively; under Wine
the \\?\ form, a second drive letter, the 8.3 name) take one lock: a run
stopped (SIGSTOP) in its save holds it while a run through the other text
waits its 10 seconds and gives up.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "process"))

import harness  # noqa: E402
import installs  # noqa: E402
import test_endtoend as endtoend  # noqa: E402

CALLS = ("write", "link", "rename", "unlink", "fsync")
REGISTRY_FAILURE = re.compile(r"Failed to set data for '(AutoOpen|AutoAlbum|VelmFile)'$")
# Under Wine: the pages of the large album, and the moments of a kill as
# parts of the time its save takes.
LARGE_ALBUM_PAGES = 30000
# Denser near the end, where the renames are.
KILL_MOMENTS = (0.0, 0.25, 0.5, 0.75, 0.9, 0.97, 1.0, 1.005, 1.01, 1.015, 1.02, 1.03, 1.06)
TWO_AT_ONCE_ROUNDS = {False: 24, True: 4}
# A stopped run's save is caught mid-way in one of this many tries.
STOP_TRIES = 20
# The calls whose order reaches the disk: natively a rename and an fsync, its descriptor named by -y; under
# Wine the relay trace of the calls behind them, a handle's name taken from the CreateFileW that returned it.
STRACE_CALL = re.compile(r'^\d+\s+(rename|fsync)\((.*)\)\s+= 0')
RELAY_CALL = re.compile(r'^([0-9a-f]+):Call KERNEL32\.(CreateFileW|MoveFileExW|FlushFileBuffers)\((.*)\) ret=')
RELAY_RETURN = re.compile(r'^([0-9a-f]+):Ret  KERNEL32\.CreateFileW\(\) retval=([0-9a-f]+)')
RELAY_TEXT = re.compile(r'L"((?:[^"\\]|\\.)*)"')
# CreateFileW's access for a folder that is opened to be flushed.
GENERIC_WRITE = "40000000"
# Natively: microseconds that a slowed run waits before each of its file calls.
DELAYS = (1000, 3000, 7000, 2000, 5000)
OFFSETS = (0.0, 0.004, 0.012, 0.025, 0.05, 0.08, 0.002)


class Install:
    """An install folder with both sample albums as they ship, and the bytes a save must give each."""

    SAMPLES = (("velsamp", "VelSamp", 1), ("anicolor", "AniColor", 2))

    def __init__(self, albufix, make_album, scratch, pages=None):
        self.root = Path(scratch)
        self.folder = self.root / "Velmo"
        self.text = albufix.program_path(self.folder)
        self.original, self.saved = {}, {}
        for sample, name, version in self.SAMPLES:
            extra = pages if sample == "velsamp" else None
            # A version 1 album has room for 100 pages.
            version = 2 if extra else version
            self.original[name] = make_album.bytes(sample, version, "original", endtoend.OLD + "\\VelSamp", "",
                                                   self.root, extra)
            self.saved[name] = make_album.bytes(sample, version, "saved", self.text + "\\VelSamp", "", self.root,
                                                extra)

    def lay_out(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        (self.folder / "VelSamp").mkdir(parents=True)
        for name, data in self.original.items():
            (self.folder / f"{name}.vab").write_bytes(data)

    def path(self, name, extension):
        return self.folder / f"{name}.{extension}"

    def read(self, name, extension):
        path = self.path(name, extension)
        return path.read_bytes() if path.exists() else None

    def albums(self):
        return {name: self.read(name, "vab") for name in self.original}

    def leftovers(self):
        return sorted(path.name for path in self.folder.iterdir() if path.name.endswith(".new"))


class InterruptedTest(unittest.TestCase):
    make_album = None
    vabinfo = None

    @classmethod
    def setUpClass(cls):
        cls.albufix = harness.albufix()
        # Its own prefix: the end-to-end tests compare the registry of theirs.
        cls.prefix = cls.albufix.exe.parent / "interrupted-wineprefix"

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.addCleanup(self.scratch.cleanup)
        self.cwd = Path(self.scratch.name) / "cwd"
        self.cwd.mkdir()

    def registry(self):
        if self.albufix.windows:
            return installs.WineRegistry(self.prefix, self.scratch.name)
        return installs.NativeRegistry(Path(self.scratch.name) / "registry" / "HKEY_LOCAL_MACHINE.reg")

    def prepare(self, install, registry):
        install.lay_out()
        if not registry.windows:
            registry.prepare(endtoend.BEFORE)

    def tail(self, install):
        return " /" + install.text

    def native_argv(self, install):
        return [str(self.albufix.exe), "/" + install.text]

    def assert_sound(self, album):
        installs.assert_sound(self, self.vabinfo, album)

    def assert_whole(self, install, when, original_kept=True):
        """Each album's path holds the album as it shipped or re-based, and passes vabinfo --check; the
        original is there or in the backup, unless a second run has made the backup since."""
        for name, album in install.albums().items():
            self.assertTrue(album in (install.original[name], install.saved[name]), f"{name}.vab {when}")
            if original_kept:
                self.assertTrue(install.original[name] in (album, install.read(name, "bab")),
                                f"the original of {name} {when}")
            self.assert_sound(install.path(name, "vab"))

    def assert_finished(self, install, after_kill, result, registry, when):
        """A run after a kill: the re-based albums at their paths, the originals in the backups, or the
        re-based album where the killed run had already put it in place, and no box."""
        self.assertEqual(result.exit_code, 0, result.log)
        self.assertEqual(result.boxes, [], f"the boxes of the run {when}")
        for name in install.original:
            self.assertTrue(install.read(name, "vab") == install.saved[name], f"{name}.vab {when}")
            backup = install.original[name] if after_kill[name] == install.original[name] else install.saved[name]
            self.assertTrue(install.read(name, "bab") == backup, f"{name}.bab {when}")
            self.assert_sound(install.path(name, "vab"))
        self.assertEqual(install.leftovers(), [], when)
        if not registry.windows:
            expected = endtoend.registered(endtoend.BEFORE, install.text + "\\VelSamp.vab")
            self.assertEqual(registry.read(), endtoend.lower_keys(expected), when)

    def traced_env(self, registry):
        # LeakSanitizer cannot work in a traced process (the asan build).
        options = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        return dict(os.environ, ASAN_OPTIONS=options, **registry.env())

    def run_strace(self, install, registry, rules, log=os.devnull):
        environment = self.traced_env(registry)
        return subprocess.run(["strace", "-f", "-qq", "-o", str(log)] + rules + ["--"] + self.native_argv(install),
                              cwd=self.cwd, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=120).returncode

    def count_calls(self, install, registry, call):
        self.prepare(install, registry)
        log = Path(self.scratch.name) / "calls.log"
        self.assertEqual(self.run_strace(install, registry, ["-e", f"trace={call}"], log), 0)
        pattern = re.compile(rf"\b{call}\(")
        return sum(1 for line in log.read_text().splitlines() if pattern.search(line))

    def test_killed_at_every_call_of_its_saves_then_run_again(self):
        if self.albufix.windows:
            self.skipTest("the renames run in the wineserver, out of strace's reach: see the timed kills")
        if not shutil.which("strace"):
            self.skipTest("strace is not installed (tools/install-deps)")
        install = Install(self.albufix, self.make_album, self.scratch.name)
        registry = self.registry()
        for call in CALLS:
            calls = self.count_calls(install, registry, call)
            self.assertGreater(calls, 0, f"a run makes no {call} call")
            for n in range(1, calls + 1):
                when = f"after a kill at {call} call {n} of {calls}"
                self.prepare(install, registry)
                code = self.run_strace(install, registry, ["-e", f"trace={call}",
                                                           "-e", f"inject={call}:signal=KILL:when={n}"])
                self.assertIn(code, (-signal.SIGKILL, 128 + signal.SIGKILL), f"the run was not killed {when}")
                self.assert_whole(install, when)
                after_kill = install.albums()
                result = self.albufix.run(self.tail(install), cwd=self.cwd, env=registry.env())
                self.assert_finished(install, after_kill, result, registry, "run again " + when)

    def run_until_killed(self, install, registry, seconds_after_start):
        """Runs albufix.exe and kills it once its save of VelSamp.vab has run for that long."""
        environment = dict(os.environ, **registry.env())
        for headed in ("DISPLAY", "WAYLAND_DISPLAY"):
            environment.pop(headed, None)
        started = install.path("VelSamp", "vab.new")
        process = subprocess.Popen([str(installs.WINE_RUN), harness.windows_path(self.albufix.exe),
                                    "/" + install.text], cwd=self.cwd, env=environment, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not started.exists() and process.poll() is None:
            time.sleep(0.001)
        time.sleep(seconds_after_start)
        process.kill()
        process.wait(timeout=60)

    def time_a_save(self, install, registry):
        """How long albufix.exe takes from starting its new VelSamp.vab to renaming it into place (the
        second of two runs, the first one warming the caches)."""
        for _ in range(2):
            self.prepare(install, registry)
            environment = dict(os.environ, **registry.env())
            new = install.path("VelSamp", "vab.new")
            process = subprocess.Popen([str(installs.WINE_RUN), harness.windows_path(self.albufix.exe),
                                        "/" + install.text], cwd=self.cwd, env=environment,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            while not new.exists() and process.poll() is None:
                time.sleep(0.001)
            begin = time.monotonic()
            while new.exists() and process.poll() is None:
                time.sleep(0.001)
            took = time.monotonic() - begin
            process.wait(timeout=120)
            self.assertTrue(install.albums() == install.saved, "the albums after a run that was not killed")
        return took

    def test_killed_at_moments_of_a_large_save_then_run_again(self):
        if not self.albufix.windows:
            self.skipTest("natively the kills come at every system call of the save")
        install = Install(self.albufix, self.make_album, self.scratch.name, pages=LARGE_ALBUM_PAGES)
        registry = self.registry()
        took = self.time_a_save(install, registry)
        for part in KILL_MOMENTS:
            when = f"after a kill {part:.1%} into a save of {took:.2f} s"
            self.prepare(install, registry)
            self.run_until_killed(install, registry, part * took)
            self.assert_whole(install, when)
            after_kill = install.albums()
            result = self.albufix.run(self.tail(install), cwd=self.cwd, env=registry.env())
            self.assert_finished(install, after_kill, result, registry, "run again " + when)

    def run_delayed(self, install, registry, microseconds):
        """A native run slowed down at each of its file calls, so that another run's steps come between."""
        calls = "openat,write,close,link,rename,unlink,fsync"
        log = Path(self.scratch.name) / f"delayed-{microseconds}.log"
        environment = self.traced_env(registry)
        with open(log, "w+b") as output:
            code = subprocess.run(["strace", "-f", "-qq", "-o", os.devnull, "-e", f"trace={calls}",
                                   "-e", f"inject={calls}:delay_enter={microseconds}", "--"] + self.native_argv(install),
                                  cwd=self.cwd, env=environment, stdin=subprocess.DEVNULL, stdout=output,
                                  stderr=output, timeout=120).returncode
            output.seek(0)
            boxes, log_text = harness.boxes_from_stderr(os.fsdecode(output.read()))
        return harness.Result(code, boxes, log_text)

    def test_two_runs_at_once_lose_nothing(self):
        install = Install(self.albufix, self.make_album, self.scratch.name)
        registry = self.registry()
        slowed = not self.albufix.windows and shutil.which("strace")
        for round_number in range(TWO_AT_ONCE_ROUNDS[self.albufix.windows]):
            when = f"after two runs at once, round {round_number + 1}"
            self.prepare(install, registry)
            results = [None, None]

            def run(i):
                if slowed and i == 1:
                    # The second run starts a little later in some rounds, sooner in others.
                    time.sleep(OFFSETS[round_number % len(OFFSETS)])
                if slowed:
                    # Unequal paces, changing from round to round, interleave the runs' steps in many ways.
                    results[i] = self.run_delayed(install, registry, DELAYS[(round_number + i) % len(DELAYS)])
                else:
                    results[i] = self.albufix.run(self.tail(install), cwd=self.cwd, env=registry.env())

            threads = [threading.Thread(target=run, args=(i,)) for i in range(2)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            # Each run holds the folder's lock while it has an album open, so neither meets the other's open
            # file: on Windows too both runs save both albums and say nothing.
            for result in results:
                self.assertEqual(result.exit_code, 0, result.log)
                self.assertEqual(result.boxes, [], when)
            # The later run takes the first one's album for the one to keep.
            self.assert_whole(install, when, original_kept=False)
            for name, album in install.albums().items():
                self.assertTrue(album == install.saved[name], f"{name}.vab {when}")
                self.assertTrue(install.read(name, "bab") in (install.original[name], install.saved[name]),
                                f"{name}.bab {when}")
            self.assertEqual(install.leftovers(), [], when)

    def saving_events(self, install, registry, fallback):
        """The renames and folder flushes of a run, in order: ("rename", from, to) and ("flush", folder)."""
        if self.albufix.windows:
            environment = dict(registry.env(), WINEDEBUG="+relay")
            result = self.albufix.run(self.tail(install), cwd=self.cwd, env=environment)
            self.assertEqual(result.boxes, [], result.log[-2000:])
            return relay_events(result.log)
        log = Path(self.scratch.name) / "order.log"
        rules = ["-y", "-e", "trace=rename,fsync,link"] + (["-e", "inject=link:error=EPERM"] if fallback else [])
        self.assertEqual(self.run_strace(install, registry, rules, log), 0)
        return strace_events(log.read_text())

    def test_the_backups_name_reaches_the_disk_before_the_albums(self):
        if not self.albufix.windows and not shutil.which("strace"):
            self.skipTest("strace is not installed (tools/install-deps)")
        install = Install(self.albufix, self.make_album, self.scratch.name)
        registry = self.registry()
        # The copy where the file system has no hard links, forced natively; Wine's link always works.
        for fallback in (False,) if self.albufix.windows else (False, True):
            when = "with a copy for the backup" if fallback else "with a link for the backup"
            self.prepare(install, registry)
            events = self.saving_events(install, registry, fallback)
            for name in install.original:
                backup = events.index(("rename", str(install.path(name, "bab.new")), str(install.path(name, "bab"))))
                album = events.index(("rename", str(install.path(name, "vab.new")), str(install.path(name, "vab"))))
                self.assertIn(("flush", str(install.folder)), events[backup + 1:album], f"{name}'s renames {when}")
                self.assertTrue(install.read(name, "vab") == install.saved[name], f"{name}.vab {when}")
                self.assertTrue(install.read(name, "bab") == install.original[name], f"{name}.bab {when}")
            self.assertEqual(install.leftovers(), [], when)

    def other_texts(self, install):
        """Other path texts of the install folder: natively a symbolic link to it; under Wine its "\\\\?\\"
        form, a second drive letter (a dosdevices link to "/", like Z:) and its 8.3 name."""
        if not self.albufix.windows:
            alias = install.root / "alias"
            alias.symlink_to(install.folder, target_is_directory=True)
            return {"a symbolic link to the folder": str(alias)}
        # Asked first: it makes the prefix where there is none yet.
        short = self.short_name(install.text)
        drive = self.prefix / "dosdevices" / "y:"
        if not drive.is_symlink():
            drive.symlink_to("/")
            self.addCleanup(drive.unlink)
        return {"the \\\\?\\ form": "\\\\?\\" + install.text, "a second drive letter": "Y:" + install.text[2:],
                "the 8.3 name": short}

    def short_name(self, text):
        """The 8.3 form of a path without blanks, as Wine's cmd gives it."""
        environment = dict(os.environ, WINEPREFIX=str(self.prefix))
        shown = subprocess.run([str(installs.WINE_RUN), "cmd", "/c", f"for %I in ({text}) do @echo %~sI"],
                               env=environment, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        short = shown.stdout.decode("latin-1").strip()
        self.assertNotEqual(short.lower(), text.lower(), "the folder has no 8.3 name of its own")
        return short

    def start_stopped_in_its_save(self, install, registry):
        """A run stopped (SIGSTOP) once its new VelSamp.vab holds data and before it renames it: it holds the
        save's lock until it is continued. Under Wine the process started is albufix.exe itself."""
        new = install.path("VelSamp", "vab.new")
        for _ in range(STOP_TRIES):
            self.prepare(install, registry)
            install.path("AniColor", "vab").unlink()
            environment = dict(os.environ, **registry.env())
            command = ([str(installs.WINE_RUN), harness.windows_path(self.albufix.exe)] if self.albufix.windows
                       else [str(self.albufix.exe)])
            process = subprocess.Popen(command + ["/" + install.text], cwd=self.cwd, env=environment,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            while process.poll() is None and not (new.exists() and new.stat().st_size > 0):
                pass
            os.kill(process.pid, signal.SIGSTOP)
            if process.poll() is None and new.exists():
                return process
            os.kill(process.pid, signal.SIGCONT)
            process.wait(timeout=120)
        self.fail(f"no run was stopped in its save in {STOP_TRIES} tries")

    def test_two_path_texts_of_one_folder_take_one_lock(self):
        install = Install(self.albufix, self.make_album, self.scratch.name, pages=LARGE_ALBUM_PAGES)
        registry = self.registry()
        self.prepare(install, registry)
        for form, text in self.other_texts(install).items():
            when = f"with a run through {form} while another saves"
            first = self.start_stopped_in_its_save(install, registry)
            try:
                second = self.albufix.run(" /" + text, cwd=self.cwd, env=registry.env())
            finally:
                os.kill(first.pid, signal.SIGCONT)
                first.wait(timeout=120)
            # The second run waited its 10 seconds for the lock and gave up.
            self.assertEqual([box.text for box in second.boxes], [endtoend.SAVE_FAILURE], when)
            self.assertEqual(first.returncode, 0, when)
            self.assertTrue(install.read("VelSamp", "vab") == install.saved["VelSamp"], f"VelSamp.vab {when}")
            self.assertTrue(install.read("VelSamp", "bab") == install.original["VelSamp"], f"VelSamp.bab {when}")
            self.assertEqual(install.leftovers(), [], when)
            self.assert_sound(install.path("VelSamp", "vab"))

    def test_running_out_of_memory_in_a_save(self):
        name = "albufix_out_of_memory" + (".exe" if self.albufix.windows else "")
        starved = harness.Albufix(self.albufix.exe.parent / name)
        install = Install(self.albufix, self.make_album, self.scratch.name)
        registry = self.registry()
        self.prepare(install, registry)
        result = starved.run(self.tail(install), cwd=self.cwd, env=registry.env())
        self.assertEqual(result.exit_code, 0, result.log)
        harness.assert_boxes(self, result, [("Albufix", "Out of memory.", "stop")])
        self.assertTrue(install.albums() == install.original, "the albums after running out of memory")
        self.assertEqual([install.read(name, "bab") for name in install.original], [None, None])
        self.assertEqual(install.leftovers(), [])
        if not registry.windows:
            self.assertEqual(registry.read(), endtoend.lower_keys(endtoend.BEFORE))

    def run_with_file_size_limit(self, install, registry, limit):
        environment = dict(os.environ, **registry.env())
        completed = subprocess.run(["prlimit", f"--fsize={limit}"] + self.native_argv(install), cwd=self.cwd,
                                   env=environment, stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                                   preexec_fn=lambda: signal.signal(signal.SIGXFSZ, signal.SIG_IGN))
        texts = [line.partition(": ")[2] for line in completed.stderr.decode("latin-1").splitlines()]
        return completed.returncode, texts

    def test_a_file_size_limit_at_every_size(self):
        if self.albufix.windows:
            self.skipTest("a file-size limit does not reach into the wineserver, which writes for albufix.exe")
        install = Install(self.albufix, self.make_album, self.scratch.name)
        registry = self.registry()
        largest = max(len(saved) for saved in install.saved.values())
        for limit in range(largest + 1):
            when = f"with files limited to {limit} bytes"
            self.prepare(install, registry)
            code, boxes = self.run_with_file_size_limit(install, registry, limit)
            self.assertEqual(code, 0, when)
            self.assertEqual(install.leftovers(), [], when)
            saved = {}
            for name, album in install.albums().items():
                saved[name] = album == install.saved[name]
                self.assertTrue(saved[name] or album == install.original[name], f"{name}.vab {when}")
                backup = install.original[name] if saved[name] else None
                self.assertTrue(install.read(name, "bab") == backup, f"{name}.bab {when}")
            # Each failed save says so once, the first album's before the registry's messages.
            registry_boxes = [box for box in boxes if REGISTRY_FAILURE.match(box)]
            expected = ([] if saved["VelSamp"] else [endtoend.SAVE_FAILURE]) + registry_boxes + (
                [] if saved["AniColor"] else [endtoend.SAVE_FAILURE])
            self.assertEqual(boxes, expected, when)
            if not registry_boxes:
                expected_registry = endtoend.registered(endtoend.BEFORE, install.text + "\\VelSamp.vab")
                self.assertEqual(registry.read(), endtoend.lower_keys(expected_registry), when)
        self.assertEqual(boxes, [], "with room for every file")


def strace_events(log):
    events = []
    for line in log.splitlines():
        call = STRACE_CALL.match(line)
        if not call:
            continue
        if call.group(1) == "rename":
            events.append(("rename", *[text for text in re.findall(r'"([^"]*)"', call.group(2))]))
        else:
            events.append(("flush", call.group(2).partition("<")[2].rstrip(">")))
    return events


def relay_events(log):
    """The events of a relay trace, with the Linux paths that the native events hold."""
    events, opening, handles = [], {}, {}
    for line in log.splitlines():
        returned = RELAY_RETURN.match(line)
        if returned and returned.group(1) in opening:
            handles[returned.group(2).lstrip("0")] = opening.pop(returned.group(1))
            continue
        call = RELAY_CALL.match(line)
        if not call:
            continue
        thread, function, arguments = call.groups()
        texts = [text.replace("\\\\", "\\") for text in RELAY_TEXT.findall(arguments)]
        if function == "CreateFileW" and arguments.split(",")[1] == GENERIC_WRITE:
            opening[thread] = texts[0]
        elif function == "MoveFileExW":
            events.append(("rename", *[_linux_path(text) for text in texts]))
        elif function == "FlushFileBuffers":
            events.append(("flush", _linux_path(handles.get(arguments.lstrip("0"), "")).rstrip("/")))
    return events


def _linux_path(text):
    """A "\\\\?\\Z:\\..." path as the Linux path it names."""
    return text.removeprefix("\\\\?\\Z:").replace("\\", "/")


if __name__ == "__main__":
    installs.main(InterruptedTest)
