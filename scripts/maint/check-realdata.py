#!/usr/bin/python3
"""Converts every shape file under a folder to every target type its family offers,
with korvel-convert, and checks each result with independent readers: pyshp record
by record against the source, the record lengths the format requires, ogrinfo when
it is installed, and the attribute table byte for byte.

    /usr/bin/python3 scripts/maint/check-realdata.py build/cli/korvel-convert FOLDER

Needs python3-pyshp (and gdal-bin for ogrinfo): bash scripts/install-deps.sh --dev.
Prints one line per problem and a summary; exits 1 when any conversion is wrong.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import shapefile

CODES = {"SHPT_NULL": 0, "SHPT_POINT": 1, "SHPT_ARC": 3, "SHPT_POLYGON": 5, "SHPT_MULTIPOINT": 8,
         "SHPT_POINTZ": 11, "SHPT_ARCZ": 13, "SHPT_POLYGONZ": 15, "SHPT_MULTIPOINTZ": 18,
         "SHPT_POINTM": 21, "SHPT_ARCM": 23, "SHPT_POLYGONM": 25, "SHPT_MULTIPOINTM": 28,
         "SHPT_MULTIPATCH": 31}
Z_TYPES = {11, 13, 15, 18, 31}
M_TYPES = {21, 23, 25, 28}
NODATA = -1e38


def record_lengths_ok(path, target):
    """Every record's content length is what the format says for its type and counts."""
    with open(path, "rb") as f:
        data = f.read()
    at = 100
    while at + 12 <= len(data):
        words = struct.unpack(">i", data[at + 4:at + 8])[0]
        length = words * 2
        rtype = struct.unpack("<i", data[at + 8:at + 12])[0]
        body = data[at + 8:at + 8 + length]
        if rtype == 0:
            expected = {4}
        elif rtype != target:
            return "record at %d has type %d in a file of type %d" % (at, rtype, target)
        elif rtype in (1, 11, 21):
            expected = {20} if rtype == 1 else {28} if rtype == 21 else {28, 36}
        elif rtype in (8, 18, 28):
            n = struct.unpack("<i", body[36:40])[0]
            base = 40 + 16 * n
            expected = {base} if rtype == 8 else {base + 16 + 8 * n} if rtype == 28 else \
                {base + 16 + 8 * n, base + 32 + 16 * n}
        else:
            parts, n = struct.unpack("<ii", body[36:44])
            base = 44 + 4 * parts + 16 * n
            if rtype in (3, 5):
                expected = {base}
            elif rtype in (23, 25):
                expected = {base + 16 + 8 * n}
            else:
                expected = {base + 16 + 8 * n, base + 32 + 16 * n}
        if length not in expected:
            return "record at %d of type %d is %d bytes, the format wants %s" % (at, rtype, length, sorted(expected))
        at += 8 + length
    return None


def geometry_reader(shp):
    """pyshp over the .shp and .shx alone: the attribute table is compared as bytes."""
    stem = os.path.splitext(shp)[0]
    shx = next((stem + e for e in (".shx", ".SHX") if os.path.exists(stem + e)), None)
    return shapefile.Reader(shp=open(shp, "rb"), shx=open(shx, "rb") if shx else None)


def bits(values):
    """Coordinates compared bit for bit, so that NaN equals NaN."""
    return struct.pack("<%dd" % len(values), *values)


