#!/usr/bin/env python3
"""Kills korvel-convert at random moments while it replaces a target set, then
touches the set once (--list) and checks that what is there is the earlier set or
the new one, whole, with no working file left.

    random-kills.py KORVEL_CONVERT SOURCE.shp TYPE ROUNDS [--failing-moves] [--unreplaceable]

SOURCE.shp should take a second or so to convert (korvel-bench's polygonz-200000
does). With --failing-moves every run also has its renames fail with EIO from a
random one on (strace's fault injection), so that the kill can come in the
middle of a rollback that cannot put the earlier files back either. With
--unreplaceable the earlier .prj is made immutable (chattr +i; root, on a file
system that has the flag), so that the commit cannot move it and must roll back.
A maintainer's tool: it needs strace for --failing-moves, and time.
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

EXTENSIONS = (".shp", ".shx", ".dbf", ".prj", ".cpg", ".qix")


def digest(folder):
    files = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.startswith("out."):
            with open(path, "rb") as f:
                files[name] = hashlib.sha256(f.read()).hexdigest()
    return files


def leftovers(folder):
    return [n for n in os.listdir(folder) if n.startswith("~korvel-")]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    failing = "--failing-moves" in sys.argv
    unreplaceable = "--unreplaceable" in sys.argv
    if len(args) != 4:
        sys.exit(__doc__)
    convert, source, target_type, rounds = args[0], args[1], args[2], int(args[3])
    base = source[:-4]
    work = tempfile.mkdtemp(prefix="korvel-kills-")
    trace = work + "-trace.txt"
    out = os.path.join(work, "out")

    def earlier_set():
        if os.path.exists(out + ".prj"):
            subprocess.run(["chattr", "-i", out + ".prj"], check=False, stderr=subprocess.DEVNULL)
        for name in os.listdir(work):
            p = os.path.join(work, name)
            shutil.rmtree(p) if os.path.isdir(p) else os.remove(p)
        # An earlier target of another shape, with files the new set lacks.
        subprocess.run([convert, "-q", source, out], check=True)
        with open(out + ".prj", "w") as f:
            f.write("earlier projection")
        with open(out + ".qix", "w") as f:
            f.write("earlier index")
        if unreplaceable:
            subprocess.run(["chattr", "+i", out + ".prj"], check=True)

    def run(extra=()):
        return subprocess.Popen(list(extra) + [convert, "-q", "--type", target_type, source, out],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

    unreplaceable_then, unreplaceable = unreplaceable, False
    earlier_set()
    before = digest(work)
    start = time.monotonic()
    run().wait()
    duration = time.monotonic() - start
    after = digest(work)
    unreplaceable = unreplaceable_then
    if before == after:
        sys.exit("the conversion changed nothing: pick another TYPE")
    counts = {"earlier": 0, "new": 0, "mixed": 0, "leftovers": 0, "refused": 0}
    for i in range(rounds):
        earlier_set()
        extra = ()
        if failing:
            # The steps work relative to the folder they opened: renameat, linkat, unlinkat.
            extra = ("strace", "-f", "-qq", "-o", trace, "-e",
                     "trace=rename,renameat,renameat2,link,linkat,unlink,unlinkat,openat,fsync", "-e",
                     "inject=rename,renameat,renameat2:error=EIO:when=%d+" % random.randint(1, 8))
        child = run(extra)
        time.sleep(random.uniform(0.0, duration * (3 if failing else 1.2)))
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        child.wait()
        # Under strace the child is strace: korvel-convert may outlive it for a
        # moment, still holding its lock, and a live run's files are never touched.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                os.killpg(child.pid, 0)
                time.sleep(0.01)
            except ProcessLookupError:
                break
        listed = subprocess.run([convert, "--list", out + ".shp"], capture_output=True, text=True)
        now = digest(work)
        state = "earlier" if now == before else "new" if now == after else "mixed"
        counts[state] += 1
        if listed.returncode != 0:
            counts["refused"] += 1
        left = leftovers(work)
        if left:
            counts["leftovers"] += 1
        if state == "mixed" or left or listed.returncode != 0:
            print("round %d: %s, --list exit %d %s, left %s" % (i, state, listed.returncode,
                                                               listed.stderr.strip(), left))
        if state == "mixed":
            for name in sorted(set(now) | set(before) | set(after)):
                print("  %s: %s" % (name, "missing" if name not in now else
                                    "earlier" if now[name] == before.get(name) else
                                    "new" if now[name] == after.get(name) else "neither"))
            if failing:
                with open(trace) as f:
                    print("".join(l for l in f if "korvel" in l or "out." in l))
    unreplaceable = False
    earlier_set()  # takes the immutable flag off
    shutil.rmtree(work)
    print("%d rounds (%.2f s per conversion%s): %d earlier, %d new, %d mixed, %d with working files left, "
          "%d refused" % (rounds, duration, ", failing moves" if failing else "", counts["earlier"], counts["new"],
                          counts["mixed"], counts["leftovers"], counts["refused"]))
    sys.exit(1 if counts["mixed"] or counts["leftovers"] or counts["refused"] else 0)


if __name__ == "__main__":
    main()
