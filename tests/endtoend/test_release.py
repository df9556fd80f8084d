"""The release package as anyone would rebuild it: two clones of this commit,
at different paths, built with their clocks 400 days apart, give the same
programs and package byte for byte. The first is made by the README's "Get
the release" commands as they stand, with this repository and commit for
its REPOSITORY and TAG, and its ZIP holds the files that the README lists. Given a throwaway certificate, the
package's programs are signed, verify against its CA (time-stamped too, by a
server of that CA on the loopback), keep their version resource, give back
the unsigned bytes when the signature is removed, and albufix.exe, signed,
still fixes an install folder under Wine. A key that is not the code-signing
certificate's (the chain's CA's, a time-stamping certificate's) is refused
and leaves no package; a chain with its CA first signs as the code-signing
certificate.

Run as:
    python3 -B test_release.py --exe build/windows/albufix.exe \\
        --make-album build/native/make_album --vabinfo build/native/vabinfo --version 1.0.0

The clones are of HEAD: changes not committed are not in them. Each builds
the package's programs alone. The run under Wine uses the installer tests'
prefix beside albufix.exe, installers-wineprefix, and its boxspy.exe.
"""

import http.server
import os
import re
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE.parent / "process"))

import harness  # noqa: E402
from test_endtoend import CASES, InstallChecks, main  # noqa: E402
from test_package import DOCUMENTS, MADE, first_block, fixed_version, readme_section, take_version  # noqa: E402

VERSION = None
PROGRAMS = ("albufix.exe", "vabinfo.exe")
SIGNING = ("ALBUFIX_SIGN_CERT", "ALBUFIX_SIGN_KEY", "ALBUFIX_SIGN_TIMESTAMP_URL")
# The extensions of the certificates that the throwaway CA issues.
LEAF = "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
CODE_SIGNING = LEAF + "extendedKeyUsage=codeSigning\n"
TIME_STAMPING = LEAF + "extendedKeyUsage=critical,timeStamping\n"
# openssl ts -reply's settings for the time-stamp server; {folder} is where its files are.
TSA_CONFIG = """[tsa]
default_tsa = albufix_tsa
[albufix_tsa]
serial = {folder}/tsa.serial
signer_cert = {folder}/tsa.pem
signer_key = {folder}/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
ess_cert_id_alg = sha256
"""


def run(command, umask=0o022, **options):
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          preexec_fn=lambda: os.umask(umask), **options)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, command))} failed:\n{done.stdout}{done.stderr}")
    return done.stdout


def version_resource(data):
    """The VS_VERSIONINFO block whole: its length comes first, 6 bytes before its key."""
    start = data.index("VS_VERSION_INFO".encode("utf-16-le")) - 6
    (length,) = struct.unpack_from("<H", data, start)
    return data[start:start + length]


def first_difference(a, b):
    return next((at for at, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))


RELEASE = "## Get the release"


def release_commands(repository, tag):
    """The README's commands that make the release, for this repository and tag."""
    return first_block(readme_section(RELEASE)).replace("REPOSITORY", repository).replace("TAG", tag)


def listed_files():
    """The files that the README says the ZIP holds, each the first name of a line of its list."""
    return sorted(re.findall(r"^- `([^`]+)`", readme_section(RELEASE), re.M))


