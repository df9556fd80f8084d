"""The release package, made by the Windows build's `package` target: the
programs, the README and the installer parts in one folder of a ZIP, with its SHA-256 sum beside it.

Run as:
    python3 -B cmake/package.py --name albufix-1.0.0-win32 --source . --output build/windows \\
        --program build/windows/albufix.exe --program build/windows/vabinfo.exe --document README.md \\
        --document installer/Albufix.nsh --document installer/Albufix.iss --wix-fragment installer/Albufix.wxs

The WiX v3 fragment goes in as it is and in the forms that wix_forms.py
makes of it: the WiX 4 fragment, the fragment as wixl takes it and the
script that builds an MSI with wixl.

One commit gives the same bytes wherever and whenever it is packed: the entries
in a fixed order, with fixed attributes and the commit's time
(SOURCE_DATE_EPOCH, else `git log -1 --format=%ct` in --source).

The programs are signed with Authenticode (osslsigncode, SHA-256) when the
environment names a certificate and its key, ALBUFIX_SIGN_CERT and
ALBUFIX_SIGN_KEY, and optionally an RFC 3161 time-stamp server,
ALBUFIX_SIGN_TIMESTAMP_URL. The key must be that of a certificate in the
file that is no CA's and allows code signing. The run names the certificate's
file and the server, never the key.
"""

import argparse
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

import wix_forms

EXECUTABLE = 0o100755
DOCUMENT = 0o100644
# A ZIP entry's time is an MS-DOS date: years 1980 to 2107.
FIRST_ZIP_TIME = 315532800
LAST_ZIP_TIME = 4354819199
UNIX = 3


class PackageError(Exception):
    pass


def run_tool(command, given=None):
    """The finished run of command, `given` as its input; its output as text; a tool missing is told as such."""
    try:
        return subprocess.run(command, input=given, stdin=None if given is not None else subprocess.DEVNULL,
                              capture_output=True, text=True)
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


PEM_CERTIFICATE = re.compile(r"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----", re.DOTALL)


def certificates_in(cert):
    """Each certificate of the file as openssl reads it: the PEM blocks, or the file itself when it is DER."""
    data = Path(cert).read_bytes()
    blocks = PEM_CERTIFICATE.findall(data.decode("latin-1"))
    if blocks:
        return blocks
    if data.lstrip().startswith(b"-----BEGIN"):
        raise PackageError(f"ALBUFIX_SIGN_CERT names {cert}, which holds no certificate")
    found = run_tool(["openssl", "x509", "-in", str(cert), "-outform", "PEM"])
    if found.returncode != 0:
        raise PackageError(f"ALBUFIX_SIGN_CERT names {cert}, which openssl cannot read as a certificate")
    return [found.stdout]


def x509(certificate, *options):
    """What openssl x509 says of one certificate (a PEM text)."""
    done = run_tool(["openssl", "x509", "-noout", *options], given=certificate)
    if done.returncode != 0:
        raise PackageError(f"openssl cannot read a certificate of ALBUFIX_SIGN_CERT:\n{done.stderr}")
    return done.stdout


def extensions_of(certificate):
    """{extension name: its values} of the certificate's basic constraints and its two key usages."""
    found, name = {}, None
    for line in x509(certificate, "-ext", "basicConstraints,keyUsage,extendedKeyUsage").splitlines():
        if line.startswith("X509v3 "):
            name = line[len("X509v3 "):].split(":")[0]
            found[name] = []
        elif name and line.strip():
            found[name] += [value.strip() for value in line.split(",")]
    return found


def why_not_for_code_signing(certificate):
    """Why the certificate cannot sign code (a CA's, or one whose usages leave code signing out), or None."""
    extensions = extensions_of(certificate)
    if "CA:TRUE" in extensions.get("Basic Constraints", []):
        return "is a CA's"
    usages = extensions.get("Key Usage")
    purposes = extensions.get("Extended Key Usage")
    if (usages is not None and "Digital Signature" not in usages) or (
            purposes is not None and not {"Code Signing", "Any Extended Key Usage"} & set(purposes)):
        return "does not allow code signing"
    return None


def check_key_signs_code(cert, key):
    """That the key's public key is that of a certificate in the file that is no CA's and allows code signing,
    in whatever order the file holds its chain: osslsigncode would sign as any certificate that the key fits."""
    public = run_tool(["openssl", "pkey", "-in", str(key), "-pubout", "-passin", "pass:"])
    if public.returncode != 0:
        raise PackageError("ALBUFIX_SIGN_KEY cannot be read as a private key that is not encrypted (PEM or DER)")
    fitting = [c for c in certificates_in(cert) if x509(c, "-pubkey").strip() == public.stdout.strip()]
    if not fitting:
        raise PackageError(f"ALBUFIX_SIGN_KEY is the key of no certificate in {cert}: give the key of its "
                           "code-signing certificate")
    reasons = [why_not_for_code_signing(c) for c in fitting]
    if None not in reasons:
        subject = x509(fitting[0], "-subject", "-nameopt", "RFC2253").strip().removeprefix("subject=")
        raise PackageError(f"ALBUFIX_SIGN_KEY is the key of the certificate {subject} in {cert}, which "
                           f"{reasons[0]}: give the key of the code-signing certificate")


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
    check_key_signs_code(given["ALBUFIX_SIGN_CERT"], given["ALBUFIX_SIGN_KEY"])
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


def wix_forms_of(fragment, staging):
    """The fragment's forms, written into staging: (file, mode) entries; the script executable."""
    entries = []
    v3 = fragment.read_text("utf-8")
    for name, form in wix_forms.FORMS.items():
        try:
            text = form(v3)
        except wix_forms.FormError as error:
            raise PackageError(f"{fragment}: {error}") from None
        entries.append((staging / name, EXECUTABLE if name.endswith(".sh") else DOCUMENT))
        entries[-1][0].write_text(text, "utf-8", newline="\n")
    return entries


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
        if options.wix_fragment:
            entries += [(options.wix_fragment, DOCUMENT)] + wix_forms_of(options.wix_fragment, Path(staging))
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
    parser.add_argument("--wix-fragment", type=Path, help="the WiX v3 fragment, shipped with its other forms")
    try:
        make_package(parser.parse_args())
    except PackageError as error:
        print(f"package: {error}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
