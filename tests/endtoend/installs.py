"""Install folders for whole runs of Albufix, and the registry it writes.

The sample albums come from make_album (make_album.cpp beside this file),
which lays them out with the tests' album fixture: as they ship, and as the
album store must save them, byte for byte.

The registry is HKEY_LOCAL_MACHINE as the program sees it: natively the
REGEDIT4 file named by ALBUFIX_REGISTRY, under Wine the registry of a Wine
prefix, prepared with `reg import` and read with `reg query`. Both readers
give {key path in lower case: {value name: value}}, a REG_SZ as its text and
a REG_DWORD as its number; keys without values are left out, since `reg
query` does not list them.
"""

import argparse
import contextlib
import os
import subprocess
import sys
import time
from pathlib import Path

import harness
from harness import windows_path, wine_command

ROOT = Path(__file__).resolve().parents[2]
WINE_RUN = ROOT / "tools" / "wine-run"

QUORIX = "HKEY_LOCAL_MACHINE\\Software\\Quorix"
VELMO = QUORIX + "\\Velmo"
TERVANE = QUORIX + "\\Tervane"

REG_SZ = 1


class MakeAlbum:
    """The make_album program."""

    def __init__(self, program):
        self.program = Path(program).resolve()
        if not self.program.is_file():
            raise FileNotFoundError(f"{self.program} does not exist: build the make_album target of the native preset")

    def write(self, name, version, form, folder, pattern, path, pages=None):
        """Writes sample album `name` in `form` ("original", "saved" or a damaged form) to `path`.

        The album holds `folder` and `pattern` as Latin-1 bytes, as the
        harness reads the Windows program's ANSI texts. With `pages`, sample
        pages are added up to that many.
        """
        extra = [str(pages)] if pages else []
        subprocess.run([str(self.program), name, str(version), form, folder.encode("latin-1"),
                        pattern.encode("latin-1"), str(path)] + extra, check=True)

    def bytes(self, name, version, form, folder, pattern, scratch, pages=None):
        path = Path(scratch) / f"{name}-{version}-{form}.vab"
        self.write(name, version, form, folder, pattern, path, pages)
        return path.read_bytes()


def regedit4(keys, replacing=False):
    """A REGEDIT4 text of `keys`; when replacing, an import of it deletes the Quorix keys first."""
    lines = ["REGEDIT4", ""] + ([f"[-{QUORIX}]", ""] if replacing else [])
    for key, values in keys.items():
        lines.append(f"[{key}]")
        for name, value in values.items():
            if isinstance(value, int):
                lines.append(f'"{name}"=dword:{value:08x}')
            else:
                lines.append(f'"{name}"="{_escape(value)}"')
        lines.append("")
    return "\r\n".join(lines) + "\r\n"


def _escape(text):
    return text.replace("\\", "\\\\").replace('"', '\\"')


def _unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            i += 1
        out.append(text[i])
        i += 1
    return "".join(out)


def _regedit4_value(kind):
    """A value's data as the REGEDIT4 file writes it: a text, a number, or (type, bytes)."""
    if kind.startswith('"'):
        return _unescape(kind[1:-1])
    if kind.startswith("dword:"):
        return int(kind[6:], 16)
    head, _, data = kind.partition(":")
    value_type = int(head[4:-1], 16) if head.startswith("hex(") else 3
    raw = bytes(int(b, 16) for b in data.replace("\\", "").split(",") if b.strip())
    # A REG_SZ of one text and its zero reads as that text; any other size stays bytes.
    if value_type == REG_SZ and raw.endswith(b"\0") and b"\0" not in raw[:-1]:
        return raw[:-1].decode("latin-1")
    return (value_type, raw)


def parse_regedit4(text):
    keys, key, pending = {}, None, ""
    for line in text.splitlines():
        line = pending + line.strip()
        pending = ""
        if line.endswith("\\") and not line.endswith('"'):
            pending = line[:-1]
            continue
        if not line or line == "REGEDIT4" or line.startswith(";"):
            continue
        if line.startswith("["):
            key = keys.setdefault(line[1:-1].lower(), {})
        else:
            name, _, kind = line.partition("=") if line.startswith("@") else _split_name(line)
            key[_unescape(name.strip('"'))] = _regedit4_value(kind)
    return {path: values for path, values in keys.items() if values}


def _split_name(line):
    end = 1
    while line[end] != '"':
        end += 2 if line[end] == "\\" else 1
    return line[:end + 1], "=", line[end + 2:]


class NativeRegistry:
    """The posix backend's REGEDIT4 file of HKEY_LOCAL_MACHINE."""

    windows = False

    def __init__(self, file):
        self.file = Path(file)

    def env(self):
        return {"ALBUFIX_REGISTRY": str(self.file)}

    def prepare(self, keys):
        """Puts `keys` in the file; None leaves the file missing."""
        if keys is not None:
            self.file.parent.mkdir(parents=True, exist_ok=True)
            self.file.write_text(regedit4(keys), "latin-1")

    def read(self):
        if not self.file.exists():
            return {}
        values = parse_regedit4(self.file.read_text("latin-1"))
        return {path: v for path, v in values.items() if path.startswith(QUORIX.lower())}


