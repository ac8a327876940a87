#!/usr/bin/python3
"""Write a large, deterministic .reg file (plus a folder of real files) used to
benchmark Pathmender's registry scan inside a Wine prefix.

Usage:
  generate_registry.py OUTPUT.reg EXISTING_DIR_WINDOWS EXISTING_DIR_UNIX
                       [--keys N] [--values M] [--seed S]

EXISTING_DIR_WINDOWS and EXISTING_DIR_UNIX name the same folder as seen from
Windows and from Linux; real files are created there so that part of the
paths written into the registry resolve.
"""

import argparse
import os
import random
import sys

HKLM = "HKEY_LOCAL_MACHINE"
HKCU = "HKEY_CURRENT_USER"
CURVER = "Software\\Microsoft\\Windows\\CurrentVersion"

# Share of keys and of values per area (the same split is used for both).
AREA_SHARES = [
    ("hklm_vendor", 40),
    ("wow_vendor", 10),
    ("hkcu_vendor", 25),
    ("fileexts", 10),
    ("classes", 10),
    ("misc", 5),
]

# Each kind aims a bit above 10% so that at least 20% of all value names end
# up being drive paths even after collision fallbacks.
NAME_PATH_SHARE = 0.13

VENDOR_HEADS = ["Acme", "Globex", "Initech", "Umbrella", "Hooli",
                "Vandelay", "Stark", "Wayne", "Tyrell", "Cyberdyne"]
VENDOR_TAILS = ["Soft", "Works", "Labs", "Systems", "Media"]

KEY_WORDS = [
    "Settings", "Options", "Plugins", "Recent", "Profiles", "Cache",
    "Components", "Modules", "Toolbars", "Layouts", "History", "Preferences",
    "Devices", "Filters", "Templates", "Fonts", "Updates", "Licenses",
    "Languages", "Themes", "Products", "Projects", "Windows", "Dialogs",
    "Extensions", "Features", "Codecs", "Printers", "Accounts", "Sessions",
    "Shortcuts", "Workspaces", "Import", "Export", "Network", "Security",
]

VALUE_WORDS = [
    "Version", "Language", "LastRun", "WindowPos", "Enabled", "Theme",
    "InstallDate", "Mode", "Level", "Flags", "Width", "Height", "Count",
    "UserName", "Channel", "Build", "Timeout", "Color", "Zoom", "Layout",
]

PLAIN_DATA = [
    "Enabled", "Disabled", "Default", "High", "Low", "en-US", "de-DE",
    "1.4.2.0", "12345", "0", "true", "notepad.exe", "explorer.exe",
    "https://www.example.com/pmbench", "http://updates.example.org/check",
    "Quote \"inside\" text", "Caf\u00e9 Wei\u00dfbier", "", "mixed CASE words",
    "100%", "a;b;c", "key=value",
]

EXIST, MISS, NONE = "existing", "missing", "none"


def esc(text):
    return text.replace("\\", "\\\\").replace("\"", "\\\"")


class Key:
    __slots__ = ("path", "eligible", "values", "names")

    def __init__(self, path, eligible=True):
        self.path = path
        self.eligible = eligible
        self.values = []          # preformatted .reg value lines
        self.names = set()        # lower-cased, names are case-insensitive


class Paths:
    """Makes existing and missing path strings in their usual registry forms."""

    def __init__(self, rng, win_dir, files, dirs):
        self.rng = rng
        self.win_dir = win_dir
        self.files = files        # Windows paths of real files
        self.dirs = dirs          # Windows paths of real folders
        self.dlls = [f for f in files if f.lower().endswith(".dll")]
        self.exes = [f for f in files if f.lower().endswith(".exe")]
        self.counter = 0

    def _decorate(self, path):
        r = self.rng.random()
        if r < 0.40:
            return path
        if r < 0.55:
            return path + ",0"
        if r < 0.65:
            return path + " -q"
        if r < 0.75:
            return path + " %1"
        if r < 0.88:
            return "\"" + path + "\" \"%1\""
        return "\"" + path + "\" -q"

    def existing(self, decorate=True):
        p = self.rng.choice(self.files)
        return self._decorate(p) if decorate else p

    def existing_exe(self):
        return self.rng.choice(self.exes)

    def existing_dll(self):
        return self.rng.choice(self.dlls)

    def existing_dir(self):
        return self.rng.choice(self.dirs)

    def missing(self, decorate=True, ext=None):
        # A global counter keeps every missing path unique.
        self.counter += 1
        n = self.counter
        if ext is None:
            ext = self.rng.choice((".exe", ".exe", ".dll", ".ico"))
        r = self.rng.random()
        if r < 0.45:
            p = "C:\\pmbench\\gone\\x%d%s" % (n, ext)
        elif r < 0.65:
            p = "C:\\pmbench\\gone\\Old App\\old%d%s" % (n, ext)
        elif r < 0.85:
            # A missing file inside a folder that does exist.
            p = "%s\\absent%d%s" % (self.win_dir, n, ext)
        else:
            p = "C:\\Program Files\\PmBench Gone %d\\app%d%s" % (n, n, ext)
        return self._decorate(p) if decorate else p

    def missing_dir(self):
        self.counter += 1
        return "C:\\pmbench\\gone\\Removed App %d" % self.counter


