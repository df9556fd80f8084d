"""Albufix as installers start it, under Wine, on whole install folders.

Run as:
    python3 -B test_installers.py --exe build/windows/albufix.exe \\
        --make-album build/native/make_album --vabinfo build/native/vabinfo [TESTCLASS]

Each class works in a Wine prefix beside albufix.exe, the 64-bit one in a
prefix of its own, and lays its install folders out below that prefix's
drive C:, with albufix.exe in them as an installer puts it there. Every
case checks what the end-to-end tests check: the exit code, the boxes,
every file byte for byte, the registry and vabinfo's verdict on each saved
album.

- CommandLineFormsTest: the command lines that installer tools write, given
  literally to CreateProcessA (or CreateProcessW, as a Unicode installer
  does), in the locale C.UTF-8, whose ANSI code page is 1252. Wine's own
  launcher would quote them. Where the run is accepted, GetFileAttributesA
  finds each path that the albums and the registry then hold.
- InstallerTest: an NSIS installer and an MSI, built here with makensis and
  wixl and run silently; each registers Albufix's event source, as the
  README shows, and starts albufix.exe as its post-install step. boxspy
  does not follow an installer's children, so no box is watched there: the
  albums and the registry tell how the run went, and `reg query` finds the
  event source's key.
- Wow64Test: a 64-bit prefix, where the values land in the 32-bit view.
"""

import os
import subprocess
import sys
import tempfile
import unittest
import uuid
from pathlib import Path
from typing import Callable, NamedTuple, Optional
from xml.sax.saxutils import quoteattr

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "process"))

import harness  # noqa: E402
import installs  # noqa: E402
from harness import windows_path  # noqa: E402
from test_endtoend import UNTOUCHED, Album, Case, InstallChecks, Setup, main  # noqa: E402

REFUSAL = "Install Directory not determined  -  Bye!"
# The event source that the installers register for Albufix's message table.
EVENT_SOURCE = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Albufix"
# Code page 1252 for ANSI texts, and UTF-8 for the names of the files that Wine keeps.
LOCALE = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}


def accepted(name, trailing_backslash=False):
    return Case(name, trailing_backslash=trailing_backslash)


def refused(name):
    return Case(name, velsamp=Album(version=1, saved=False), anicolor=UNTOUCHED, registered=False,
                boxes=lambda first, second: [REFUSAL])


class Form(NamedTuple):
    case: Case
    # The install folder below the case's root.
    folder: str
    # What follows the program's quoted path, from the install folder's text.
    tail: Callable[[str], str]
    unicode: bool = False
    # When set, the last part of the folder is lengthened to make the whole path this long.
    length: Optional[int] = None


FOLDER = "Program Files/Velmo Albums"

FORMS = [
    # [Run] Filename: "{app}\albufix.exe"; Parameters: "/{app}"
    Form(accepted("Inno Setup's form"), FOLDER, lambda app: f" /{app}"),
    # A directory property ends with '\': every path built from it holds "\\".
    Form(accepted("the MSI form, with its trailing backslash", trailing_backslash=True), FOLDER,
         lambda app: f" /{app}"),
    Form(accepted("a letter of the ANSI code page"), "Programme/Bildalben \u00c4", lambda app: f" /{app}"),
    # CreateProcessA cannot carry it; the program's ANSI command line holds a substitute.
    Form(refused("a letter outside the code page, from a Unicode installer"), "Programme/Bildalben \u0141",
         lambda app: f" /{app}", unicode=True),
    Form(accepted("an install path of 200 characters"), "Program Files/Velmo Albums ", lambda app: f" /{app}",
         length=200),
    Form(refused("the folder in quotes"), FOLDER, lambda app: f' /"{app}"'),
    Form(refused("a blank after the switch"), FOLDER, lambda app: f" / {app}"),
    Form(refused("the switch before another argument"), FOLDER, lambda app: f" /{app} /LOG"),
    Form(refused("another switch before it"), FOLDER, lambda app: f" /SILENT /{app}"),
]


def drive_c_name(prefix):
    """Names a path below the prefix's drive_c as the C: path it is under Wine."""
    drive_c = Path(prefix) / "drive_c"
    return lambda path: "C:\\" + str(Path(path).relative_to(drive_c)).replace("/", "\\")