def index_disagreements(shp):
    """Records whose length in the index differs from the one in the .shp: shapelib
    (and so Korvel) reads what the index says, pyshp what the .shp says."""
    stem = os.path.splitext(shp)[0]
    shx = next((stem + e for e in (".shx", ".SHX") if os.path.exists(stem + e)), None)
    if not shx:
        return set()
    with open(shp, "rb") as f:
        shp_bytes = f.read()
    with open(shx, "rb") as f:
        shx_bytes = f.read()
    found = set()
    for i in range((len(shx_bytes) - 100) // 8):
        offset, words = struct.unpack(">ii", shx_bytes[100 + 8 * i:108 + 8 * i])
        at = offset * 2
        if at + 8 > len(shp_bytes) or struct.unpack(">i", shp_bytes[at + 4:at + 8])[0] != words:
            found.add(i)
    return found


def same_measures(a, b):
    return all((x is None and y is None) or (x is not None and y is not None and x == y) for x, y in zip(a, b))


def check(converter, source, target_name, scratch):
    target = CODES[target_name]
    out = os.path.join(scratch, "out")
    problems = []
    run = subprocess.run([converter, "--type", target_name, source, out], capture_output=True)
    lines = run.stdout.decode().splitlines()
    last = lines[-1] if lines else ""
    if run.returncode != 0 and not last.startswith("終了:"):
        return ["not converted (exit %d): %s %s" % (run.returncode, last, run.stderr.decode(errors="replace").strip())]
    src = geometry_reader(source)
    dst = geometry_reader(out + ".shp")
    if dst.shapeType != target:
        problems.append("header type %d" % dst.shapeType)
    if len(dst) != len(src):
        problems.append("%d records of %d" % (len(dst), len(src)))
    nulled = 0
    disagreeing = index_disagreements(source)
    for i in range(min(len(src), len(dst))):
        # Records as the index places them, as shapelib reads them.
        b = dst.shape(i)
        try:
            a = src.shape(i)
        except (struct.error, ValueError):
            # A broken source record: shapelib cannot read it either, so it must be null.
            if b.shapeType != 0:
                problems.append("record %d: broken in the source, yet written" % i)
            nulled += 1
            continue
        if a.shapeType == 0:
            if b.shapeType != 0:
                problems.append("record %d: null became %d" % (i, b.shapeType))
            continue
        if b.shapeType == 0:
            nulled += 1
            continue
        if [bits(p[:2]) for p in a.points] != [bits(p[:2]) for p in b.points]:
            problems.append("record %d: coordinates differ" % i)
        if target in Z_TYPES and a.shapeType in Z_TYPES and list(a.z) != list(b.z):
            problems.append("record %d: Z differs" % i)
        if target in M_TYPES or target in Z_TYPES:
            am = list(getattr(a, "m", []) or [])
            bm = list(getattr(b, "m", []) or [])
            if target in M_TYPES and len(bm) != len(b.points):
                problems.append("record %d: %d measures for %d vertices" % (i, len(bm), len(b.points)))
            elif am and bm and not same_measures(am, bm) and i not in disagreeing:
                problems.append("record %d: measures differ" % i)
    if nulled and last == "正常終了":
        problems.append("%d records written as null, yet 正常終了" % nulled)
    if not nulled and last != "正常終了":
        problems.append("last line %s, yet every record came through" % last)
    wrong = record_lengths_ok(out + ".shp", target)
    if wrong:
        problems.append(wrong)
    stem = os.path.splitext(source)[0]
    src_dbf = stem + ".dbf" if os.path.exists(stem + ".dbf") else stem + ".DBF"
    if os.path.exists(src_dbf):
        with open(src_dbf, "rb") as f1, open(out + ".dbf", "rb") as f2:
            if f1.read() != f2.read():
                problems.append("attribute table differs")
    if shutil.which("ogrinfo"):
        ogr = subprocess.run(["ogrinfo", "-ro", "-so", "-al", out + ".shp"], capture_output=True)
        text = ogr.stdout.decode(errors="replace")
        if ogr.returncode != 0 or ("Feature Count: %d" % len(src)) not in text:
            problems.append("ogrinfo: " + (ogr.stderr.decode(errors="replace").strip() or "feature count differs"))
        if "ERROR" in ogr.stderr.decode(errors="replace"):
            problems.append("ogrinfo: " + ogr.stderr.decode(errors="replace").strip())
    for name in os.listdir(scratch):
        os.remove(os.path.join(scratch, name))
    return problems


def main():
    converter, folder = sys.argv[1], sys.argv[2]
    sources = sorted(os.path.join(d, f) for d, _, fs in os.walk(folder) for f in fs if f.lower().endswith(".shp"))
    cases = bad = skipped = 0
    with tempfile.TemporaryDirectory() as scratch, tempfile.TemporaryDirectory() as tables:
        for source in sources:
            stem = os.path.splitext(source)[0]
            if not any(os.path.exists(stem + e) for e in (".dbf", ".DBF")):
                # Converting needs an attribute table; the geometry is still worth
                # checking, beside a stand-in table.
                borrowed = os.path.join(tables, os.path.basename(stem))
                for extension in (".shp", ".shx", ".SHX"):
                    if os.path.exists(stem + extension):
                        shutil.copyfile(stem + extension, borrowed + extension.lower())
                with open(borrowed + ".dbf", "wb") as f:
                    f.write(b"stand-in table")
                print("NOTE %s: no attribute table, converted beside a stand-in" % source)
                source = borrowed + ".shp"
            listed = subprocess.run([converter, "--list", source], capture_output=True)
            if listed.returncode != 0:
                skipped += 1
                print("SKIP %s: %s" % (source, listed.stderr.decode(errors="replace").strip()))
                continue
            names = listed.stdout.decode().split()
            for target_name in names[1:]:
                if target_name == names[0] or target_name == "SHPT_NULL":
                    continue
                cases += 1
                problems = check(converter, source, target_name, scratch)
                if problems:
                    bad += 1
                    print("FAIL %s -> %s: %s" % (source, target_name, "; ".join(problems[:3])))
    print("%d sources, %d conversions, %d wrong, %d sources skipped" % (len(sources), cases, bad, skipped))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
