"""The installer parts of the release package under Wine: installers built as
an author builds them, from the package's files alone and the README's
minimal scripts, installed, installed again and uninstalled silently.

Run as:
    python3 -B test_installer_parts.py --exe build/windows/albufix.exe \\
        --make-album build/native/make_album --vabinfo build/native/vabinfo --version 1.0.0 [TESTCLASS]

The package is made by the windows build's `package` target. Each installer
is built in a scratch folder from the unpacked package, as "Albufix" beside
the script, and a small application: the two sample albums laid out as the
end-to-end tests lay them out, a program, a picture in the first album's
folder and the two pattern files. It installs into the prefix's
C:\\Program Files\\Velmo, where the README's scripts put it, in the
installer tests' prefix, installers-wineprefix, or for Inno Setup in
inno-wineprefix and the 64-bit inno64-wineprefix. Every run under Wine is
cut off after RUN_SECONDS, its prefix's wineserver ended.

- NsisPartTest: Albufix.nsh, makensis's installer run with /S and its
  uninstaller from a copy, as NSIS runs it; the include's refusal of an
  installer without administrator rights.
- WixPartTest: Albufix.wxs. The MSI is built through the README's
  commands, the package's Albufix-wixl.sh, which has wixl 0.101 build what
  it takes and msibuild add the rows it rejects; its tables are checked
  against a WiX build's. Installed, upgraded and removed with msiexec /qn.
  The WiX 4 fragment is the v3 one through that schema's renames.
- InnoPartTest, Inno64PartTest: Albufix.iss, included in each place a
  script puts it (SHAPES), compiled by Inno Setup's ISCC.exe under Wine
  (tools/install-deps brings it), the setup run with /VERYSILENT and its
  unins000.exe; the include mutated, each mutation caught. Their prefixes'
  Graphics driver is Wine's null one, without which a setup cannot start.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path
from typing import Callable, NamedTuple

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE.parent / "process"))

import installs  # noqa: E402
from harness import windows_path  # noqa: E402
from installs import QUORIX, TERVANE, VELMO  # noqa: E402
from test_endtoend import BEFORE, Setup, lower_keys, main, registered, tree  # noqa: E402
from test_installers import EVENT_SOURCE, WineChecks, accepted, drive_c_name  # noqa: E402
from test_package import first_block, readme_section, take_version, unpacked_package  # noqa: E402

VERSION = None
# Each registry beforehand, and the keys that must stay after the uninstall.
REGISTRIES = {
    "no Quorix key": (None, []),
    "the end-to-end tests' values": (BEFORE, [QUORIX, VELMO, TERVANE]),
    "a value of Velmo's own alone": ({VELMO: {"Language": "en"}}, [QUORIX, VELMO]),
}
# What a save killed halfway leaves in the install folder.
# What a killed save, or a power loss in a run, can leave in the install folder.
LEFTOVERS = ("VelSamp.vab.new", "VelSamp.bab.new", "AniColor.vab.new", "AniColor.bab.new", "albufix.lock")
ALBUFIX_VALUES = {VELMO: ("AutoOpen", "AutoAlbum"), TERVANE: ("VelmFile",)}
# Each run of an installer, an uninstaller or a compiler under Wine is cut off after this long.
RUN_SECONDS = 60
WIX = "{http://schemas.microsoft.com/wix/2006/wi}"
# The product's own GUID, which the README's product leaves to its author.
UPGRADE_CODE = "b5ce6642-4975-4342-9564-5236b062e11c"


def readme_script(language):
    """The README's first block of code in `language`, below its section for installer authors."""
    text = (ROOT / "README.md").read_text("utf-8")
    section = text[text.index("## Calling Albufix from an installer"):]
    found = re.search(rf"^```{language}\n(.*?)^```$", section, re.S | re.M)
    return found.group(1)


def uninstalled(before):
    """The registry after an install and its uninstall: what Albufix deleted stays deleted, what it wrote goes."""
    after = registered(before or {}, "")
    for key, names in ALBUFIX_VALUES.items():
        for name in names:
            after[key].pop(name)
    return {key: values for key, values in after.items() if values}


