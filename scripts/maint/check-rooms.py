#!/usr/bin/env python3
"""Checks the #include "..." lines of every C++ file against rooms.txt.

  check-rooms.py [ROOT]

Prints each include that goes from one room into a room it may not use, each
file that is in no room, and each fault of rooms.txt itself (an unknown room, a
cycle); exits 1 if there is any, 0 when the rooms are kept.
"""

import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_rooms(path):
    rooms = {}  # name -> (places, uses)
    faults = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            left, _, right = line.partition("->")
            words = left.split()
            if len(words) < 2:
                faults.append(f"{path}:{number}: a room needs a name and a place")
                continue
            name, places = words[0], words[1:]
            if name in rooms:
                faults.append(f"{path}:{number}: room {name} is named twice")
            rooms[name] = (places, right.split())
    for name, (_, uses) in rooms.items():
        for used in uses:
            if used not in rooms:
                faults.append(f"{path}: room {name} uses {used}, which is no room")
    # The rooms are layers: no room may reach itself through the rooms it uses.
    state = {}

    def visit(name, trail):
        if state.get(name) == "done":
            return
        if state.get(name) == "open":
            faults.append(f"{path}: rooms in a cycle: {' -> '.join(trail[trail.index(name):] + [name])}")
            return
        state[name] = "open"
        for used in rooms[name][1]:
            if used in rooms:
                visit(used, trail + [name])
        state[name] = "done"

    for name in rooms:
        visit(name, [])
    return rooms, faults


def room_of(file, rooms):
    """The room whose place matches `file` most closely, or None."""
    best, best_length = None, -1
    for name, (places, _) in rooms.items():
        for place in places:
            if place.endswith("/*"):
                folder = place[:-1]
                hit = file.startswith(folder) and "/" not in file[len(folder):]
            elif place.endswith("/"):
                hit = file.startswith(place)
            else:
                hit = file == place
            if hit and len(place) > best_length:
                best, best_length = name, len(place)
    return best


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    rooms, faults = read_rooms(os.path.join(root, "rooms.txt"))
    files = subprocess.run(["git", "-C", root, "ls-files", "*.cpp", "*.h"], check=True, capture_output=True,
                           text=True).stdout.split()
    known = set(files)
    # Where a quoted include is looked for: beside the including file, then at the
    # top of its own part, then at the top of each part (the include paths CMake
    # gives: core/, startup/, testkit/, app/, cli/).
    tops = ["core", "startup", "testkit", "app", "cli"]

    def resolve(file, name):
        own = os.path.dirname(file)
        for folder in [own, file.split("/", 1)[0]] + tops:
            candidate = os.path.normpath(os.path.join(folder, name))
            if candidate in known:
                return candidate
        return None  # generated (ui_*.h, *.moc, configured headers) or not ours

    for file in files:
        room = room_of(file, rooms)
        if room is None:
            faults.append(f"{file}: in no room of rooms.txt")
            continue
        allowed = {room, *rooms[room][1]}
        with open(os.path.join(root, file), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(file, match.group(1))
                if target is None:
                    continue
                used = room_of(target, rooms)
                if used is None:
                    faults.append(f"{file}:{number}: includes {target}, which is in no room of rooms.txt")
                elif used not in allowed:
                    faults.append(f"{file}:{number}: {room} may not use {used} ({match.group(1)})")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
