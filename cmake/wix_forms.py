"""The WiX fragment's other forms, made by the package step from the one source, the WiX v3 fragment:

- the WiX 4 (and later) fragment: the v3 one with that schema's renames;
- the fragment as wixl takes it, without what wixl rejects;
- the shell script that builds an MSI with wixl from that form and adds the rows it lacks with msibuild.
"""

import re
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import quoteattr, unescape

V3 = "http://schemas.microsoft.com/wix/2006/wi"
V4 = "http://wixtoolset.org/schemas/v4/wxs"
WIX = "{" + V3 + "}"
# What wixl 0.101 rejects in a fragment: RemoveFile anywhere, the action and its scheduling outside Product.
WIXL_REJECTS = ("CustomAction", "InstallExecuteSequence", "RemoveFile")

WIX4_HEADER = """<!--
  Albufix for a WiX 4 (or later) package, made of Albufix.wxs, the WiX v3
  fragment, with the renames of that schema. The package defines the
  directory INSTALLFOLDER, adds <ComponentGroupRef Id="AlbufixComponents"/>
  to a feature, and names the folder of albufix.exe when it is built:
  wix build -d AlbufixDir=FOLDER. Albufix.wxs says what it does.
-->"""
WIXL_HEADER = """<!--
  Albufix.wxs without what wixl rejects, whose rows Albufix-wixl.sh adds to
  the MSI that wixl builds with it: {rejected}.
-->"""


class FormError(Exception):
    pass


def replaced(pattern, replacement, text, count):
    """text with pattern replaced, where it must be found exactly `count` times."""
    result, found = re.subn(pattern, replacement, text, flags=re.S)
    if found != count:
        raise FormError(f"{pattern!r} found {found} times where its WiX 4 form expects {count}")
    return result


def wix4_fragment(v3):
    """The WiX 4 form of the v3 fragment's text: its namespace, Bitness for Win64, the action's FileRef and the
    conditions as attributes; its header comment its own."""
    root = ElementTree.fromstring(v3)
    counts = {tag: len(list(root.iter(WIX + tag))) for tag in ("Wix", "CustomAction", "Custom")}
    head, wix, body = v3.partition("<Wix ")
    head = replaced(r"<!--.*?-->", lambda _: WIX4_HEADER, head, 1)
    text = replaced(re.escape(f'xmlns="{V3}"'), f'xmlns="{V4}"', head + wix + body, counts["Wix"])
    text = replaced(r' Win64="no"', ' Bitness="always32"', text, len(re.findall(' Win64="no"', v3)))
    if ' Win64="' in text:
        raise FormError("Albufix.wxs has a Win64 value other than \"no\", which its WiX 4 form does not take")
    text = replaced(r"(<CustomAction [^>]*?)FileKey=", r"\1FileRef=", text, counts["CustomAction"])
    return replaced(r"<Custom ([^>]*?)>([^<]*)</Custom>",
                    lambda found: f"<Custom {found[1]} Condition={quoteattr(unescape(found[2].strip()))}/>",
                    text, counts["Custom"])


def wixl_fragment(v3):
    """The v3 fragment's text without the elements that wixl rejects."""
    ElementTree.register_namespace("", V3)
    root = ElementTree.fromstring(v3)
    for parent in root.iter():
        for child in list(parent):
            if child.tag in (WIX + name for name in WIXL_REJECTS):
                parent.remove(child)
    ElementTree.indent(root)
    header = WIXL_HEADER.format(rejected=", ".join(WIXL_REJECTS))
    return f'<?xml version="1.0" encoding="utf-8"?>\n{header}\n{ElementTree.tostring(root, encoding="unicode")}\n'


# The CustomAction table's Type bits that WiX gives each attribute's value; a value not here is refused.
EXECUTE = {"immediate": 0, "deferred": 0x400}
IMPERSONATE = {"yes": 0, "no": 0x800}
RETURN = {"check": 0, "ignore": 0x40}
EXE_IN_FILE = 18
INSTALL_MODE = {"install": 1, "uninstall": 2, "both": 3}