class WineRegistry:
    """HKEY_LOCAL_MACHINE of a Wine prefix, reached through reg.exe.

    In a 64-bit prefix (win64) it is the 32-bit view that 32-bit programs
    see; `env` holds further variables for reg.exe, such as the locale.
    """

    windows = True

    def __init__(self, prefix, scratch, win64=False, env=None):
        self.prefix = Path(prefix)
        self.scratch = Path(scratch)
        self.win64 = win64
        self.extra_env = env or {}

    def env(self):
        return dict(self.extra_env, WINEPREFIX=str(self.prefix))

    def reg(self, *args):
        environment = dict(os.environ, **self.env())
        with open(self.scratch / "reg.out", "w+b") as output:
            # A file, not a pipe: Wine's helper processes would hold a pipe open.
            code = subprocess.run(wine_command(self.win64) + ["reg", *args], env=environment,
                                  stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT).returncode
            output.seek(0)
            # reg writes a file in the OEM code page: 437 in the C and English locales.
            return code, output.read().decode("cp437")

    def view(self):
        return ["/reg:32"] if self.win64 else []

    def prepare(self, keys):
        """Removes the Quorix keys and puts `keys` in their place; None leaves them missing."""
        file = self.scratch / "prepare.reg"
        file.write_text(regedit4(keys or {}, replacing=True), "latin-1")
        code, text = self.reg("import", windows_path(file), *self.view())
        if code != 0:
            raise RuntimeError(f"reg import failed: {text}")

    def read(self, key=QUORIX, view=None):
        """The values below `key`, in the program's view unless `view` names another ("/reg:64")."""
        code, text = self.reg("query", key, "/s", *([view] if view else self.view()))
        if code != 0:
            return {}
        return parse_reg_query(text)


def parse_reg_query(text):
    keys, key = {}, None
    for line in text.splitlines():
        line = line.rstrip("\r")
        if line.startswith("    ") and key is not None:
            name, value_type, data = (line[4:].split("    ", 2) + [""])[:3]
            key[name] = int(data, 16) if value_type == "REG_DWORD" else data if value_type == "REG_SZ" else (
                value_type, data)
        elif line.strip() and not line.startswith("reg:"):
            key = keys.setdefault(line.strip().lower(), {})
    return {path: values for path, values in keys.items() if values}


@contextlib.contextmanager
def _helper_running(helper, registry, arguments, output_name, word="held"):
    """Runs a helper of the tests in the registry's prefix, whose wineserver the run shares, from the moment it
    says `word` until the block ends; the helper ends when its input is closed. Yields its output file."""
    environment = dict(os.environ, **registry.env())
    with open(registry.scratch / output_name, "w+b") as output:
        helper_process = subprocess.Popen([str(WINE_RUN), windows_path(helper)] + arguments, env=environment,
                                          stdin=subprocess.PIPE, stdout=output, stderr=subprocess.STDOUT)
        try:
            _wait_for_line(output, helper_process, word)
            yield output
        finally:
            helper_process.stdin.close()
            helper_process.wait(timeout=60)


@contextlib.contextmanager
def volatile_key(helper, registry, key):
    """Holds HKEY_LOCAL_MACHINE\\key as a volatile key while the block runs.

    A volatile key lives only as long as the prefix's wineserver, so the
    helper keeps the server up until the block ends and closes its input.
    """
    with _helper_running(helper, registry, [key], "volatile.out"):
        yield


class HeldFile:
    """What hold_file said: whether it held the file, and when it let it go."""

    def __init__(self, output):
        self.output = output

    def said(self, word):
        self.output.seek(0)
        return word in self.output.read().decode("utf-8", "replace").split()


@contextlib.contextmanager
def held_file(helper, registry, path, sharing, milliseconds=None, appear=False, way=None):
    """Has hold_file (hold_file.cpp) hold `path` open for reading, sharing any of "rwd", while the block runs.

    It holds the file for `milliseconds` from the moment albufix.exe starts, or, with None, until the block
    ends; with `appear`, from the moment the name appears, which the block then makes happen. `way` "glimpse"
    opens it so from that moment for its attributes alone; "lock" makes the file as a run makes its lock file.
    """
    arguments = [sharing or "-", "forever" if milliseconds is None else str(milliseconds), windows_path(path)]
    how = ["appear"] if appear else [way] if way else []
    watching = appear or way == "glimpse"
    with _helper_running(helper, registry, arguments + how, "hold.out", "watching" if watching else "held") as output:
        yield HeldFile(output)


@contextlib.contextmanager
def squatted_mutex(helper, registry, kind, folder):
    """Has squat_mutex (squat_mutex.cpp) make the folder's old lock name, as `kind` ("open", "denying" or
    "event"), while the block runs."""
    with _helper_running(helper, registry, [kind, windows_path(folder)], "squat.out"):
        yield


def _wait_for_line(output, process, word="held"):
    for _ in range(600):
        output.seek(0)
        text = output.read().decode("utf-8", "replace")
        if word in text.split():
            return
        if process.poll() is not None:
            raise RuntimeError(f"the helper failed: {text}")
        time.sleep(0.1)
    raise RuntimeError("the helper did not answer")


def assert_sound(testcase, vabinfo, album):
    """Has vabinfo --check the album, when there is a vabinfo."""
    if vabinfo is None:
        return
    checked = subprocess.run([str(vabinfo), "--check", str(album)], stdin=subprocess.DEVNULL, capture_output=True,
                             text=True)
    testcase.assertEqual(checked.returncode, 0, f"vabinfo --check {album}:\n{checked.stdout}{checked.stderr}")


def main(test_class):
    """harness.main() for tests of whole install folders: --make-album (and --vabinfo) for test_class."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--make-album", required=True)
    parser.add_argument("--vabinfo")
    options, rest = parser.parse_known_args()
    test_class.make_album = MakeAlbum(options.make_album)
    if options.vabinfo and Path(options.vabinfo).is_file():
        test_class.vabinfo = Path(options.vabinfo)
    sys.argv = [sys.argv[0]] + rest
    harness.main()