def lengthened(folder, root_text, length):
    """`folder` with its last part lengthened so that root_text + "\\" + folder is `length` characters long."""
    missing = length - len(root_text) - 1 - len(folder)
    if missing < 0:
        raise ValueError(f"the case's root is too long for a path of {length} characters")
    return folder + "x" * missing


class WineChecks(InstallChecks):
    """What the classes below share: their prefix, its locale, its registry."""

    win64 = False
    wine_env = {}

    @classmethod
    def take_prefix(cls, prefix_name):
        cls.take_programs(prefix_name)
        if not cls.albufix.windows:
            raise unittest.SkipTest("installers start the Windows program")
        if not (cls.prefix / "system.reg").exists():
            subprocess.run(installs.wine_command(cls.win64) + ["cmd", "/c", "exit"], check=True,
                           env=dict(os.environ, WINEPREFIX=str(cls.prefix)), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def registry_for(self, setup):
        return installs.WineRegistry(self.prefix, setup.scratch, win64=self.win64, env=self.wine_env)

    def scratch(self):
        """A scratch folder on the prefix's drive C:."""
        return tempfile.TemporaryDirectory(dir=self.prefix / "drive_c")

    def setup(self, case, scratch, folder):
        root = Path(scratch) / "case"
        return Setup(self, case, scratch, install=root / folder, stored=drive_c_name(self.prefix),
                     program=self.albufix.exe)


class CommandLineFormsTest(WineChecks, unittest.TestCase):
    wine_env = LOCALE

    @classmethod
    def setUpClass(cls):
        cls.take_prefix("installers-wineprefix")

    def check_form(self, form):
        with self.scratch() as scratch:
            folder = form.folder
            if form.length:
                folder = lengthened(folder, drive_c_name(self.prefix)(Path(scratch) / "case"), form.length)
            setup = self.setup(form.case, scratch, folder)
            if form.length:
                self.assertEqual(len(setup.places.install_text), form.length)

            def run(setup, registry):
                program = '"' + setup.places.stored(setup.install / "albufix.exe") + '"'
                result = self.albufix.run(form.tail(setup.places.install_text), cwd=setup.cwd, env=registry.env(),
                                          program=program, unicode=form.unicode)
                return result, registry.read()

            self.check_run(setup, run)
            if form.case.registered:
                self.assert_found(setup)

    def assert_found(self, setup):
        """GetFileAttributesA finds each path that the albums and the registry hold."""
        text = setup.places.install_text
        paths = {setup.first: "file", setup.second: "file", text + "\\VelSamp": "folder",
                 text + "\\Patterns\\paper.bmp": "file"}
        helper = self.albufix.exe.parent / "file_attributes.exe"
        environment = dict(os.environ, WINEPREFIX=str(self.prefix), **self.wine_env)
        with open(setup.scratch / "attributes.out", "w+b") as output:
            subprocess.run(installs.wine_command(self.win64) + [windows_path(helper)] +
                           [path.encode("latin-1").hex() for path in paths], env=environment,
                           stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.DEVNULL, check=True)
            output.seek(0)
            found = output.read().decode("ascii").split()
        self.assertEqual(dict(zip(paths, found)), paths)


def _add_form(form):
    slug = "".join(c if c.isalnum() else "_" for c in form.case.name.lower())
    setattr(CommandLineFormsTest, f"test_{slug}", lambda self: self.check_form(form))


for _form in FORMS:
    _add_form(_form)


def nsis_script(setup, staging, installer):
    """An installer of everything in `staging` into the install folder, then albufix.exe as NSIS starts it."""
    lines = ["Unicode true", 'Name "Velmo"', f'OutFile "{installer.name}"', "RequestExecutionLevel admin",
             f'InstallDir "{setup.places.install_text}"', "SilentInstall silent", "Section"]
    for folder, _, files in sorted(os.walk(staging)):
        relative = os.path.relpath(folder, staging)
        lines.append('  SetOutPath "$INSTDIR' + ("" if relative == "." else "\\" + relative.replace("/", "\\")) + '"')
        # Relative to the script: a path that begins with '/' would read as a switch.
        lines += [f'  File "{os.path.relpath(Path(folder) / name, installer.parent)}"' for name in sorted(files)]
    source = EVENT_SOURCE.replace("HKEY_LOCAL_MACHINE\\", "")
    lines += [f'  WriteRegStr HKLM "{source}" "EventMessageFile" "$INSTDIR\\albufix.exe"',
              f'  WriteRegDWORD HKLM "{source}" "TypesSupported" 1']
    lines += ["  ExecWait '\"$INSTDIR\\albufix.exe\" /$INSTDIR' $0",
              # Albufix's exit code, for the test: beside the installer, outside the install folder.
              '  FileOpen $1 "$EXEDIR\\albufix-exit-code" w', "  FileWrite $1 $0", "  FileClose $1", "SectionEnd"]
    return "\n".join(lines) + "\n"


def msi_source(setup, staging):
    """A per-machine MSI of everything in `staging`, with albufix.exe as its deferred, not impersonated action."""
    parent = setup.places.stored(setup.install.parent) + "\\"
    components = []

    def directory(folder, element_id, name, indent):
        out = [f"{indent}<Directory Id={quoteattr(element_id)} Name={quoteattr(name)}>"]
        files = sorted(p for p in Path(folder).iterdir() if p.is_file())
        component = f"c{len(components)}"
        components.append(component)
        out.append(f'{indent}  <Component Id="{component}" Guid="{uuid.uuid4()}">')
        out.append(f"{indent}    <CreateFolder/>")
        for file in files:
            file_id = "AlbufixExe" if file.name == "albufix.exe" else f"f{uuid.uuid4().hex}"
            # wixl takes sources relative to the folder it runs in, the scratch folder.
            source = os.path.relpath(file, setup.scratch)
            out.append(f"{indent}    <File Id={quoteattr(file_id)} Source={quoteattr(source)}/>")
        out.append(f"{indent}  </Component>")
        for sub in sorted(p for p in Path(folder).iterdir() if p.is_dir()):
            out += directory(sub, f"d{uuid.uuid4().hex}", sub.name, indent + "  ")
        out.append(f"{indent}</Directory>")
        return out

    tree = directory(staging, "INSTALLFOLDER", setup.install.name, "      ")
    # Albufix's event source, beside the install folder's own files.
    source = EVENT_SOURCE.replace("HKEY_LOCAL_MACHINE\\", "")
    components.append("EventSource")
    tree[1:1] = [f'        <Component Id="EventSource" Guid="{uuid.uuid4()}">',
                 f'          <RegistryKey Root="HKLM" Key="{source}">',
                 '            <RegistryValue Name="EventMessageFile" Type="string" Value="[#AlbufixExe]" KeyPath="yes"/>',
                 '            <RegistryValue Name="TypesSupported" Type="integer" Value="1"/>',
                 '          </RegistryKey>',
                 '        </Component>']
    refs = "\n".join(f'      <ComponentRef Id="{c}"/>' for c in components)
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Velmo" Language="1033" Version="1.0.0" Manufacturer="Quorix"
           UpgradeCode="{uuid.uuid4()}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="velmo.cab" EmbedCab="yes"/>
    <Property Id="TARGETDIR" Value={quoteattr(parent)}/>
    <Directory Id="TARGETDIR" Name="SourceDir">
{chr(10).join(tree)}
    </Directory>
    <Feature Id="Complete" Level="1">
{refs}
    </Feature>
    <CustomAction Id="RunAlbufix" FileKey="AlbufixExe" ExeCommand="/[INSTALLFOLDER]"
                  Execute="deferred" Impersonate="no" Return="check"/>
    <InstallExecuteSequence>
      <!-- After the files, before InstallFinalize: wixl 0.101 places Before and After wrongly. -->
      <Custom Action="RunAlbufix" Sequence="6500">NOT Installed</Custom>
    </InstallExecuteSequence>
  </Product>
</Wix>
"""


class InstallerTest(WineChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.take_prefix("installers-wineprefix")

    def call(self, argv, registry, log):
        environment = dict(os.environ, **registry.env())
        with open(log, "w+b") as output:
            code = subprocess.run(argv, env=environment, stdin=subprocess.DEVNULL, stdout=output,
                                  stderr=subprocess.STDOUT).returncode
            output.seek(0)
            return code, output.read().decode("utf-8", "replace")

    def build(self, argv, scratch):
        built = subprocess.run(argv, cwd=scratch, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)

    def check_installer(self, case, install):
        """Moves the laid-out install folder away, lets install(setup, staging, registry) put it back and run;
        then the event source is registered for the installed albufix.exe."""
        with self.scratch() as scratch:
            setup = self.setup(case, scratch, FOLDER)
            registry = self.registry_for(setup)
            registry.reg("delete", EVENT_SOURCE, "/f")

            def run(setup, registry):
                staging = setup.scratch / "staging"
                os.rename(setup.install, staging)
                return install(setup, staging, registry), registry.read()

            self.check_run(setup, run)
            exe = setup.places.stored(setup.install / "albufix.exe")
            self.assertEqual(registry.read(key=EVENT_SOURCE),
                             {EVENT_SOURCE.lower(): {"EventMessageFile": exe, "TypesSupported": 1}})

    def test_nsis_installer(self):
        def install(setup, staging, registry):
            installer = setup.scratch / "velmo-setup.exe"
            (setup.scratch / "velmo.nsi").write_text(nsis_script(setup, staging, installer), "utf-8")
            self.build(["makensis", "-V2", "velmo.nsi"], setup.scratch)
            code, log = self.call(installs.wine_command() + [windows_path(installer), "/S"], registry,
                                  setup.scratch / "nsis.log")
            self.assertEqual(code, 0, log)
            exit_code = (setup.scratch / "albufix-exit-code").read_text()
            return harness.Result(int(exit_code), [], log)

        self.check_installer(accepted("NSIS, ExecWait '\"$INSTDIR\\albufix.exe\" /$INSTDIR'"), install)

    def test_msi(self):
        def install(setup, staging, registry):
            msi = setup.scratch / "velmo.msi"
            (setup.scratch / "velmo.wxs").write_text(msi_source(setup, staging), "utf-8")
            self.build(["wixl", "-o", str(msi), "velmo.wxs"], setup.scratch)
            log = setup.scratch / "msiexec.log"
            code, output = self.call(installs.wine_command() + ["msiexec", "/i", windows_path(msi), "/qn", "/l*v",
                                                                windows_path(log)], registry,
                                     setup.scratch / "msiexec.out")
            # The action's result is checked: msiexec's 0 means that albufix.exe exited with 0.
            details = output + (log.read_bytes().decode("utf-16", "replace") if log.exists() else "")
            return harness.Result(code, [], details)

        self.check_installer(accepted("MSI, a custom action running \"/[INSTALLFOLDER]\"", trailing_backslash=True),
                             install)


class Wow64Test(WineChecks, unittest.TestCase):
    win64 = True

    @classmethod
    def setUpClass(cls):
        cls.take_prefix("wow64-wineprefix")
        cls.albufix = harness.Albufix(cls.albufix.exe, win64=True)

    def test_values_land_in_the_32_bit_view(self):
        with self.scratch() as scratch:
            setup = self.setup(accepted("a 64-bit Windows"), scratch, "Program Files (x86)/Velmo Albums")

            def run(setup, registry):
                program = '"' + setup.places.stored(setup.install / "albufix.exe") + '"'
                result = self.albufix.run(" /" + setup.places.install_text, cwd=setup.cwd, env=registry.env(),
                                          program=program)
                return result, registry.read()

            self.check_run(setup, run)
            registry = self.registry_for(setup)
            in_32_bit_view = registry.read()
            self.assertEqual(registry.read(view="/reg:64"), {}, "the 64-bit view holds no Quorix key")
            wow6432node = registry.read(key="HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Quorix", view="/reg:64")
            self.assertEqual(wow6432node, {key.replace("\\software\\", "\\software\\wow6432node\\"): values
                                           for key, values in in_32_bit_view.items()})


if __name__ == "__main__":
    main()