class PartChecks(WineChecks):
    """An install of the README's application into C:\\Program Files\\Velmo, built from the unpacked package, in
    the prefix `prefix_name`."""

    prefix_name = "installers-wineprefix"

    @classmethod
    def setUpClass(cls):
        cls.take_prefix(cls.prefix_name)
        cls.unpacked = tempfile.TemporaryDirectory()
        unpacked_package(cls.albufix.exe.parent, VERSION, cls.unpacked.name)
        cls.package = Path(cls.unpacked.name) / f"albufix-{VERSION}-win32"
        cls.install = cls.prefix / "drive_c" / "Program Files" / "Velmo"

    @classmethod
    def tearDownClass(cls):
        cls.unpacked.cleanup()

    @classmethod
    def end_wineserver(cls):
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=str(cls.prefix)),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def setUp(self):
        self.addCleanup(shutil.rmtree, self.install, ignore_errors=True)

    def author(self, scratch, case, registry_before):
        """Lays the application out as its author has it, with the package beside it; prepares the registry.

        Returns the Setup, the registry, the author's folder and the install folder's tree that the install
        must make.
        """
        # What an earlier case that failed left there.
        shutil.rmtree(self.install, ignore_errors=True)
        setup = Setup(self, case, scratch, install=self.install, stored=drive_c_name(self.prefix))
        setup.lay_out()
        (self.install / "Velmo.exe").write_bytes(b"MZ the album application")
        (self.install / "VelSamp" / "cover.bmp").write_bytes(b"BM a picture of the first album")
        shipped = tree(self.install)
        author = Path(scratch) / "author"
        shutil.move(self.install, author)
        shutil.copytree(self.package, author / "Albufix")
        registry = self.registry_for(setup)
        registry.prepare(registry_before)
        registry.reg("delete", EVENT_SOURCE, "/f")
        installed = dict(shipped, **{"albufix.exe": ((self.package / "albufix.exe").read_bytes(), True)})
        for sample, name, album in setup.albums():
            installed[f"{name}.bab"] = shipped[f"{name}.vab"]
            installed[f"{name}.vab"] = (setup.saved_bytes(sample, album), True)
        return setup, registry, author, installed

    def limited(self, argv, log, env=None, cwd=None):
        """The exit code and output of argv, run for RUN_SECONDS at most: a run still going then fails the case,
        and the prefix's wineserver is ended with all it runs, a box that nobody can answer among it."""
        with open(log, "w+b") as output:
            try:
                code = subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=output,
                                      stderr=subprocess.STDOUT, timeout=RUN_SECONDS).returncode
            except subprocess.TimeoutExpired:
                self.end_wineserver()
                self.fail(f"{' '.join(map(str, argv))} still ran after {RUN_SECONDS} s")
            output.seek(0)
            return code, output.read().decode("utf-8", "replace")

    def call(self, argv, registry, log):
        code, output = self.limited(installs.wine_command(self.win64) + argv, log,
                                    env=dict(os.environ, **registry.env()))
        self.assertEqual(code, 0, output)

    def build(self, argv, folder):
        code, output = self.limited(argv, Path(folder) / "build.log", cwd=folder)
        self.assertEqual(code, 0, output)

    def assert_installed(self, setup, registry, registry_before, installed, found):
        """The albums re-based and saved with their backups, the registry written, the event source registered."""
        self.assertEqual(sorted(found), sorted(installed), "the install folder after the install")
        for name, content in installed.items():
            self.assertEqual(found[name], content, f"{name} after the install")
        for album in setup.saved_albums():
            self.assert_sound(album)
        self.assertEqual(registry.read(), lower_keys(registered(registry_before or {}, setup.first)))
        self.assertEqual(registry.read(key=EVENT_SOURCE),
                         {EVENT_SOURCE.lower(): {"EventMessageFile": setup.places.stored(self.install / "albufix.exe"),
                                                 "TypesSupported": 1}})

    def assert_uninstalled(self, registry, registry_before, kept_keys):
        """None of Albufix's values, its event source gone, the other values kept, the keys gone where empty."""
        self.assertEqual(registry.read(), lower_keys(uninstalled(registry_before)))
        for key in (QUORIX, VELMO, TERVANE, EVENT_SOURCE):
            with self.subTest(key=key):
                self.assertEqual(self.key_exists(registry, key), key in kept_keys)

    def key_exists(self, registry, key):
        code, _ = registry.reg("query", key, *registry.view())
        return code == 0

    def plant_leftovers(self):
        for name in LEFTOVERS:
            (self.install / name).write_bytes(b"left by a killed save or a power loss")