class Builder:
    def __init__(self, rng, paths):
        self.rng = rng
        self.paths = paths
        self.stats = {"name_" + EXIST: 0, "name_" + MISS: 0, "name_" + NONE: 0,
                      "data_" + EXIST: 0, "data_" + MISS: 0, "data_" + NONE: 0}
        self.word_counter = 0

    # -- value helpers -----------------------------------------------------

    def add_sz(self, key, name, data, name_kind, data_kind):
        """Returns False when the name is already taken in this key."""
        low = name.lower() if name is not None else "@"
        if low in key.names:
            return False
        key.names.add(low)
        lhs = "@" if name is None else "\"" + esc(name) + "\""
        key.values.append(lhs + "=\"" + esc(data) + "\"")
        self.stats["name_" + name_kind] += 1
        self.stats["data_" + data_kind] += 1
        return True

    def add_dword(self, key, name, number, name_kind):
        low = name.lower() if name is not None else "@"
        if low in key.names:
            return False
        key.names.add(low)
        lhs = "@" if name is None else "\"" + esc(name) + "\""
        key.values.append("%s=dword:%08x" % (lhs, number & 0xFFFFFFFF))
        self.stats["name_" + name_kind] += 1
        self.stats["data_" + NONE] += 1
        return True

    def plain_name(self, key):
        word = self.rng.choice(VALUE_WORDS)
        if word.lower() in key.names:
            self.word_counter += 1
            word = "%s%d" % (word, self.word_counter)
        return word

    def random_data(self):
        """Returns (data, kind) for a string value, or (int, None) for a dword."""
        # Slightly above 1/3 each: values named by a path mostly carry a
        # dword, which would otherwise pull the path-data share down.
        r = self.rng.random()
        if r < 0.37:
            return self.paths.existing(), EXIST
        if r < 0.74:
            return self.paths.missing(), MISS
        if self.rng.random() < 0.45:
            return self.rng.randrange(0, 5000), None
        return self.rng.choice(PLAIN_DATA), NONE

    def add_generic(self, key, name_kind):
        rng = self.rng
        name = None
        if name_kind == EXIST:
            for _ in range(12):
                cand = self.paths.existing()
                if cand.lower() not in key.names:
                    name = cand
                    break
            if name is None:
                name_kind = MISS
        if name_kind == MISS:
            name = self.paths.missing()
        if name_kind == NONE:
            if "@" not in key.names and rng.random() < 0.08:
                name = None
            else:
                name = self.plain_name(key)

        if name_kind != NONE and rng.random() < 0.5:
            ok = self.add_dword(key, name, rng.randrange(1, 20), name_kind)
        else:
            data, kind = self.random_data()
            if kind is None:
                ok = self.add_dword(key, name, data, name_kind)
            else:
                ok = self.add_sz(key, name, data, name_kind, kind)
        if not ok:
            # Only a plain-word clash can get here; a numbered word is unique.
            self.word_counter += 1
            self.add_dword(key, "Extra%d" % self.word_counter,
                           rng.randrange(0, 100), NONE)

    # -- trees -------------------------------------------------------------

    def child_name(self, taken):
        rng = self.rng
        while True:
            r = rng.random()
            word = rng.choice(KEY_WORDS)
            if r < 0.45:
                name = word
            elif r < 0.80:
                name = "%s%d" % (word, rng.randrange(1, 100))
            elif r < 0.92:
                name = "%s %d.%d" % (word, rng.randrange(1, 12), rng.randrange(0, 10))
            else:
                name = "{%08X-%04X-%04X-%04X-%012X}" % (
                    rng.getrandbits(32), rng.getrandbits(16), rng.getrandbits(16),
                    rng.getrandbits(16), rng.getrandbits(48))
            if name.lower() not in taken:
                taken.add(name.lower())
                return name

    def tree(self, out, path, budget, depth, empty):
        """Emits exactly `budget` keys rooted at `path` in parent-first order."""
        rng = self.rng
        if not empty and depth >= 2 and rng.random() < 0.03:
            empty = True      # a whole subtree with no values at all
        eligible = not empty and rng.random() >= 0.12
        out.append(Key(path, eligible))
        rest = budget - 1
        if rest <= 0:
            return
        taken = set()
        if depth >= 9:
            for _ in range(rest):
                out.append(Key(path + "\\" + self.child_name(taken),
                               not empty and rng.random() >= 0.12))
            return
        count = rng.randint(1, min(rest, 10))
        cuts = sorted(rng.sample(range(1, rest), count - 1)) if count > 1 else []
        bounds = [0] + cuts + [rest]
        for i in range(count):
            self.tree(out, path + "\\" + self.child_name(taken),
                      bounds[i + 1] - bounds[i], depth + 1, empty)

    def chain(self, out, root, length):
        out.append(Key(root, False))
        for level in range(1, length):
            root = "%s\\D%02d" % (root, level)
            # Only a few rungs carry values, the deepest always does.
            out.append(Key(root, level == length - 1 or level % 10 == 0))

    def vendor_area(self, hive_prefix, vendors, budget, chains):
        rng = self.rng
        out = []
        chain_lengths = []
        for _ in range(chains):
            length = rng.randint(30, 40)
            if sum(chain_lengths) + length + len(vendors) * 2 > budget:
                break
            chain_lengths.append(length)
        tree_budget = budget - sum(chain_lengths)
        n = min(len(vendors), tree_budget)
        weights = [rng.random() + 0.2 for _ in range(n)]
        total_w = sum(weights)
        parts = [1 + int((tree_budget - n) * w / total_w) for w in weights]
        for i in range(tree_budget - sum(parts)):
            parts[i % n] += 1
        for vendor, part in zip(vendors, parts):
            self.tree(out, hive_prefix + "\\" + vendor, part, 0, False)
        for i, length in enumerate(chain_lengths):
            vendor = vendors[i % n]
            self.chain(out, "%s\\%s\\PmDeepChain%d" % (hive_prefix, vendor, i + 1),
                       length)
        return out, []

    # -- structured areas ----------------------------------------------------
    # These return (keys, wishes): wishes[i] is a priority-ordered list of
    # callables that add one value each to keys[i].

    def fileexts_area(self, budget):
        rng, P = self.rng, self.paths
        base = HKCU + "\\" + CURVER + "\\Explorer\\FileExts"
        keys, wishes = [], []
        n = 0
        while len(keys) < budget:
            n += 1
            ext = "%s\\.pmb%d" % (base, n)
            unit = [(ext, [])]
            letters = "abcdefgh"[:rng.randint(1, 6)]

            def owl(key, letters=letters):
                fns = []
                for ch in letters:
                    def f(k, ch=ch):
                        r = rng.random()
                        if r < 0.45:
                            exe = P.existing_exe().rsplit("\\", 1)[1]
                            self.add_sz(k, ch, exe, NONE, NONE)
                        elif r < 0.75:
                            self.add_sz(k, ch, "gone%d.exe" % rng.randrange(1, 10 ** 6), NONE, NONE)
                        elif r < 0.88:
                            self.add_sz(k, ch, P.existing(decorate=False), NONE, EXIST)
                        else:
                            self.add_sz(k, ch, P.missing(decorate=False, ext=".exe"), NONE, MISS)
                    fns.append(f)
                fns.insert(1, lambda k: self.add_sz(k, "MRUList", letters, NONE, NONE))
                return fns

            unit.append((ext + "\\OpenWithList", owl(None)))
            progids = [lambda k, j=j: self.add_sz(k, "pmbfile%d" % j, "", NONE, NONE)
                       for j in sorted(rng.sample(range(1, 5000), rng.randint(0, 3)))]
            unit.append((ext + "\\OpenWithProgids", progids))
            if rng.random() < 0.3:
                unit.append((ext + "\\UserChoice",
                             [lambda k, n=n: self.add_sz(k, "Progid", "pmbfile%d" % n, NONE, NONE)]))
            for path, w in unit[:budget - len(keys)]:
                keys.append(Key(path))
                wishes.append(w)
        return keys, wishes

    def classes_area(self, budget):
        rng, P = self.rng, self.paths
        base = HKLM + "\\Software\\Classes"
        keys, wishes = [], []
        clsid_budget = budget // 4
        file_budget = budget - clsid_budget

        def icon_value(k):
            r = rng.random()
            if r < 0.45:
                self.add_sz(k, None, P.existing(decorate=False) + ",0", NONE, EXIST)
            elif r < 0.9:
                self.add_sz(k, None, P.missing(decorate=False) + ",%d" % rng.randrange(0, 5), NONE, MISS)
            else:
                self.add_sz(k, None, "shell32.dll,%d" % rng.randrange(0, 300), NONE, NONE)

        def command_value(k):
            r = rng.random()
            if r < 0.45:
                self.add_sz(k, None, "\"%s\" \"%%1\"" % P.existing_exe(), NONE, EXIST)
            elif r < 0.9:
                self.add_sz(k, None, "\"%s\" \"%%1\"" % P.missing(decorate=False, ext=".exe"), NONE, MISS)
            else:
                self.add_sz(k, None, "notepad.exe \"%1\"", NONE, NONE)

        n = 0
        used = 0
        while used < file_budget:
            n += 1
            root = "%s\\pmbfile%d" % (base, n)
            unit = [
                (root, [lambda k, n=n: self.add_sz(k, None, "PmBench Document %d" % n, NONE, NONE),
                        lambda k: self.add_dword(k, "EditFlags", 0, NONE)]),
                (root + "\\DefaultIcon", [icon_value]),
                (root + "\\shell", []),
                (root + "\\shell\\open", []),
                (root + "\\shell\\open\\command", [command_value]),
            ]
            for path, w in unit[:file_budget - used]:
                keys.append(Key(path, eligible=bool(w)))
                wishes.append(w)
                used += 1

        def server_value(k):
            r = rng.random()
            if r < 0.5:
                self.add_sz(k, None, P.existing_dll(), NONE, EXIST)
            else:
                self.add_sz(k, None, P.missing(decorate=False, ext=".dll"), NONE, MISS)

        used = 0
        while used < clsid_budget:
            guid = "{%08X-%04X-%04X-%04X-%012X}" % (
                rng.getrandbits(32), rng.getrandbits(16), rng.getrandbits(16),
                rng.getrandbits(16), rng.getrandbits(48))
            root = "%s\\CLSID\\%s" % (base, guid)
            unit = [
                (root, [lambda k, g=guid: self.add_sz(k, None, "PmBench Object %s" % g[1:9], NONE, NONE)]),
                (root + "\\InprocServer32",
                 [server_value,
                  lambda k: self.add_sz(k, "ThreadingModel",
                                        rng.choice(("Apartment", "Both", "Free")), NONE, NONE)]),
            ]
            for path, w in unit[:clsid_budget - used]:
                keys.append(Key(path))
                wishes.append(w)
                used += 1
        return keys, wishes

    def misc_area(self, budget, value_budget):
        rng, P = self.rng, self.paths
        keys, wishes = [], []
        shared = Key(HKLM + "\\" + CURVER + "\\SharedDlls")
        run = Key(HKCU + "\\" + CURVER + "\\Run")

        # SharedDlls and Run hold many values in one key, so they are filled
        # here directly rather than through the round-robin wishes.
        shared_n = int(value_budget * 0.30)
        run_n = int(value_budget * 0.08)
        pool = list(P.files)
        rng.shuffle(pool)
        for i in range(shared_n):
            if i % 2 == 0 and pool:
                self.add_dword(shared, pool.pop(), rng.randrange(1, 9), EXIST)
            else:
                self.add_dword(shared, P.missing(decorate=False, ext=".dll"),
                               rng.randrange(1, 9), MISS)
        for i in range(run_n):
            r = rng.random()
            if r < 0.1:
                exe = P.existing_exe()
                if not self.add_sz(run, exe, exe + " -q", EXIST, EXIST):
                    self.add_sz(run, "PmBenchRunX%d" % i, exe, NONE, EXIST)
            elif r < 0.2:
                exe = P.missing(decorate=False, ext=".exe")
                self.add_sz(run, exe, "\"%s\" /background" % exe, MISS, MISS)
            else:
                label = "PmBenchRun%d" % i
                r2 = rng.random()
                # No runnable program names here: Wine starts Run entries at
                # session start-up, and these files are not real executables.
                if r2 < 0.4:
                    self.add_sz(run, label, "\"%s\" -q" % P.existing_exe(), NONE, EXIST)
                elif r2 < 0.8:
                    self.add_sz(run, label, P.missing(ext=".exe"), NONE, MISS)
                else:
                    self.add_sz(run, label, "pmbench-task-%d --tray" % i, NONE, NONE)
        fixed = [shared, run][:budget]
        for k in fixed:
            keys.append(k)
            wishes.append([])

        def location(k):
            r = rng.random()
            if r < 0.45:
                self.add_sz(k, "InstallLocation", P.existing_dir(), NONE, EXIST)
            elif r < 0.9:
                self.add_sz(k, "InstallLocation", P.missing_dir(), NONE, MISS)
            else:
                self.add_sz(k, "InstallLocation", "", NONE, NONE)

        def uninstall_string(k):
            if rng.random() < 0.5:
                self.add_sz(k, "UninstallString", "\"%s\" /uninstall" % P.existing_exe(), NONE, EXIST)
            else:
                self.add_sz(k, "UninstallString",
                            "\"%s\" /uninstall" % P.missing(decorate=False, ext=".exe"), NONE, MISS)

        def display_icon(k):
            if rng.random() < 0.5:
                self.add_sz(k, "DisplayIcon", P.existing_exe() + ",0", NONE, EXIST)
            else:
                self.add_sz(k, "DisplayIcon", P.missing(decorate=False, ext=".exe") + ",0", NONE, MISS)

        n = 0
        while len(keys) < budget:
            n += 1
            keys.append(Key("%s\\%s\\Uninstall\\PmBench%d" % (HKLM, CURVER, n)))
            wishes.append([
                location,
                lambda k, n=n: self.add_sz(k, "DisplayName", "PmBench Product %d" % n, NONE, NONE),
                uninstall_string,
                display_icon,
                lambda k: self.add_sz(k, "Publisher", rng.choice(VENDOR_HEADS) + " Inc.", NONE, NONE),
                lambda k: self.add_sz(k, "DisplayVersion", "%d.%d" % (rng.randrange(1, 20), rng.randrange(0, 10)), NONE, NONE),
                lambda k: self.add_dword(k, "EstimatedSize", rng.randrange(100, 900000), NONE),
            ])
        used = len(shared.values) + len(run.values)
        return keys, wishes, used


