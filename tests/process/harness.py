"""Runs Albufix as a whole process and reports what it showed.

One interface for both builds:

    from harness import Albufix
    albufix = Albufix("build/windows/albufix.exe")   # Albufix() takes build/native/albufix
    folder = albufix.program_path("/tmp/x/Velmo")    # "Z:\\tmp\\x\\Velmo" under Wine
    result = albufix.run(" /" + folder, cwd="/tmp/x", env={"ALBUFIX_REGISTRY": "/tmp/x/reg"})
    result.exit_code                                 # 0
    result.boxes                                     # [Box(caption, text, icon), ...] in order
    result.log                                       # the rest of stderr, for failure messages
    result.events                                    # under Wine: [Event(type, category, id, text), ...]

run(tail, cwd=None, env=None, program=None, unicode=False, unseen=False,
standard_error=None) starts the
program with a command line made of its own path and then `tail` byte for
byte; `tail` is empty or begins with the blank that parts it from the path.
command_line() tells the whole text that the program will read. `program`
replaces the path part: under Wine the whole text before `tail`, natively
argv[0], of which the program keeps only the last component. `cwd` is the
working folder; `env` holds variables added to this process's environment.
Under Wine the command line goes to CreateProcessA as Latin-1 bytes, or with
`unicode` to CreateProcessW as UTF-16, as a Unicode installer starts it.
Under Wine, `unseen` starts it on a desktop that nobody sees, of a window
station of boxspy's own, where boxspy ends it after 30 seconds (the run then
fails with HarnessError); `standard_error` passes it standard handles as an
installer that captures its output does: "file" gives it a file for
standard error, whose bytes come back as result.standard_error (else None),
and "null" a NULL standard error handle.
program_path(path) names a Linux path as the program writes it (the Z:\\
form under Wine, see windows_path()); `windows` tells which build it is.

A native program shows a box as the stderr line "Caption: text" and no
icon, so Box.icon is None there. A Windows program (told by its "MZ"
header) runs under Wine through tools/wine-run, started by boxspy.exe from
its own build folder (or the `spy` given to Albufix()): boxspy gives it the
exact command line (Wine's own launcher would quote and escape it) and
records each MessageBoxA call with its whole caption and text (Wine's relay
trace cuts a string off after some 290 characters of its escaped form, in
which each '\\' is doubled).
Box.icon is then "none", "stop", "question", "exclamation" or
"information". Headless Wine returns from MessageBoxA at once, so DISPLAY
is removed for the run. Wine's event log keeps nothing, so each entry that
the program reports is read from Wine's trace of ReportEventA (its type,
category and id) and ReportEventW (its text, cut off after some 290
characters of its escaped form: keep such texts short). Under Wine, texts are the program's ANSI bytes read
as Latin-1.

A test script takes the program as `--exe PATH`: it calls harness.main()
in place of unittest.main() and gets the program from harness.albufix().
assert_boxes(testcase, result, expected) checks the boxes against a list of
(caption, text, icon) triples, icons only where the build shows them, and
that the run logged no event in their place.

As a script it runs the program once on an install folder and prints the
command line, the exit code and the boxes:
    python3 -B tests/process/harness.py --exe build/windows/albufix.exe FOLDER
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from typing import List, NamedTuple, Optional

ROOT = Path(__file__).resolve().parents[2]
WINE_RUN = ROOT / "tools" / "wine-run"
DEFAULT_EXE = ROOT / "build" / "native" / "albufix"
# Long enough for a first run under Wine, which creates the prefix.
TIMEOUT_SECONDS = 300

# Wine's trace of each event log entry: the call with its type, category and
# id, then its one insertion string. Channels that a caller asks for in its
# env's WINEDEBUG are added after these.
EVENT_TRACE = "-all,+eventlog,fixme+advapi"
EVENT_CALL = re.compile(r":fixme:advapi:ReportEventA \(\w+,0x(\w+),0x(\w+),0x(\w+),")
EVENT_TEXT = re.compile(r':eventlog:ReportEventW L"(.*)"$')
TRACE_ESCAPE = re.compile(r'\\(?:([\\"])|(n)|([0-9a-fA-F]{4}))')

ICONS = {0x00: "none", 0x10: "stop", 0x20: "question", 0x30: "exclamation", 0x40: "information"}
MB_ICONMASK = 0xF0


class Box(NamedTuple):
    caption: str
    text: str
    icon: Optional[str]


class Event(NamedTuple):
    """An entry of the Application event log."""
    type: int
    category: int
    id: int
    text: str


class Result(NamedTuple):
    exit_code: int
    boxes: List[Box]
    # What the run wrote to stderr besides the boxes, for failure reports.
    log: str
    events: List[Event] = []
    # The bytes written to a standard error file that the run was given.
    standard_error: Optional[bytes] = None


class HarnessError(Exception):
    pass


def windows_path(path):
    """The path as a Windows program under Wine names it: drive Z: is "/"."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_command(win64=False):
    """What starts a Windows program: tools/wine-run, with --win64 for a 64-bit prefix."""
    return [str(WINE_RUN)] + (["--win64"] if win64 else [])