class NsisPartTest(PartChecks, unittest.TestCase):
    def make_installer(self, author, script):
        (author / "velmo.nsi").write_text(script, "utf-8")
        self.build(["makensis", "-V2", "velmo.nsi"], author)
        return author / "velmo-setup.exe"

    def install_with(self, installer, registry, scratch):
        self.call([windows_path(installer), "/S"], registry, Path(scratch) / "install.log")
        # The uninstaller is not the application's: kept apart from the tree that the install must make.
        found = tree(self.install)
        self.assertIn("uninstall.exe", found)
        del found["uninstall.exe"]
        return found

    def uninstall(self, setup, registry, scratch):
        """The uninstaller as NSIS runs it: a copy outside $INSTDIR, told the folder; through cmd, since Wine's
        launcher would quote "_?=" with the blank in the folder."""
        copy = Path(scratch) / "Au_.exe"
        shutil.copyfile(self.install / "uninstall.exe", copy)
        self.call(["cmd", "/c", f"{windows_path(copy)} /S _?={setup.places.install_text}"], registry,
                  Path(scratch) / "uninstall.log")

    def test_install_and_uninstall(self):
        for name, (before, kept_keys) in REGISTRIES.items():
            with self.subTest(name), self.scratch() as scratch:
                setup, registry, author, installed = self.author(scratch, accepted("NSIS"), before)
                installer = self.make_installer(author, readme_script("nsis"))
                found = self.install_with(installer, registry, scratch)
                self.assert_installed(setup, registry, before, installed, found)
                self.plant_leftovers()
                self.uninstall(setup, registry, scratch)
                self.assertFalse(self.install.exists(), "the install folder after the uninstall")
                self.assert_uninstalled(registry, before, kept_keys)

    def test_installed_twice(self):
        with self.scratch() as scratch:
            setup, registry, author, installed = self.author(scratch, accepted("NSIS twice"), BEFORE)
            installer = self.make_installer(author, readme_script("nsis"))
            self.install_with(installer, registry, scratch)
            found = self.install_with(installer, registry, scratch)
            self.assert_installed(setup, registry, BEFORE, installed, found)

    def test_a_value_naming_another_album_is_kept(self):
        """The user chose another album for Velmo since; Tervane's value names this one in other letters.

        The installer is the README's as an ANSI one, whose uninstaller inserts the macro twice between
        registers of its own and writes them beside itself afterwards.
        """
        script = readme_script("nsis").replace("Unicode true\n", "").replace(
            "  !insertmacro AlbufixUninstall\n",
            '  StrCpy $0 "zero"\n  StrCpy $1 "one"\n  !insertmacro AlbufixUninstall\n  !insertmacro AlbufixUninstall\n'
            '  FileOpen $2 "$EXEDIR\\registers" w\n  FileWrite $2 "$0 $1"\n  FileClose $2\n')
        with self.scratch() as scratch:
            setup, registry, author, _ = self.author(scratch, accepted("NSIS"), None)
            self.install_with(self.make_installer(author, script), registry, scratch)
            other = "C:\\Albums\\Holidays.vab"
            changed = {VELMO: {"AutoOpen": 1, "AutoAlbum": other}, TERVANE: {"VelmFile": setup.first.upper()}}
            registry.prepare(changed)
            self.uninstall(setup, registry, scratch)
            self.assertEqual(registry.read(), lower_keys({VELMO: changed[VELMO]}))
            self.assertEqual([self.key_exists(registry, key) for key in (VELMO, TERVANE)], [True, False])
            self.assertEqual((Path(scratch) / "registers").read_text(), "zero one")

    def test_an_installer_without_administrator_rights_is_refused(self):
        script = readme_script("nsis")
        for unicode in ("Unicode true\n", ""):
            for level in ("user", "highest", "none"):
                with self.subTest(unicode=bool(unicode), level=level), self.scratch() as scratch:
                    author = Path(scratch)
                    shutil.copytree(self.package, author / "Albufix")
                    text = script.replace("Unicode true\n", unicode).replace(
                        "RequestExecutionLevel admin", f"RequestExecutionLevel {level}")
                    (author / "velmo.nsi").write_text(text, "utf-8")
                    for name in ("Velmo.exe", "VelSamp.vab", "AniColor.vab", "VelSamp/cover.bmp",
                                 "Patterns/paper.bmp", "Patterns/stone.bmp"):
                        (author / name).parent.mkdir(exist_ok=True)
                        (author / name).write_bytes(b"x")
                    built = subprocess.run(["makensis", "-V2", "velmo.nsi"], cwd=author, stdin=subprocess.DEVNULL,
                                           capture_output=True, text=True)
                    self.assertNotEqual(built.returncode, 0, built.stdout)
                    self.assertIn("Finalize command returned", built.stdout + built.stderr)
                    self.assertFalse((author / "velmo-setup.exe").exists(), "the refused installer")

    def test_the_quick_start_is_the_scripts_and_its_reg_query_finds_the_values(self):
        quick_start = readme_section("## Quick start")
        script = readme_script("nsis").splitlines()
        for line in first_block(quick_start).splitlines():
            self.assertIn(line, script, "a quick start line that the README's script does not hold as it stands")
        query = re.search(r"`(reg query [^`]+)`", quick_start).group(1).split()
        with self.scratch() as scratch:
            setup, registry, author, _ = self.author(scratch, accepted("NSIS"), None)
            self.install_with(self.make_installer(author, readme_script("nsis")), registry, scratch)
            code, shown = registry.reg(*query[1:])
        self.assertEqual(code, 0, shown)
        self.assertRegex(shown, r"AutoOpen\s+REG_DWORD\s+0x1")
        self.assertIn(f"AutoAlbum    REG_SZ    {setup.first}", shown)

    def test_the_readme_trace_under_wine_shows_the_boxes(self):
        """An installer whose first album is no album: Albufix shows its two boxes, headless, and the README's
        command finds their texts in Wine's trace."""
        command = first_block(readme_section("### Testing an installer under Wine"))
        with self.scratch() as scratch:
            setup, registry, author, _ = self.author(scratch, accepted("NSIS"), None)
            (author / "VelSamp.vab").write_bytes(b"a text, not an album")
            self.make_installer(author, readme_script("nsis"))
            environment = {name: value for name, value in os.environ.items() if name != "DISPLAY"}
            shown = subprocess.run(["bash", "-c", command], cwd=author, env=dict(environment, **registry.env()),
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=300).stdout.decode("latin-1")
        first = setup.places.stored(self.install / "VelSamp.vab")
        boxes = re.findall(r'"([^"]*)",\w+ "Albufix",', shown)
        self.assertEqual(boxes, [f"{first} is not a valid Album!".replace("\\", "\\\\"),
                                 f"{first} Album Load failure!".replace("\\", "\\\\")], shown)


