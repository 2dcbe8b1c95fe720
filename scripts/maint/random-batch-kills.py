#!/usr/bin/env python3
"""Kills `korvel-convert --into` at random moments while it writes a batch of small
sets over their earlier versions (small sets share their commits, in groups),
then touches every set (--list) and checks what is there:

- each set is its earlier version or its new one, whole, never a mixture;
- the sets written are the first ones of the batch, in its order: groups commit
  one after another, and a group comes back earlier or new as a whole;
- no working file is left once every set was touched.

    random-batch-kills.py KORVEL_CONVERT SOURCE_FOLDER SETS ROUNDS

SOURCE_FOLDER holds small line sets (korvel-bench --small-sets makes them in
DATA_DIR/small-sets); SETS of them are converted, the earlier versions as
SHPT_ARCM, the new ones as SHPT_ARC. A maintainer's tool: it takes time.
"""
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

EXTENSIONS = (".shp", ".shx", ".dbf", ".prj", ".cpg")


def digests(folder, names):
    """Each set's files by name, hashed; a set with no file is {}."""
    sets = {}
    for name in names:
        files = {}
        for ext in EXTENSIONS:
            path = os.path.join(folder, name + ext)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    files[ext] = hashlib.sha256(f.read()).hexdigest()
        sets[name] = files
    return sets


def convert(korvel, into, sources, target_type):
    subprocess.run([korvel, "--quiet", "--type", target_type, "--into", into] + sources, check=True)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    korvel, source_folder, count, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    names = sorted((n[:-4] for n in os.listdir(source_folder) if n.endswith(".shp")),
                   key=lambda n: (len(n), n))[:count]
    if len(names) < count:
        sys.exit(f"{source_folder} has fewer than {count} sets")
    sources = [os.path.join(source_folder, n + ".shp") for n in names]
    work = tempfile.mkdtemp(prefix="korvel-batch-kills-")
    out = os.path.join(work, "out")

    def fresh(target_type):
        shutil.rmtree(out, ignore_errors=True)
        os.mkdir(out)
        convert(korvel, out, sources, target_type)
        return digests(out, names)

    new = fresh("SHPT_ARC")
    started = time.monotonic()
    fresh("SHPT_ARC")
    duration = time.monotonic() - started
    earlier = fresh("SHPT_ARCM")

    tally = {"all earlier": 0, "all new": 0, "some new": 0}
    failures = 0
    for round_ in range(rounds):
        earlier_now = fresh("SHPT_ARCM")
        assert earlier_now == earlier
        child = subprocess.Popen([korvel, "--quiet", "--type", "SHPT_ARC", "--into", out] + sources,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(random.uniform(0, duration))
        child.send_signal(signal.SIGKILL)
        child.wait()
        # The first touch: a set in the middle, then every set.
        touched = [names[random.randrange(count)]] + names
        for name in touched:
            subprocess.run([korvel, "--list", os.path.join(out, name + ".shp")],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        now = digests(out, names)
        problems = []
        states = []
        for name in names:
            if now[name] == new[name]:
                states.append("new")
            elif now[name] == earlier[name]:
                states.append("earlier")
            else:
                states.append("mixed")
                problems.append(f"{name} is neither set")
        if "mixed" not in states:
            written = states.count("new")
            if states != ["new"] * written + ["earlier"] * (count - written):
                problems.append("the sets written are not the batch's first ones: " + "".join(s[0] for s in states))
            tally["all earlier" if written == 0 else "all new" if written == count else "some new"] += 1
        left = [n for n in os.listdir(out) if n.startswith("~korvel-")]
        if left:
            problems.append("left: " + " ".join(sorted(left)))
        if problems:
            failures += 1
            print(f"round {round_}: " + "; ".join(problems))
    print(f"{rounds} rounds of {count} sets: " + ", ".join(f"{k} {v}" for k, v in tally.items()) +
          f", failed {failures}")
    shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
