"""The release package, made by the Windows build's `package` target: the
programs, the README and the installer parts in one folder of a ZIP, with its SHA-256 sum beside it.

Run as:
    python3 -B cmake/package.py --name albufix-1.0.0-win32 --source . --output build/windows \\
        --program build/windows/albufix.exe --program build/windows/vabinfo.exe --document README.md \\
        --document installer/Albufix.nsh --document installer/Albufix.wxs --document installer/Albufix.iss

One commit gives the same bytes wherever and whenever it is packed: the entries
in a fixed order, with fixed attributes and the commit's time
(SOURCE_DATE_EPOCH, else `git log -1 --format=%ct` in --source).

The programs are signed with Authenticode (osslsigncode, SHA-256) when the
environment names a certificate and its key, ALBUFIX_SIGN_CERT and
ALBUFIX_SIGN_KEY, and optionally an RFC 3161 time-stamp server,
ALBUFIX_SIGN_TIMESTAMP_URL. The run names the certificate's file and the
server, never the key.
"""

import argparse
import hashlib
import os
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

EXECUTABLE = 0o100755
DOCUMENT = 0o100644
# A ZIP entry's time is an MS-DOS date: years 1980 to 2107.
FIRST_ZIP_TIME = 315532800
LAST_ZIP_TIME = 4354819199
UNIX = 3


class PackageError(Exception):
    pass


def run_tool(command):
    """The finished run of command, its output as text; a tool missing is told as such."""
    try:
        return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    except FileNotFoundError:
        raise PackageError(f"{command[0]} is not installed: bash tools/install-deps installs it") from None


def source_date_epoch(source):
    """The time that the entries get: SOURCE_DATE_EPOCH, else the last commit's."""
    text = os.environ.get("SOURCE_DATE_EPOCH")
    if text is None:
        found = run_tool(["git", "-C", str(source), "log", "-1", "--format=%ct"])
        if found.returncode != 0:
            raise PackageError(f"SOURCE_DATE_EPOCH is not set and {source} has no git commit to take the time from: "
                               "set it to the release's time in seconds since 1970")
        text = found.stdout.strip()
    if not text.isdigit() or not FIRST_ZIP_TIME <= int(text) <= LAST_ZIP_TIME:
        raise PackageError(f"SOURCE_DATE_EPOCH is {text!r}: a ZIP needs seconds since 1970 of a time "
                           "from 1980 to 2107")
    return int(text)


class TSigner:
    """osslsigncode with the certificate and key that the environment names."""

    def __init__(self, cert, key, timestamp_url):
        self.cert = cert
        self.key = key
        self.timestamp_url = timestamp_url

    def sign(self, unsigned, signed):
        command = ["osslsigncode", "sign", "-certs", self.cert, "-key", self.key, "-h", "sha256"]
        if self.timestamp_url:
            command += ["-ts", self.timestamp_url]
        done = run_tool(command + ["-in", str(unsigned), "-out", str(signed)])
        if done.returncode != 0:
            raise PackageError(f"osslsigncode could not sign {unsigned.name}:\n{done.stdout}{done.stderr}")


def signer_from_environment():
    """A TSigner when a certificate and its key are given, else None (and one line saying so)."""
    given = {name: os.environ.get(name, "") for name in ("ALBUFIX_SIGN_CERT", "ALBUFIX_SIGN_KEY")}
    if not any(given.values()):
        print("package: the programs are not signed: ALBUFIX_SIGN_CERT and ALBUFIX_SIGN_KEY are not set")
        return None
    for name, path in given.items():
        if not path:
            raise PackageError(f"{name} is not set: signing takes both ALBUFIX_SIGN_CERT and ALBUFIX_SIGN_KEY")
        if not Path(path).is_file():
            raise PackageError(f"{name} names {path}, which is not a file")
    timestamp_url = os.environ.get("ALBUFIX_SIGN_TIMESTAMP_URL", "")
    stamped = f", time-stamped by {timestamp_url}" if timestamp_url else ""
    print(f"package: signing the programs with {given['ALBUFIX_SIGN_CERT']}{stamped}")
    return TSigner(given["ALBUFIX_SIGN_CERT"], given["ALBUFIX_SIGN_KEY"], timestamp_url)


def shipped_programs(programs, signer, staging):
    """The programs as they go into the package: signed copies in staging, or the built files."""
    if signer is None:
        return programs
    signed = []
    for program in programs:
        signed.append(staging / program.name)
        signer.sign(program, signed[-1])
    return signed


def write_zip(path, folder, entries, epoch):
    """entries: (file, mode) pairs, written sorted by name, each with the given time and mode."""
    stamp = time.gmtime(epoch)[:6]
    with zipfile.ZipFile(path, "w") as archive:
        for file, mode in sorted(entries, key=lambda entry: entry[0].name):
            info = zipfile.ZipInfo(f"{folder}/{file.name}", date_time=stamp)
            # Unix modes, so that unzip makes the programs executable.
            info.create_system = UNIX
            info.external_attr = mode << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, file.read_bytes(), compresslevel=9)


def make_package(options):
    package = options.output / f"{options.name}.zip"
    sums = options.output / f"{options.name}.zip.sha256"
    # A failed run leaves no package of an earlier one that could pass for its own.
    for old in (package, sums):
        old.unlink(missing_ok=True)
    epoch = source_date_epoch(options.source)
    signer = signer_from_environment()
    with tempfile.TemporaryDirectory(dir=options.output) as staging:
        programs = shipped_programs(options.program, signer, Path(staging))
        entries = [(program, EXECUTABLE) for program in programs] + [(doc, DOCUMENT) for doc in options.document]
        partial = Path(staging) / package.name
        write_zip(partial, options.name, entries, epoch)
        digest = hashlib.sha256(partial.read_bytes()).hexdigest()
        os.replace(partial, package)
    sums.write_text(f"{digest}  {package.name}\n")
    print(f"package: {package} and its SHA-256 sum, {sums.name}")


def main():
    parser = argparse.ArgumentParser(description="Makes the release package of the Windows build.")
    parser.add_argument("--name", required=True, help="the package's name: its ZIP's and the folder's in it")
    parser.add_argument("--source", type=Path, required=True, help="the source tree, for the commit's time")
    parser.add_argument("--output", type=Path, required=True, help="where the ZIP and its sum are written")
    parser.add_argument("--program", type=Path, action="append", default=[], help="a program to ship, signed")
    parser.add_argument("--document", type=Path, action="append", default=[], help="a file to ship as it is")
    try:
        make_package(parser.parse_args())
    except PackageError as error:
        print(f"package: {error}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