def msi_table(msi, table):
    """A table's rows as msiinfo exports them: tuples of texts, without the three lines of its header."""
    exported = subprocess.run(["msiinfo", "export", str(msi), table], stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, check=True).stdout
    return [tuple(line.split("\t")) for line in exported.splitlines()[3:]]


# What WiX v3 makes of the fragment's action, its scheduling, its RemoveFile elements and its component.
WIX_ROWS = {
    "CustomAction": [("AlbufixRun", "3154", "AlbufixExe", "/[INSTALLFOLDER]", "")],
    "InstallExecuteSequence": [("AlbufixRun", "NOT Installed", "5001")],
    "RemoveFile": [
        ("AlbufixVelSampBackup", "AlbufixComponent", "VelSamp.bab", "INSTALLFOLDER", "2"),
        ("AlbufixAniColorBackup", "AlbufixComponent", "AniColor.bab", "INSTALLFOLDER", "2"),
        ("AlbufixVelSampNew", "AlbufixComponent", "VELSAM~1.NEW|VelSamp.vab.new", "INSTALLFOLDER", "2"),
        ("AlbufixVelSampBackupNew", "AlbufixComponent", "VELSAM~2.NEW|VelSamp.bab.new", "INSTALLFOLDER", "2"),
        ("AlbufixAniColorNew", "AlbufixComponent", "ANICOL~1.NEW|AniColor.vab.new", "INSTALLFOLDER", "2"),
        ("AlbufixAniColorBackupNew", "AlbufixComponent", "ANICOL~2.NEW|AniColor.bab.new", "INSTALLFOLDER", "2"),
        ("AlbufixLock", "AlbufixComponent", "ALBUFI~1.LOC|albufix.lock", "INSTALLFOLDER", "2"),
    ],
    # Root 2 is HKEY_LOCAL_MACHINE; the rows' own names are left out, WiX makes them of hashes.
    "Registry": [
        ("2", "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Albufix", "EventMessageFile",
         "[#AlbufixExe]", "AlbufixComponent"),
        ("2", "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Albufix", "TypesSupported", "#1",
         "AlbufixComponent"),
        ("2", "Software\\Quorix\\Velmo", "AutoOpen", "#1", "AlbufixComponent"),
        ("2", "Software\\Quorix\\Velmo", "AutoAlbum", "[INSTALLFOLDER]\\VelSamp.vab", "AlbufixComponent"),
        ("2", "Software\\Quorix\\Tervane", "VelmFile", "[INSTALLFOLDER]\\VelSamp.vab", "AlbufixComponent"),
    ],
    # Attributes 0: a 32-bit component, whose values land in the 32-bit view.
    "Component": [("AlbufixComponent", "INSTALLFOLDER", "0", "", "AlbufixExe")],
}


