#!/usr/bin/python3
"""Writes the sample shape files in samples/: small Japanese lakes (PolygonZ) and
rivers (ArcZ), with Shift-JIS attribute tables and .cpg files that say so.

Needs python3-pyshp (bash scripts/install-deps.sh --dev). Run from anywhere:
    /usr/bin/python3 scripts/assets/make-samples.py
"""
import os

import shapefile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "samples")

WGS84 = ('GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],'
         'PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]]')

# name, lake surface elevation (m), area (km2), rough outline (lon, lat)
LAKES = [
    ("琵琶湖", 85.0, 669.3, [(135.85, 35.00), (136.30, 35.55), (136.05, 35.55), (135.85, 35.00)]),
    ("霞ヶ浦", 0.2, 168.2, [(140.20, 36.00), (140.45, 36.15), (140.40, 35.95), (140.20, 36.00)]),
    ("サロマ湖", 0.0, 151.6, [(143.70, 44.10), (144.00, 44.20), (143.95, 44.10), (143.70, 44.10)]),
    ("猪苗代湖", 514.0, 103.2, [(140.00, 37.45), (140.15, 37.55), (140.10, 37.40), (140.00, 37.45)]),
    ("中海", 0.0, 85.7, [(133.10, 35.45), (133.30, 35.52), (133.25, 35.42), (133.10, 35.45)]),
]

# name, length (km), course (lon, lat, elevation m)
RIVERS = [
    ("信濃川", 367, [(138.60, 36.00, 2475.0), (138.20, 36.65, 330.0), (139.05, 37.92, 0.0)]),
    ("利根川", 322, [(139.10, 36.90, 1831.0), (139.40, 36.20, 30.0), (140.85, 35.74, 0.0)]),
    ("石狩川", 268, [(142.90, 43.55, 2000.0), (142.35, 43.77, 110.0), (141.35, 43.25, 0.0)]),
    ("天塩川", 256, [(142.25, 43.75, 1030.0), (142.45, 44.60, 80.0), (141.65, 44.88, 0.0)]),
]


def clockwise(ring):
    """The ring as a shapefile outer ring wants it: clockwise."""
    area2 = sum(x1 * y2 - x2 * y1 for (x1, y1), (x2, y2) in zip(ring, ring[1:]))
    return ring if area2 < 0 else list(reversed(ring))


def finish(base):
    with open(base + ".cpg", "w", encoding="ascii") as f:
        f.write("932\n")
    with open(base + ".prj", "w", encoding="ascii") as f:
        f.write(WGS84)


def lakes(base):
    with shapefile.Writer(base, shapeType=shapefile.POLYGONZ, encoding="cp932") as w:
        w.field("NAME", "C", size=20)
        w.field("AREA_KM2", "N", size=8, decimal=1)
        for name, elevation, area, ring in LAKES:
            w.polyz([[(x, y, elevation) for x, y in clockwise(ring)]])
            w.record(name, area)
    finish(base)


def rivers(base):
    with shapefile.Writer(base, shapeType=shapefile.POLYLINEZ, encoding="cp932") as w:
        w.field("NAME", "C", size=20)
        w.field("LENGTH_KM", "N", size=5, decimal=0)
        for name, length, course in RIVERS:
            w.linez([course])
            w.record(name, length)
    finish(base)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    lakes(os.path.join(OUT, "lakes"))
    rivers(os.path.join(OUT, "rivers"))
