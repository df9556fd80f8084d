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
installer tests' prefix, installers-wineprefix.

- NsisPartTest: Albufix.nsh, makensis's installer run with /S and its
  uninstaller from a copy, as NSIS runs it; the include's refusal of an
  installer without administrator rights.
- WixPartTest: Albufix.wxs. wixl 0.101 rejects what the fragment holds
  beyond components, so the MSI is built without it and completed with
  msibuild from the fragment's own XML; its tables are checked against a
  WiX build's. Installed, upgraded and removed with msiexec /qn.
- InnoPartTest: Albufix.iss, which no compiler here reads: its sections'
  entries, and its [Run] line as Inno Setup starts it, given to CreateProcessA.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE.parent / "process"))

import installs  # noqa: E402
from harness import windows_path  # noqa: E402
from installs import QUORIX, TERVANE, VELMO  # noqa: E402
from test_endtoend import BEFORE, Setup, lower_keys, main, registered, tree  # noqa: E402
from test_installers import EVENT_SOURCE, FOLDER, WineChecks, accepted, drive_c_name  # noqa: E402
from test_package import first_block, readme_section, take_version, unpacked_package  # noqa: E402

VERSION = None
# Each registry beforehand, and the keys that must stay after the uninstall.
REGISTRIES = {
    "no Quorix key": (None, []),
    "the end-to-end tests' values": (BEFORE, [QUORIX, VELMO, TERVANE]),
    "a value of Velmo's own alone": ({VELMO: {"Language": "en"}}, [QUORIX, VELMO]),
}
# What a save killed halfway leaves in the install folder.
LEFTOVERS = ("VelSamp.vab.new", "VelSamp.bab.new", "AniColor.vab.new", "AniColor.bab.new")
ALBUFIX_VALUES = {VELMO: ("AutoOpen", "AutoAlbum"), TERVANE: ("VelmFile",)}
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


class PackageChecks(WineChecks):
    """The release package unpacked, its files as an installer author gets them."""

    @classmethod
    def setUpClass(cls):
        cls.take_prefix("installers-wineprefix")
        cls.unpacked = tempfile.TemporaryDirectory()
        unpacked_package(cls.albufix.exe.parent, VERSION, cls.unpacked.name)
        cls.package = Path(cls.unpacked.name) / f"albufix-{VERSION}-win32"

    @classmethod
    def tearDownClass(cls):
        cls.unpacked.cleanup()