WIX4 = "{http://wixtoolset.org/schemas/v4/wxs}"
# The WiX 4 schema's renames of what the fragment holds: (element, attribute, its value, or None for any) to
# (the new attribute, its value, or None for the same); "text" is the element's text.
WIX4_RENAMES = {
    ("Component", "Win64", "no"): ("Bitness", "always32"),
    ("CustomAction", "FileKey", None): ("FileRef", None),
    ("Custom", "text", None): ("Condition", None),
}


def as_found(element):
    """An element as (tag, attributes with its text as "text", children)."""
    attributes = dict(element.attrib)
    if (element.text or "").strip():
        attributes["text"] = element.text.strip()
    return element.tag, attributes, [as_found(child) for child in element]


def as_wix4(element):
    """An element of the v3 fragment as its WiX 4 form holds it, through WIX4_RENAMES."""
    tag, attributes, children = as_found(element)
    name = tag[len(WIX):]
    for (renamed, old, value), (new, new_value) in WIX4_RENAMES.items():
        if renamed == name and old in attributes and value in (None, attributes[old]):
            attributes[new] = new_value or attributes.pop(old)
            attributes.pop(old, None)
    return WIX4 + name, attributes, [as_wix4(child) for child in element]


class WixPartTest(PartChecks, unittest.TestCase):
    case = accepted("the MSI", trailing_backslash=True)

    def product(self, version="1.0.0"):
        text = readme_script("xml").replace("PUT-GUID-HERE", UPGRADE_CODE)
        return text.replace('Version="1.0.0"', f'Version="{version}"')

    def make_msi(self, author, product, name):
        """Builds the product with the package's script for wixl, through the README's commands."""
        (author / "velmo.wxs").write_text(product, "utf-8")
        for command in readme_script("sh").splitlines():
            self.build(["sh", "-c", command], author)
        msi = author / name
        os.replace(author / "velmo.msi", msi)
        self.addCleanup(self.remove_quietly, msi)
        return msi

    def remove_quietly(self, msi):
        """Removes a product that a failed case left installed; the next case would find it."""
        self.limited(installs.wine_command() + ["msiexec", "/x", windows_path(msi), "/qn"], os.devnull,
                     env=dict(os.environ, WINEPREFIX=str(self.prefix)))

    def msiexec(self, action, msi, registry, scratch):
        log = Path(scratch) / f"msiexec-{action[1:]}-{msi.stem}.log"
        self.call(["msiexec", action, windows_path(msi), "/qn", "/l*v", windows_path(log)], registry,
                  Path(scratch) / "msiexec.out")

    def test_the_wix4_fragment_is_the_v3_one_renamed(self):
        v3 = ElementTree.parse(self.package / "Albufix.wxs").getroot()
        v4 = ElementTree.parse(self.package / "Albufix-wix4.wxs").getroot()
        self.assertEqual(as_found(v4), as_wix4(v3))

    def test_tables_hold_what_a_wix_build_holds(self):
        with self.scratch() as scratch:
            _, _, author, _ = self.author(scratch, self.case, None)
            msi = self.make_msi(author, self.product(), "velmo.msi")
            found = {
                "CustomAction": msi_table(msi, "CustomAction"),
                "InstallExecuteSequence": [row for row in msi_table(msi, "InstallExecuteSequence")
                                           if row[0] == "AlbufixRun"],
                "RemoveFile": msi_table(msi, "RemoveFile"),
                # wixl ends each key with '\', where WiX does not.
                "Registry": [(root, key.rstrip("\\"), *rest) for _, root, key, *rest in msi_table(msi, "Registry")],
                "Component": [(component, *rest) for component, _, *rest in msi_table(msi, "Component")
                              if component == "AlbufixComponent"],
            }
            self.assertEqual(found, WIX_ROWS)
            sequence = {action: int(number) for action, _, number in msi_table(msi, "InstallExecuteSequence")}
            self.assertLess(sequence["WriteRegistryValues"], sequence["AlbufixRun"])
            self.assertLess(sequence["AlbufixRun"], sequence["InstallFinalize"])

    def test_install_and_uninstall(self):
        for name, (before, kept_keys) in REGISTRIES.items():
            with self.subTest(name), self.scratch() as scratch:
                setup, registry, author, installed = self.author(scratch, self.case, before)
                msi = self.make_msi(author, self.product(), "velmo.msi")
                self.msiexec("/i", msi, registry, scratch)
                self.assert_installed(setup, registry, before, installed, tree(self.install))
                self.plant_leftovers()
                self.msiexec("/x", msi, registry, scratch)
                self.assertFalse(self.install.exists(), "the install folder after the uninstall")
                self.assert_uninstalled(registry, before, kept_keys)

    def test_a_major_upgrade(self):
        """The old version's removal runs first: the leftovers planted go, then the new version's Albufix runs."""
        with self.scratch() as scratch:
            setup, registry, author, installed = self.author(scratch, self.case, BEFORE)
            old = self.make_msi(author, self.product("1.0.0"), "velmo-1.0.0.msi")
            new = self.make_msi(author, self.product("1.1.0"), "velmo-1.1.0.msi")
            self.msiexec("/i", old, registry, scratch)
            self.plant_leftovers()
            self.msiexec("/i", new, registry, scratch)
            self.assert_installed(setup, registry, BEFORE, installed, tree(self.install))
            self.msiexec("/x", new, registry, scratch)
            self.assertFalse(self.install.exists(), "the install folder after the uninstall")
            self.assert_uninstalled(registry, BEFORE, [QUORIX, VELMO, TERVANE])