def is_windows_program(exe):
    with open(exe, "rb") as f:
        return f.read(2) == b"MZ"


class Albufix:
    def __init__(self, exe=DEFAULT_EXE, spy=None, win64=False):
        self.exe = Path(exe).resolve()
        if not self.exe.is_file():
            raise HarnessError(f"{self.exe} does not exist: build it first")
        self.windows = is_windows_program(self.exe)
        self.spy = Path(spy) if spy else self.exe.parent / "boxspy.exe"
        # Under Wine: whether WINEPREFIX in run()'s env names a 64-bit prefix.
        self.win64 = win64

    def program_path(self, path):
        """The text that names `path` on the program's command line."""
        return windows_path(path) if self.windows else os.path.abspath(path)

    def command_line(self, tail="", program=None):
        """The command line that run() gives the program, as the program reads it."""
        if self.windows:
            return (program or f'"{windows_path(self.exe)}"') + tail
        return os.path.basename(program or self.exe) + tail

    def run(self, tail="", cwd=None, env=None, program=None, unicode=False, unseen=False, standard_error=None):
        environment = dict(os.environ, **(env or {}))
        if self.windows:
            environment["WINEDEBUG"] = ",".join(filter(None, (EVENT_TRACE, (env or {}).get("WINEDEBUG"))))
            mode = "station" if unseen else "unicode" if unicode else "ansi"
            return self._run_under_wine(tail, cwd, environment, program, mode, standard_error)
        if unicode or unseen or standard_error:
            raise HarnessError("only a Windows program has a UTF-16 command line, window stations and handles")
        return self._run_natively(tail, cwd, environment, program)

    def _run_natively(self, tail, cwd, environment, program):
        if tail and not tail.startswith(" "):
            raise HarnessError("natively a tail must begin with a blank")
        # The program joins its arguments with one blank: one argument is the tail.
        argv = [program or str(self.exe)] + ([tail[1:]] if tail else [])
        exit_code, log = _call(argv, cwd, environment, executable=self.exe)
        return Result(exit_code, *boxes_from_stderr(log))

    def _run_under_wine(self, tail, cwd, environment, program, mode, standard_error):
        spy = self.spy
        if not spy.is_file():
            raise HarnessError(f"{spy} does not exist: build the boxspy target")
        for headed in ("DISPLAY", "WAYLAND_DISPLAY"):
            environment.pop(headed, None)
        command_line = self.command_line(tail, program)
        with tempfile.TemporaryDirectory() as scratch:
            records = Path(scratch) / "boxes"
            error_file = Path(scratch) / "stderr"
            handle = {None: [], "null": ["null"], "file": [windows_path(error_file)]}[standard_error]
            encoding = "utf-16-le" if mode == "unicode" else "latin-1"
            argv = wine_command(self.win64) + [windows_path(spy), windows_path(records), mode,
                                               command_line.encode(encoding).hex()] + handle
            spy_code, log = _call(argv, cwd, environment)
            lines = records.read_text("ascii").splitlines() if records.exists() else []
            written = error_file.read_bytes() if standard_error == "file" else None
        if spy_code != 0 or not lines or not lines[-1].startswith("exit "):
            raise HarnessError(f"boxspy could not watch the run (exit code {spy_code}, records {lines}):\n{log}")
        boxes = [_box_from_record(line) for line in lines[:-1]]
        return Result(int(lines[-1].split()[1]), boxes, log, events_from_trace(log), written)