class PartChecks(PackageChecks):
    """An install of the README's application into C:\\Program Files\\Velmo, built from the unpacked package."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.install = cls.prefix / "drive_c" / "Program Files" / "Velmo"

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

    def call(self, argv, registry, log):
        environment = dict(os.environ, **registry.env())
        with open(log, "w+b") as output:
            code = subprocess.run(installs.wine_command() + argv, env=environment, stdin=subprocess.DEVNULL,
                                  stdout=output, stderr=subprocess.STDOUT).returncode
            output.seek(0)
            self.assertEqual(code, 0, output.read().decode("utf-8", "replace"))

    def build(self, argv, folder):
        built = subprocess.run(argv, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)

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
            (self.install / name).write_bytes(b"left by a killed save")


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


def wixl_fragment(fragment):
    """The fragment without what wixl 0.101 rejects in it: its action, its scheduling and RemoveFile."""
    root = ElementTree.fromstring(fragment.read_bytes())
    for parent in root.iter():
        for child in list(parent):
            if child.tag in (WIX + "CustomAction", WIX + "InstallExecuteSequence", WIX + "RemoveFile"):
                parent.remove(child)
    return ElementTree.tostring(root, encoding="utf-8", xml_declaration=True)


# The CustomAction table's Type bits that WiX v3 gives each attribute's value; a value not here is refused.
EXECUTE = {"immediate": 0, "deferred": 0x400}
IMPERSONATE = {"yes": 0, "no": 0x800}
RETURN = {"check": 0, "ignore": 0x40}
EXE_IN_FILE = 18
INSTALL_MODE = {"install": 1, "uninstall": 2, "both": 3}


def fragment_rows(fragment, sequence):
    """The rows that a WiX build makes of what wixl rejects, from the fragment's XML; `sequence` holds the
    InstallExecuteSequence's actions by name, for the Custom elements' After and Before."""
    ElementTree.register_namespace("", WIX[1:-1])
    root = ElementTree.fromstring(fragment.read_bytes())
    rows = {"CustomAction": [], "InstallExecuteSequence": [], "RemoveFile": []}
    for action in root.iter(WIX + "CustomAction"):
        if action.get("FileKey") is None or action.get("ExeCommand") is None:
            raise ValueError("only an action that runs an installed file is made here")
        kind = (EXE_IN_FILE | EXECUTE[action.get("Execute", "immediate")] |
                IMPERSONATE[action.get("Impersonate", "yes")] | RETURN[action.get("Return", "check")])
        rows["CustomAction"].append((action.get("Id"), str(kind), action.get("FileKey"), action.get("ExeCommand")))
    for custom in root.iter(WIX + "Custom"):
        after, before = custom.get("After"), custom.get("Before")
        number = sequence[after] + 1 if after else sequence[before] - 1
        rows["InstallExecuteSequence"].append((custom.get("Action"), custom.text.strip(), str(number)))
    for group in root.iter(WIX + "ComponentGroup"):
        for component in group.iter(WIX + "Component"):
            for remove in component.iter(WIX + "RemoveFile"):
                name = "|".join(filter(None, (remove.get("ShortName"), remove.get("Name"))))
                folder = remove.get("Directory") or component.get("Directory") or group.get("Directory")
                rows["RemoveFile"].append((remove.get("Id"), component.get("Id"), name, folder,
                                           str(INSTALL_MODE[remove.get("On")])))
    return rows


# The columns that fragment_rows() fills, in its order.
COLUMNS = {"CustomAction": "Action, Type, Source, Target", "InstallExecuteSequence": "Action, Condition, Sequence",
           "RemoveFile": "FileKey, Component_, FileName, DirProperty, InstallMode"}


def msi_table(msi, table):
    """A table's rows as msiinfo exports them: tuples of texts, without the three lines of its header."""
    exported = subprocess.run(["msiinfo", "export", str(msi), table], stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, check=True).stdout
    return [tuple(line.split("\t")) for line in exported.splitlines()[3:]]


def sql_text(value):
    if "'" in value:
        raise ValueError(f"{value!r}: a quote in a row's text")
    return value if value.isdigit() else f"'{value}'"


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