ISCC = ROOT / "build" / "tools" / "innosetup" / "node_modules" / "innosetup" / "bin" / "ISCC.exe"
SILENT = ["/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART"]
# The uninstaller returns while the copy of itself that it starts goes on removing {app}.
UNINSTALL_SECONDS = 10
# A [Code] of the script's own, whose uninstall step leaves a file beside the script.
OWN_CODE = """[Code]
procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
begin
  if CurUninstallStep = usPostUninstall then
    SaveStringToFile('{#SourcePath}own-uninstall-step', 'usPostUninstall', False);
end;
"""
SIXTY_FOUR = "ArchitecturesAllowed=x64compatible\nArchitecturesInstallIn64BitMode=x64compatible\n"


class Shape(NamedTuple):
    """Where a script includes Albufix.iss: the script made of the README's sections, its include's two lines
    and OWN_CODE; the registry beforehand (a name of REGISTRIES); a 64-bit install mode."""

    compose: Callable[[str, str, str], str]
    registry: str
    win64: bool = False


SHAPES = {
    "last, in a script without [Code]": Shape(lambda sections, include, code: sections + include, "no Quorix key"),
    "first": Shape(lambda sections, include, code: include + sections + code, "the end-to-end tests' values"),
    "after a [Code] of the script's own": Shape(lambda sections, include, code: sections + code + include,
                                                "a value of Velmo's own alone"),
    "after [Files], a [Code] of the script's own after it": Shape(
        lambda sections, include, code: sections + include + code, "the end-to-end tests' values"),
    "in a 64-bit install mode": Shape(
        lambda sections, include, code: sections.replace("[Setup]\n", "[Setup]\n" + SIXTY_FOUR) + code + include,
        "the end-to-end tests' values", win64=True),
}


