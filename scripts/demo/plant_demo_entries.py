#!/usr/bin/env python3
"""Writes a .reg file (UTF-16LE with a byte-order mark, as Wine's regedit
wants it) with a handful of dangling entries that a real machine collects
after a program was removed without its uninstaller."""
import sys

OLD = r"C:\Program Files\OldTool"
ENTRIES = [
    # An autorun of a deleted program.
    (r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Run", OLD + r"\oldtool.exe", '"-tray"'),
    # A shared-library counter of a deleted library.
    (r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDlls",
     r"C:\Program Files\Common Files\OldTool\oldlib.dll", "dword:00000001"),
    # An uninstall entry whose folder and uninstaller are gone.
    (r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\OldTool", "DisplayName", '"Old Tool 2.1"'),
    (r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\OldTool", "InstallLocation",
     '"' + OLD.replace("\\", "\\\\") + '\\\\"'),
    (r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\OldTool", "UninstallString",
     '"\\"' + (OLD + r"\uninst.exe").replace("\\", "\\\\") + '\\" /S"'),
    # A file type whose icon file is gone.
    (r"HKEY_CLASSES_ROOT\.oldtool", "", '"OldTool.Document"'),
    (r"HKEY_CLASSES_ROOT\OldTool.Document", "", '"Old Tool document"'),
    (r"HKEY_CLASSES_ROOT\OldTool.Document\DefaultIcon", "", '"' + (OLD + r"\oldtool.exe,1").replace("\\", "\\\\") + '"'),
]
# An empty vendor key.
EMPTY_KEYS = [r"HKEY_CURRENT_USER\Software\DefunctVendor"]


def quote_name(name):
    return "@" if name == "" else '"' + name.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main(path):
    lines = ["Windows Registry Editor Version 5.00", ""]
    current = None
    for key, name, data in ENTRIES:
        if key != current:
            lines += ["", "[" + key + "]"]
            current = key
        lines.append(quote_name(name) + "=" + data)
    for key in EMPTY_KEYS:
        lines += ["", "[" + key + "]"]
    lines.append("")
    with open(path, "wb") as out:
        out.write(b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le"))


if __name__ == "__main__":
    main(sys.argv[1])