class WixPartTest(PartChecks, unittest.TestCase):
    case = accepted("the MSI", trailing_backslash=True)

    def product(self, version="1.0.0"):
        text = readme_script("xml").replace("PUT-GUID-HERE", UPGRADE_CODE)
        return text.replace('Version="1.0.0"', f'Version="{version}"')

    def make_msi(self, author, product, name):
        """Builds the product with the fragment as wixl takes it, then adds the fragment's other rows."""
        msi = author / name
        (author / "velmo.wxs").write_text(product, "utf-8")
        fragment = author / "Albufix" / "Albufix.wxs"
        (author / "Albufix-wixl.wxs").write_bytes(wixl_fragment(fragment))
        self.build(["wixl", "-D", "AlbufixDir=Albufix", "-o", name, "velmo.wxs", "Albufix-wixl.wxs"], author)
        sequence = {action: int(number) for action, _, number in msi_table(msi, "InstallExecuteSequence")}
        queries = []
        for table, rows in fragment_rows(fragment, sequence).items():
            for row in rows:
                queries += ["-q", f"INSERT INTO {table} ({COLUMNS[table]}) VALUES ({', '.join(map(sql_text, row))})"]
        self.build(["msibuild", name] + queries, author)
        self.addCleanup(self.remove_quietly, msi, author)
        return msi

    def remove_quietly(self, msi, folder):
        """Removes a product that a failed case left installed; the next case would find it."""
        subprocess.run(installs.wine_command() + ["msiexec", "/x", windows_path(msi), "/qn"],
                       env=dict(os.environ, WINEPREFIX=str(self.prefix)), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def msiexec(self, action, msi, registry, scratch):
        log = Path(scratch) / f"msiexec-{action[1:]}-{msi.stem}.log"
        self.call(["msiexec", action, windows_path(msi), "/qn", "/l*v", windows_path(log)], registry,
                  Path(scratch) / "msiexec.out")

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


def inno_sections(text):
    """{section: [entry]} of an Inno Setup script, an entry {parameter: value}; [Code] as its lines."""
    sections, current = {}, None
    for line in text.splitlines():
        if re.fullmatch(r"\[\w+\]", line):
            current = sections.setdefault(line[1:-1], [])
        elif current is not None and line.strip() and (current is sections.get("Code") or
                                                       not line.startswith((";", "#"))):
            current.append(line)
    for name, lines in sections.items():
        if name != "Code":
            sections[name] = [dict(inno_parameter(part) for part in line.split("; ")) for line in lines]
    return sections


def inno_parameter(text):
    name, _, value = text.partition(": ")
    return name, value[1:-1] if value.startswith('"') else value


INNO_EVENT_SOURCE = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Albufix"
INNO_ENTRIES = {
    "Files": [{"Source": "{#AlbufixDir}\\albufix.exe", "DestDir": "{app}", "Flags": "ignoreversion"}],
    "Registry": [
        {"Root": "HKLM32", "Subkey": INNO_EVENT_SOURCE, "Flags": "uninsdeletekey"},
        {"Root": "HKLM32", "Subkey": INNO_EVENT_SOURCE, "ValueType": "string", "ValueName": "EventMessageFile",
         "ValueData": "{app}\\albufix.exe"},
        {"Root": "HKLM32", "Subkey": INNO_EVENT_SOURCE, "ValueType": "dword", "ValueName": "TypesSupported",
         "ValueData": "1"},
    ],
    "Run": [{"Filename": "{app}\\albufix.exe", "Parameters": "/{app}"}],
    "UninstallDelete": [{"Type": "files", "Name": "{app}\\" + name}
                        for name in ("VelSamp.bab", "AniColor.bab") + LEFTOVERS],
}


class InnoPartTest(PackageChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.sections = inno_sections((cls.package / "Albufix.iss").read_text("utf-8"))

    def test_the_sections_entries(self):
        self.assertEqual({name: entries for name, entries in self.sections.items() if name != "Code"}, INNO_ENTRIES)

    def test_the_code_removes_the_values_in_the_32_bit_view_on_uninstall(self):
        code = self.sections["Code"]
        attribute = code.index("<event('CurUninstallStepChanged')>")
        self.assertTrue(code[attribute + 1].startswith("procedure AlbufixCurUninstallStepChanged("), code)
        calls = re.findall(r"(Reg\w+)\((\w+), '([^']*)'(?:, '([^']*)')?", "\n".join(code))
        self.assertEqual({root for _, root, _, _ in calls}, {"HKLM32"})
        self.assertEqual(sorted((call, key, name) for call, _, key, name in calls if call == "RegDeleteValue"),
                         sorted(("RegDeleteValue", key[len("HKEY_LOCAL_MACHINE\\"):], name)
                                for key, names in ALBUFIX_VALUES.items() for name in names))
        self.assertEqual([key for call, _, key, _ in calls if call == "RegDeleteKeyIfEmpty"],
                         ["Software\\Quorix\\Velmo", "Software\\Quorix\\Tervane", "Software\\Quorix"])
        self.assertIn("  Album := ExpandConstant('{app}') + '\\VelSamp.vab';", code)

    def test_the_run_line_as_inno_setup_starts_it(self):
        """Inno Setup quotes the file's name and puts the parameters after one blank."""
        (run,) = self.sections["Run"]
        with self.scratch() as scratch:
            setup = self.setup(accepted("Inno Setup's [Run] line"), scratch, FOLDER)
            setup.program = self.package / "albufix.exe"
            app = setup.places.install_text

            def start(setup, registry):
                program = '"' + run["Filename"].replace("{app}", app) + '"'
                tail = " " + run["Parameters"].replace("{app}", app)
                result = self.albufix.run(tail, cwd=setup.cwd, env=registry.env(), program=program)
                return result, registry.read()

            self.check_run(setup, start)


if __name__ == "__main__":
    VERSION = take_version()
    main()