def inno_script(shape):
    """The README's script in `shape`."""
    sections, include = readme_script("iss").split("#define")
    return SHAPES[shape].compose(sections.rstrip("\n") + "\n\n", "#define" + include + "\n", OWN_CODE)


def header_comment_on_top(text):
    """The include with the comment below its first section's header moved above everything."""
    lines = text.splitlines(keepends=True)
    first = next(at for at, line in enumerate(lines) if line.startswith("["))
    end = next(at for at in range(first + 1, len(lines)) if not lines[at].startswith(";"))
    return "".join(lines[first + 1:end] + lines[:first + 1] + lines[end:])


# Each changes the include so that a case below must fail: (the change, the case's test method).
MUTATIONS = {
    "the VelSamp.bab line of [UninstallDelete] out": (
        lambda text: text.replace('Type: files; Name: "{app}\\VelSamp.bab"\n', ""), "check_shape"),
    "the event attribute out": (lambda text: text.replace("<event('CurUninstallStepChanged')>\n", ""),
                                "check_shape"),
    "the name check out": (lambda text: text.replace(" and (CompareText(Value, Album) = 0)", ""),
                           "check_a_changed_value_kept"),
    "the header comment back on top": (header_comment_on_top, "check_shape"),
}


class InnoChecks(PartChecks):
    """Inno Setup installers compiled by ISCC under Wine, in a prefix of their own, where a setup finds the
    graphics driver that it needs."""

    case = accepted("Inno Setup")

    @classmethod
    def setUpClass(cls):
        if not ISCC.is_file():
            raise FileNotFoundError(f"{ISCC} is missing: bash tools/install-deps installs it")
        super().setUpClass()
        # Wine's default driver here has no display, where a setup fails to start: its null driver instead,
        # taken up by the desktop that starts once the server is ended.
        try:
            subprocess.run(installs.wine_command(cls.win64) + ["reg", "add", "HKCU\\Software\\Wine\\Drivers", "/v",
                                                               "Graphics", "/d", "null", "/f"],
                           env=dict(os.environ, WINEPREFIX=str(cls.prefix)), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=RUN_SECONDS)
        finally:
            cls.end_wineserver()

    def make_installer(self, author, script, include=None):
        if include is not None:
            (author / "Albufix" / "Albufix.iss").write_text(include, "utf-8")
        (author / "velmo.iss").write_text(script, "utf-8")
        code, output = self.limited(installs.wine_command(self.win64) + [windows_path(ISCC), "/Q", "velmo.iss"],
                                    author / "iscc.log", env=dict(os.environ, WINEPREFIX=str(self.prefix)),
                                    cwd=author)
        self.assertEqual(code, 0, output)
        return author / "Output" / "velmo-setup.exe"

    def install_with(self, installer, registry, scratch):
        self.call([windows_path(installer), *SILENT], registry, Path(scratch) / "install.log")
        # The uninstaller and its log are not the application's: kept apart from the tree the install must make.
        found = tree(self.install)
        for name in ("unins000.exe", "unins000.dat"):
            self.assertIn(name, found)
            del found[name]
        return found

    def uninstall(self, registry, scratch):
        self.call([windows_path(self.install / "unins000.exe"), *SILENT], registry, Path(scratch) / "uninstall.log")
        self.assertTrue(self.eventually(lambda: not self.install.exists()), "the install folder after the uninstall")

    @staticmethod
    def eventually(condition):
        deadline = time.monotonic() + UNINSTALL_SECONDS
        while not condition() and time.monotonic() < deadline:
            time.sleep(0.1)
        return condition()

    def check_shape(self, shape, include=None):
        """Installed, installed again over itself and uninstalled, checked after each step."""
        before, kept_keys = REGISTRIES[SHAPES[shape].registry]
        script = inno_script(shape)
        with self.scratch() as scratch:
            setup, registry, author, installed = self.author(scratch, self.case, before)
            installer = self.make_installer(author, script, include)
            for _ in ("installed", "installed again"):
                found = self.install_with(installer, registry, scratch)
                self.assert_installed(setup, registry, before, installed, found)
                if self.win64:
                    self.assertEqual(registry.read(view="/reg:64"), {}, "the 64-bit view holds no Quorix key")
            self.plant_leftovers()
            self.uninstall(registry, scratch)
            self.assert_uninstalled(registry, before, kept_keys)
            if OWN_CODE in script:
                self.assertTrue(self.eventually((author / "own-uninstall-step").exists),
                                "the script's own CurUninstallStepChanged")

    def test_each_shape_installs_and_uninstalls(self):
        for shape in SHAPES:
            if SHAPES[shape].win64 == self.win64:
                with self.subTest(shape):
                    self.check_shape(shape)