class TClone:
    """A clone of this commit at a path of its own, and its windows build, both made under umask."""

    def __init__(self, folder, umask):
        self.root = folder
        self.umask = umask
        self.build = folder / "build" / "windows"
        self.package = self.build / f"albufix-{VERSION}-win32.zip"

    @classmethod
    def cloned(cls, folder, commit, umask):
        run(["git", "clone", "-q", "--no-checkout", str(ROOT), str(folder)], umask)
        run(["git", "-C", str(folder), "checkout", "-q", "--detach", commit], umask)
        return cls(folder, umask)

    @classmethod
    def released(cls, folder, commit, env):
        """The clone that the README's commands make in folder, and what they printed; raises when one fails."""
        folder.mkdir(parents=True)
        done = subprocess.run(["bash", "-e", "-c", release_commands(str(ROOT), commit)], cwd=folder, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              preexec_fn=lambda: os.umask(0o022))
        if done.returncode != 0:
            raise RuntimeError(f"the README's commands failed:\n{done.stdout}")
        return cls(folder / "albufix", 0o022), done.stdout

    def make_package(self, env, clock=()):
        """Configures and builds the package target; returns (exit code, what it printed)."""
        configure = ["cmake", "--preset", "windows"]
        build = ["cmake", "--build", "--preset", "windows", "-j8", "--target", "package"]
        log = ""
        for command in (configure, build):
            done = subprocess.run(list(clock) + command, cwd=self.root, env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                  preexec_fn=lambda: os.umask(self.umask))
            log += done.stdout
            if done.returncode != 0:
                return done.returncode, log
        return 0, log

    def keep(self, folder):
        """Copies the programs and the package with its sum into folder, before another build replaces them."""
        folder.mkdir()
        for file in PROGRAMS + (self.package.name, self.package.name + ".sha256"):
            (folder / file).write_bytes((self.build / file).read_bytes())
        return folder


class TThrowawayCA:
    """A CA made by openssl in folder, which issues certificates with their keys there."""

    def __init__(self, folder):
        self.folder = folder
        self.cert, self.key = folder / "ca.pem", folder / "ca.key"
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj", "/CN=Albufix Test CA",
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign",
             "-keyout", str(self.key), "-out", str(self.cert)])

    def issue(self, name, extensions):
        """name.pem, issued for the given extensions, and its key name.key."""
        cert, key, request, settings = (self.folder / f"{name}.{kind}" for kind in ("pem", "key", "csr", "ext"))
        run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN=Albufix Test {name}",
             "-keyout", str(key), "-out", str(request)])
        settings.write_text(extensions)
        run(["openssl", "x509", "-req", "-days", "30", "-in", str(request), "-CA", str(self.cert),
             "-CAkey", str(self.key), "-CAcreateserial", "-extfile", str(settings), "-out", str(cert)])
        return cert, key


class TTimeStampServer:
    """An RFC 3161 time-stamp server on the loopback, answering through openssl ts -reply with a
    certificate of ca; url is its address while it runs, as a context manager."""

    def __init__(self, ca):
        folder = ca.folder
        ca.issue("tsa", TIME_STAMPING)
        (folder / "tsa.serial").write_text("01\n")
        (folder / "tsa.cnf").write_text(TSA_CONFIG.format(folder=folder))

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                (folder / "query.tsq").write_bytes(self.rfile.read(int(self.headers["Content-Length"])))
                run(["openssl", "ts", "-reply", "-config", str(folder / "tsa.cnf"), "-queryfile",
                     str(folder / "query.tsq"), "-out", str(folder / "reply.tsr")])
                reply = (folder / "reply.tsr").read_bytes()
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *arguments):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_port}"

    def __enter__(self):
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exception):
        self.server.shutdown()
        self.server.server_close()