def make_files(win_dir, unix_dir):
    """Creates 200 small files and returns (file paths, folder paths) as
    Windows paths."""
    layout = [("", "tool%d.exe", 60), ("", "lib%d.dll", 60), ("", "icon%d.ico", 20),
              ("", "readme%d.txt", 10), ("My App", "app%d.exe", 25),
              ("My App", "core%d.dll", 15), ("Common Files", "helper %d.exe", 10)]
    files, dirs = [], [win_dir]
    for sub, pattern, count in layout:
        udir = os.path.join(unix_dir, sub) if sub else unix_dir
        os.makedirs(udir, exist_ok=True)
        wdir = win_dir + "\\" + sub if sub else win_dir
        if wdir not in dirs:
            dirs.append(wdir)
        for i in range(1, count + 1):
            name = pattern % i
            # Plain text, deliberately not a runnable image.
            with open(os.path.join(udir, name), "w") as f:
                f.write("pmbench placeholder %s\n" % name)
            files.append(wdir + "\\" + name)
    return files, dirs


def split(total, shares):
    whole = sum(s for _, s in shares)
    parts = {name: total * s // whole for name, s in shares}
    leftover = total - sum(parts.values())
    for name, _ in shares[:leftover]:
        parts[name] += 1
    return parts


def main():
    ap = argparse.ArgumentParser(description="Generate a large benchmark .reg file.")
    ap.add_argument("output")
    ap.add_argument("existing_dir_windows")
    ap.add_argument("existing_dir_unix")
    ap.add_argument("--keys", type=int, default=100000)
    ap.add_argument("--values", type=int, default=300000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--user-share", type=int, default=35,
                    help="percent of the keys and values under HKEY_CURRENT_USER\\Software (taken from HKLM's)")
    args = ap.parse_args()
    if args.keys < 200 or args.values < 0:
        ap.error("--keys must be at least 200 and --values not negative")

    win_dir = args.existing_dir_windows.rstrip("\\")
    if len(win_dir) < 2 or win_dir[1] != ":":
        ap.error("EXISTING_DIR_WINDOWS must be a drive path such as C:\\pmbench\\files")

    rng = random.Random(args.seed)
    files, dirs = make_files(win_dir, args.existing_dir_unix)
    paths = Paths(rng, win_dir, files, dirs)
    b = Builder(rng, paths)

    vendors = ["PmBench%s%s" % (h, t) for h in VENDOR_HEADS for t in VENDOR_TAILS]
    if not 0 <= args.user_share <= 65:
        ap.error("--user-share must be between 0 and 65")
    shares = [(name, args.user_share if name == "hkcu_vendor" else
               65 - args.user_share if name == "hklm_vendor" else share) for name, share in AREA_SHARES]
    key_parts = split(args.keys, shares)
    val_parts = split(args.values, shares)

    areas = []  # (keys, wishes, value budget left)
    k, w = b.vendor_area(HKLM + "\\Software", vendors, key_parts["hklm_vendor"], 3)
    areas.append([k, w, val_parts["hklm_vendor"]])
    k, w = b.vendor_area(HKLM + "\\Software\\Wow6432Node", vendors, key_parts["wow_vendor"], 1)
    areas.append([k, w, val_parts["wow_vendor"]])
    k, w = b.vendor_area(HKCU + "\\Software", vendors, key_parts["hkcu_vendor"], 2)
    areas.append([k, w, val_parts["hkcu_vendor"]])
    k, w = b.fileexts_area(key_parts["fileexts"])
    areas.append([k, w, val_parts["fileexts"]])
    k, w = b.classes_area(key_parts["classes"])
    areas.append([k, w, val_parts["classes"]])
    k, w, used = b.misc_area(key_parts["misc"], val_parts["misc"])
    areas.append([k, w, val_parts["misc"] - used])

    # Structured values go round-robin, one priority level at a time, so a
    # tight value budget thins out every record evenly instead of starving
    # the last ones.
    for area in areas:
        keys, wishes, budget = area
        level = 0
        while budget > 0:
            live = [i for i, wl in enumerate(wishes) if len(wl) > level]
            if not live:
                break
            for i in live:
                if budget <= 0:
                    break
                before = len(keys[i].values)
                wishes[i][level](keys[i])
                budget -= len(keys[i].values) - before
            level += 1
        area[2] = budget

    generic_total = sum(max(0, a[2]) for a in areas)
    target = int(args.values * NAME_PATH_SHARE + 0.5)
    need = {EXIST: max(0, target - b.stats["name_" + EXIST]),
            MISS: max(0, target - b.stats["name_" + MISS])}
    if need[EXIST] + need[MISS] > generic_total:
        half = generic_total // 2
        need = {EXIST: half, MISS: generic_total - half}
    remaining = generic_total

    for keys, _, budget in areas:
        if budget <= 0:
            continue
        pool = [k for k in keys if k.eligible] or keys[:1]
        for key in rng.choices(pool, k=budget):
            # Selection sampling hits the path-name quotas exactly.
            r = rng.random() * remaining
            if r < need[EXIST]:
                kind = EXIST
            elif r < need[EXIST] + need[MISS]:
                kind = MISS
            else:
                kind = NONE
            if kind != NONE:
                need[kind] -= 1
            remaining -= 1
            b.add_generic(key, kind)

    lines = ["Windows Registry Editor Version 5.00", ""]
    n_keys = n_values = 0
    for keys, _, _ in areas:
        for key in keys:
            lines.append("[" + key.path + "]")
            lines.extend(key.values)
            lines.append("")
            n_keys += 1
            n_values += len(key.values)
    lines.append("")
    with open(args.output, "wb") as f:
        f.write(b"\xff\xfe")
        f.write("\r\n".join(lines).encode("utf-16-le"))

    s = b.stats
    print("keys=%d values=%d name_existing_paths=%d name_missing_paths=%d "
          "data_existing_paths=%d data_missing_paths=%d files_created=%d"
          % (n_keys, n_values, s["name_" + EXIST], s["name_" + MISS],
             s["data_" + EXIST], s["data_" + MISS], len(files)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