class InnoPartTest(InnoChecks, unittest.TestCase):
    """Albufix.iss in every shape of a 32-bit install, in a 32-bit Windows."""

    prefix_name = "inno-wineprefix"

    def check_a_changed_value_kept(self, shape, include=None):
        """The user chose another album for Velmo since; Tervane's value names this one in other letters."""
        with self.scratch() as scratch:
            setup, registry, author, _ = self.author(scratch, self.case, None)
            self.install_with(self.make_installer(author, inno_script(shape), include), registry, scratch)
            changed = {VELMO: {"AutoOpen": 1, "AutoAlbum": "C:\\Albums\\Holidays.vab"},
                       TERVANE: {"VelmFile": setup.first.upper()}}
            registry.prepare(changed)
            self.uninstall(registry, scratch)
            self.assertEqual(registry.read(), lower_keys({VELMO: changed[VELMO]}))
            self.assertEqual([self.key_exists(registry, key) for key in (VELMO, TERVANE)], [True, False])

    def test_a_value_naming_another_album_is_kept(self):
        self.check_a_changed_value_kept("after a [Code] of the script's own")

    def test_a_mutated_include_is_caught(self):
        original = (self.package / "Albufix.iss").read_text("utf-8")
        for name, (mutate, check) in MUTATIONS.items():
            with self.subTest(name):
                mutated = mutate(original)
                self.assertNotEqual(mutated, original, "the mutation changes nothing")
                with self.assertRaises(AssertionError):
                    getattr(self, check)("after a [Code] of the script's own", mutated)


class Inno64PartTest(InnoChecks, unittest.TestCase):
    """Albufix.iss in a 64-bit install mode, in a 64-bit Windows."""

    prefix_name = "inno64-wineprefix"
    win64 = True


if __name__ == "__main__":
    VERSION = take_version()
    main()