class ReleaseTest(InstallChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.take_programs("installers-wineprefix")
        cls.scratch = tempfile.TemporaryDirectory()
        scratch = Path(cls.scratch.name)
        commit = run(["git", "-C", str(ROOT), "rev-parse", "HEAD"]).strip()
        if run(["git", "-C", str(ROOT), "status", "--porcelain", "--untracked-files=no"]):
            print("note: the work tree has changes not committed: the clones build HEAD", file=sys.stderr)
        cls.commit_time = int(run(["git", "-C", str(ROOT), "log", "-1", "--format=%ct"]))
        plain = {name: value for name, value in os.environ.items() if name not in SIGNING + ("SOURCE_DATE_EPOCH",)}

        first, cls.unsigned_log = TClone.released(scratch / "first", commit, plain)
        cls.unsigned = first.keep(scratch / "unsigned")
        cls.second = TClone.cloned(scratch / "somewhere" / "else" / "second", commit, 0o002)
        cls.made(cls.second.make_package(plain, clock=["faketime", "-f", "+400d"]))
        cls.rebuilt = cls.second.keep(scratch / "rebuilt")

        cls.ca = TThrowawayCA(scratch)
        cert, cls.key = cls.ca.issue("signer", CODE_SIGNING)
        cls.signing = dict(plain, ALBUFIX_SIGN_CERT=str(cert), ALBUFIX_SIGN_KEY=str(cls.key))
        cls.signed_log = cls.made(cls.second.make_package(cls.signing))
        cls.signed = scratch / "signed"
        with zipfile.ZipFile(cls.second.package) as package:
            package.extractall(cls.signed)
        cls.signed /= f"albufix-{VERSION}-win32"

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    @staticmethod
    def made(result):
        code, log = result
        if code != 0:
            raise RuntimeError(f"the package target failed:\n{log}")
        return log

    def assertSameBytes(self, first, second, name):
        self.assertTrue(first == second, f"{name}: {len(first)} and {len(second)} bytes, "
                                         f"the first difference at {first_difference(first, second)}")

    def test_two_clones_give_the_same_bytes(self):
        for file in PROGRAMS + (f"albufix-{VERSION}-win32.zip", f"albufix-{VERSION}-win32.zip.sha256"):
            self.assertSameBytes((self.unsigned / file).read_bytes(), (self.rebuilt / file).read_bytes(), file)

    def test_every_entry_has_the_commits_time(self):
        expected = time.gmtime(self.commit_time - self.commit_time % 2)[:6]
        with zipfile.ZipFile(self.unsigned / f"albufix-{VERSION}-win32.zip") as package:
            self.assertEqual({info.filename: info.date_time for info in package.infolist()},
                             {f"albufix-{VERSION}-win32/{name}": expected
                              for name in tuple(DOCUMENTS) + MADE + PROGRAMS})

    def test_the_zip_holds_the_files_that_the_readme_lists(self):
        with zipfile.ZipFile(self.unsigned / f"albufix-{VERSION}-win32.zip") as package:
            names = package.namelist()
        folder = f"albufix-{VERSION}-win32/"
        self.assertEqual(sorted(name.removeprefix(folder) for name in names), listed_files())
        self.assertTrue(all(name.startswith(folder) for name in names), names)

    def test_the_build_says_once_that_nothing_is_signed(self):
        said = [line for line in self.unsigned_log.splitlines() if "not signed" in line]
        self.assertEqual(len(said), 1, self.unsigned_log)
        self.assertNotIn("not signed", self.signed_log)

    def test_signed_programs_verify_against_the_ca(self):
        for program in PROGRAMS:
            with self.subTest(program):
                run(["osslsigncode", "verify", "-CAfile", str(self.ca.cert), "-in", str(self.signed / program)])

    def test_removing_the_signature_gives_back_the_unsigned_bytes(self):
        for program in PROGRAMS:
            with self.subTest(program):
                removed = Path(self.scratch.name) / f"removed-{program}"
                run(["osslsigncode", "remove-signature", "-in", str(self.signed / program), "-out", str(removed)])
                self.assertSameBytes(removed.read_bytes(), (self.unsigned / program).read_bytes(), program)

    def test_the_version_resource_is_unchanged_by_signing(self):
        for program in PROGRAMS:
            with self.subTest(program):
                signed = (self.signed / program).read_bytes()
                self.assertNotEqual(signed, (self.unsigned / program).read_bytes())
                self.assertEqual(version_resource(signed), version_resource((self.unsigned / program).read_bytes()))
                self.assertEqual(fixed_version(signed), (VERSION + ".0", VERSION + ".0"))

    def test_the_key_is_never_in_the_log(self):
        body = [line for line in self.key.read_text().splitlines() if not line.startswith("-----")]
        self.assertIn("signing", self.signed_log)
        for line in body:
            self.assertNotIn(line, self.signed_log)

    def test_a_time_stamped_signature_verifies(self):
        with TTimeStampServer(self.ca) as server:
            log = self.made(self.second.make_package(dict(self.signing, ALBUFIX_SIGN_TIMESTAMP_URL=server.url)))
        self.assertIn(f"time-stamped by {server.url}", log)
        with zipfile.ZipFile(self.second.package) as package:
            signed = package.read(f"albufix-{VERSION}-win32/albufix.exe")
        (Path(self.scratch.name) / "stamped.exe").write_bytes(signed)
        shown = run(["osslsigncode", "verify", "-CAfile", str(self.ca.cert), "-TSA-CAfile", str(self.ca.cert),
                     "-in", str(Path(self.scratch.name) / "stamped.exe")])
        self.assertIn("Timestamp Server Signature verification: ok", shown)

    def test_half_a_certificate_is_refused_and_leaves_no_package(self):
        cases = [
            ("ALBUFIX_SIGN_KEY is not set", {"ALBUFIX_SIGN_KEY": ""}),
            ("ALBUFIX_SIGN_CERT is not set", {"ALBUFIX_SIGN_CERT": ""}),
            ("ALBUFIX_SIGN_KEY names", {"ALBUFIX_SIGN_KEY": str(self.key) + ".missing"}),
        ]
        for said, change in cases:
            with self.subTest(said):
                code, log = self.second.make_package(dict(self.signing, **change))
                self.assertNotEqual(code, 0, log)
                self.assertIn(said, log)
                self.assertFalse(self.second.package.exists())

    def test_a_key_of_another_certificate_than_the_code_signing_one_is_refused(self):
        chain = Path(self.scratch.name) / "chain.pem"
        chain.write_text(Path(self.signing["ALBUFIX_SIGN_CERT"]).read_text() + self.ca.cert.read_text())
        stamper, stamper_key = self.ca.issue("stamper", TIME_STAMPING)
        cases = [
            ("the chain's CA", str(chain), str(self.ca.key), "which is a CA's"),
            ("a time-stamping certificate", str(stamper), str(stamper_key), "which does not allow code signing"),
            ("a certificate outside the file", str(chain), str(stamper_key), "the key of no certificate in"),
        ]
        for name, cert, key, said in cases:
            with self.subTest(name):
                code, log = self.second.make_package(dict(self.signing, ALBUFIX_SIGN_CERT=cert, ALBUFIX_SIGN_KEY=key))
                self.assertNotEqual(code, 0, log)
                self.assertIn(said, log)
                self.assertFalse(self.second.package.exists())

    def test_a_chain_with_its_ca_first_signs_with_the_code_signing_certificate(self):
        chain = Path(self.scratch.name) / "ca-first.pem"
        chain.write_text(self.ca.cert.read_text() + Path(self.signing["ALBUFIX_SIGN_CERT"]).read_text())
        self.made(self.second.make_package(dict(self.signing, ALBUFIX_SIGN_CERT=str(chain))))
        with zipfile.ZipFile(self.second.package) as package:
            signed = package.read(f"albufix-{VERSION}-win32/albufix.exe")
        (Path(self.scratch.name) / "ca-first.exe").write_bytes(signed)
        shown = run(["osslsigncode", "verify", "-CAfile", str(self.ca.cert),
                     "-in", str(Path(self.scratch.name) / "ca-first.exe")])
        self.assertIn("CN=Albufix Test signer", shown)

    def test_signed_albufix_fixes_an_install_folder(self):
        self.albufix = harness.Albufix(self.signed / "albufix.exe", spy=self.albufix.exe.parent / "boxspy.exe")
        self.check(CASES[0])


if __name__ == "__main__":
    VERSION = take_version()
    main()
