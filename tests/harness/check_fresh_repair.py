#!/usr/bin/env python3
"""Checks a fresh-prefix repair (see fresh-prefix-repair): every finding is
repaired but what the system itself refuses to delete and the system
programs this prefix lacks (there is no copy to restore them from), the demo's entries
are among the repaired ones, and the registry after the restore equals the
registry before the repair."""
import json
import re
import sys

# This Wine refuses to delete HKEY_LOCAL_MACHINE\Software\Wine in the 32-bit view.
REFUSED = {("HKEY_LOCAL_MACHINE\\Software\\Wine", 32)}
PLANTED = [
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OldTool",
    "HKEY_CURRENT_USER\\Software\\DefunctVendor",
]


# Wine's device, service and network managers and its console rewrite these
# keys while they run, at times of their own; no finding may lie there.
# The key that seals the store's records is made by the first repair and
# stays, as it must: no restore takes it away.
RUNTIME = re.compile(r"^HKEY_LOCAL_MACHINE\\System\\"
                     r"|\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\"
                     r"|^HKEY_USERS\\[^\\]+\\Console\\"
                     r"|^HKEY_LOCAL_MACHINE\\Software\\Pathmender\\", re.IGNORECASE)


def is_runtime(key):
    return RUNTIME.search(key + "\\") is not None


def export_lines(path):
    """The export without the part of the registry that Wine itself keeps changing."""
    text = open(path, "rb").read().decode("utf-16")
    lines, skipping = [], False
    for line in text.splitlines():
        if line.startswith("["):
            skipping = is_runtime(line[1:-1])
        if not skipping:
            lines.append(line)
    return lines


def main(folder):
    failures = []
    with open(folder + "/repair.json", encoding="utf-8") as document:
        findings = json.load(document)
    if not findings:
        failures.append("the repair found nothing")
    for finding in findings:
        cleaner = finding["kind"] in ("key", "value")
        if cleaner and is_runtime(finding["key"]):
            failures.append("a finding in the part of the registry that is not compared: " + finding["key"])
        # A missing system program comes back only from a copy Windows or the
        # installation holds, and this prefix has neither.
        refused = (finding.get("key"), finding.get("view")) in REFUSED or finding["kind"] == "sysfile"
        if finding["outcome"] == "repaired" and refused:
            failures.append("repaired although the system refuses it: " + json.dumps(finding))
        if finding["outcome"] != "repaired" and not refused:
            failures.append("not repaired: " + json.dumps(finding))
        if finding["outcome"] == "not repaired" and not finding.get("error"):
            failures.append("no reason given: " + json.dumps(finding))
    # Each object once: the user's keys are the same under HKEY_CURRENT_USER and
    # HKEY_USERS\<SID> and in both views.
    seen = set()
    for finding in findings:
        name = finding.get("key", finding.get("path"))
        key = re.sub(r"^HKEY_USERS\\S-1-5-21-[^\\]+\\", lambda _: "HKEY_CURRENT_USER\\", name).lower()
        view = None if key.startswith("hkey_current_user\\") else finding.get("view")
        identity = (key, finding.get("value", "").lower(), finding["kind"], view)
        if identity in seen:
            failures.append("reported twice: " + json.dumps(finding))
        seen.add(identity)
    keys = {finding.get("key") for finding in findings if finding["outcome"] == "repaired"}
    for planted in PLANTED:
        if planted not in keys:
            failures.append("planted entry not repaired: " + planted)
    before, after = export_lines(folder + "/before.reg"), export_lines(folder + "/after.reg")
    if before != after:
        missing = [line for line in before if line not in set(after)]
        extra = [line for line in after if line not in set(before)]
        failures.append("the registry differs after the restore; missing: %r; extra: %r" % (missing[:20], extra[:20]))
    for failure in failures:
        print(failure, file=sys.stderr)
    print("%d findings, %d failures" % (len(findings), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