def sql_text(value):
    """A value of an msibuild query, which the script gives in double quotes."""
    if set(value) & set("'\"$`\\"):
        raise FormError(f"{value!r}: a quote, '$' or a backslash in a row's text")
    return value if value.isdigit() else f"'{value}'"


def insert(table, columns, values):
    return f"INSERT INTO {table} ({', '.join(columns)}) VALUES ({', '.join(values)})"


def custom_action_rows(root):
    rows = []
    for action in root.iter(WIX + "CustomAction"):
        if action.get("FileKey") is None or action.get("ExeCommand") is None:
            raise FormError("only an action that runs an installed file is made here")
        kind = (EXE_IN_FILE | EXECUTE[action.get("Execute", "immediate")] |
                IMPERSONATE[action.get("Impersonate", "yes")] | RETURN[action.get("Return", "check")])
        rows.append(insert("CustomAction", ("Action", "Type", "Source", "Target"),
                           map(sql_text, (action.get("Id"), str(kind), action.get("FileKey"),
                                          action.get("ExeCommand")))))
    return rows


def remove_file_rows(root):
    rows = []
    for group in root.iter(WIX + "ComponentGroup"):
        for component in group.iter(WIX + "Component"):
            for remove in component.iter(WIX + "RemoveFile"):
                name = "|".join(filter(None, (remove.get("ShortName"), remove.get("Name"))))
                folder = remove.get("Directory") or component.get("Directory") or group.get("Directory")
                rows.append(insert("RemoveFile", ("FileKey", "Component_", "FileName", "DirProperty", "InstallMode"),
                                   map(sql_text, (remove.get("Id"), component.get("Id"), name, folder,
                                                  str(INSTALL_MODE[remove.get("On")])))))
    return rows


def sequence_rows(root):
    """The InstallExecuteSequence rows, each numbered one after its After action's number in the built MSI, as
    WiX numbers it: (the action named by After, the row's statement with $number for that number)."""
    rows = []
    for custom in root.iter(WIX + "Custom"):
        after = custom.get("After")
        if after is None:
            raise FormError("only an action scheduled After another is made here")
        values = [sql_text(custom.get("Action")), sql_text(custom.text.strip()), "$((number + 1))"]
        rows.append((after, insert("InstallExecuteSequence", ("Action", "Condition", "Sequence"), values)))
    return rows


WIXL_SCRIPT = """#!/bin/sh
# Builds an MSI with Albufix on Linux: wixl builds the product's sources with
# Albufix-wixl.wxs, which lacks what wixl rejects, then msibuild (msitools)
# adds those rows as WiX makes them of Albufix.wxs, of which this script was
# made. Run it in the folder that holds the product's sources and Albufix:
#
#   sh Albufix/Albufix-wixl.sh velmo.msi velmo.wxs [more of wixl's sources and options]
set -eu
albufix=$(dirname "$0")
msi=$1
shift
wixl -D AlbufixDir="$albufix" -o "$msi" "$@" "$albufix/Albufix-wixl.wxs"
msibuild "$msi"{static}
{scheduled}"""
SCHEDULED = """number=$(msiinfo export "$msi" InstallExecuteSequence | awk -F '\\t' '$1 == "{after}" {{ print $3 }}')
if [ -z "$number" ]; then
    echo "Albufix-wixl.sh: $msi has no {after} in its InstallExecuteSequence" >&2
    exit 1
fi
msibuild "$msi" -q "{row}"
"""


def wixl_script(v3):
    """The script that builds the MSI: wixl, then msibuild with the rows of what Albufix-wixl.wxs lacks."""
    root = ElementTree.fromstring(v3)
    static = "".join(f' \\\n    -q "{row}"' for row in custom_action_rows(root) + remove_file_rows(root))
    scheduled = "".join(SCHEDULED.format(after=after, row=row) for after, row in sequence_rows(root))
    return WIXL_SCRIPT.format(static=static, scheduled=scheduled)


# Each form by its name in the package.
FORMS = {"Albufix-wix4.wxs": wix4_fragment, "Albufix-wixl.wxs": wixl_fragment, "Albufix-wixl.sh": wixl_script}