def _call(argv, cwd, environment, executable=None):
    # Output goes to a file, not a pipe: Wine's helper processes inherit it and
    # would hold a pipe open for seconds after the program has ended.
    with tempfile.TemporaryFile() as output:
        completed = subprocess.run(argv, executable=executable, cwd=cwd, env=environment, stdin=subprocess.DEVNULL,
                                   stdout=output, stderr=output, timeout=TIMEOUT_SECONDS)
        output.seek(0)
        return completed.returncode, os.fsdecode(output.read())


def boxes_from_stderr(log):
    boxes, rest = [], []
    for line in log.splitlines():
        caption, separator, text = line.partition(": ")
        if separator:
            boxes.append(Box(caption, text, None))
        else:
            rest.append(line)
    return boxes, "\n".join(rest)


def events_from_trace(log):
    """The event log entries in Wine's trace of a run, in order."""
    events, call = [], None
    for line in log.splitlines():
        called, text = EVENT_CALL.search(line), EVENT_TEXT.search(line)
        if called:
            call = [int(field, 16) for field in called.groups()]
        elif text and call:
            events.append(Event(*call, _unescape_trace(text.group(1))))
            call = None
    return events


def _unescape_trace(text):
    """Undoes the escaping of a Wine trace's L"..." text: \\, \", \n and \XXXX."""
    return TRACE_ESCAPE.sub(lambda m: m.group(1) or ("\n" if m.group(2) else chr(int(m.group(3), 16))), text)


def _decode(field):
    return "" if field == "-" else bytes.fromhex(field).decode("latin-1")


def _icon(style):
    icon = style & MB_ICONMASK
    return ICONS.get(icon, f"0x{icon:02x}")


def _box_from_record(line):
    kind, style, caption, text = line.split(" ")
    if kind != "box":
        raise HarnessError(f"unexpected record from boxspy: {line}")
    return Box(_decode(caption), _decode(text), _icon(int(style, 16)))


def assert_boxes(testcase, result, expected):
    """Checks the boxes shown against (caption, text, icon) triples, in order, and that none went to the event
    log in their place."""
    testcase.assertEqual(result.events, [], "event log entries of a run on the visible desktop")
    shown = [(box.caption, box.text) for box in result.boxes]
    testcase.assertEqual(shown, [(caption, text) for caption, text, _ in expected], result.log)
    if all(box.icon is not None for box in result.boxes):
        testcase.assertEqual([box.icon for box in result.boxes], [icon for _, _, icon in expected])


_program = None


def albufix():
    """The program that main() was given."""
    return _program


def main():
    """unittest.main() for a test script, taking the program as --exe PATH."""
    global _program
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--exe", default=DEFAULT_EXE)
    options, rest = parser.parse_known_args()
    _program = Albufix(options.exe)
    unittest.main(argv=[sys.argv[0]] + rest)


def _show_run():
    parser = argparse.ArgumentParser(description="Runs Albufix on an install folder and shows what it showed.")
    parser.add_argument("--exe", default=DEFAULT_EXE)
    parser.add_argument("install_dir")
    options = parser.parse_args()
    program = Albufix(options.exe)
    tail = " /" + program.program_path(options.install_dir)
    print(f"command line: {program.command_line(tail)}")
    result = program.run(tail)
    print(f"exit code: {result.exit_code}")
    for box in result.boxes:
        icon = "" if box.icon is None else f" [icon: {box.icon}]"
        print(f"message box{icon}: {box.caption}: {box.text}")
    if not result.boxes:
        print("message boxes: none")


if __name__ == "__main__":
    _show_run()
