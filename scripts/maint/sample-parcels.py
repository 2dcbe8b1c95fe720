#!/usr/bin/env python3
"""Writes a small polygon set for the preview's picture: parcels along two streets
and a pond with an island, in JGD2011 plane coordinates (zone IX), with its
attribute table, .prj and .cpg. Usage: sample-parcels.py BASE (no extension)."""
import math
import struct
import sys


def ring(points):
    return points + [points[0]]


def parcels():
    shapes = []
    for row in range(4):
        for col in range(6):
            if (row, col) in ((1, 3), (1, 4), (2, 3), (2, 4)):
                continue  # the pond's block
            x0 = -8000 + col * 42 + (8 if col >= 3 else 0)
            y0 = -36000 + row * 30 + (8 if row >= 2 else 0)
            w = 36 - (col * 7 + row * 3) % 9
            h = 26 - (col * 5 + row) % 7
            # Clockwise: an outer ring.
            shapes.append([ring([(x0, y0), (x0, y0 + h), (x0 + w, y0 + h), (x0 + w, y0)])])
    # The pond, clockwise, and its island, counter-clockwise (a hole).
    cx, cy = -8000 + 3 * 42 + 8 + 38, -36000 + 30 + 34
    pond = [(cx + 36 * math.cos(-a * math.pi / 18) + 4 * math.sin(a), cy + 26 * math.sin(-a * math.pi / 18))
            for a in range(36)]
    island = [(cx + 6 + 9 * math.cos(a * math.pi / 8), cy + 2 + 6 * math.sin(a * math.pi / 8)) for a in range(16)]
    shapes.append([ring(pond), ring(island)])
    return shapes


def write(base):
    shapes = parcels()
    records = []
    for parts in shapes:
        points = [p for part in parts for p in part]
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        box = (min(xs), min(ys), max(xs), max(ys))
        starts, n = [], 0
        for part in parts:
            starts.append(n)
            n += len(part)
        body = struct.pack("<i4dii", 5, *box, len(parts), len(points))
        body += struct.pack("<%di" % len(parts), *starts)
        body += b"".join(struct.pack("<2d", *p) for p in points)
        records.append((body, box))
    allx = [b[0] for _, b in records] + [b[2] for _, b in records]
    ally = [b[1] for _, b in records] + [b[3] for _, b in records]
    extent = (min(allx), min(ally), max(allx), max(ally))

    def header(length_words):
        return (struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length_words) +
                struct.pack("<2i", 1000, 5) + struct.pack("<4d", *extent) + struct.pack("<4d", 0, 0, 0, 0))

    shp, shx = b"", b""
    offset = 50
    for number, (body, _) in enumerate(records, 1):
        shx += struct.pack(">2i", offset, len(body) // 2)
        shp += struct.pack(">2i", number, len(body) // 2) + body
        offset += 4 + len(body) // 2
    with open(base + ".shp", "wb") as f:
        f.write(header(50 + len(shp) // 2) + shp)
    with open(base + ".shx", "wb") as f:
        f.write(header(50 + len(shx) // 2) + shx)
    # dBASE III: one numeric column, the parcel's number.
    n = len(records)
    dbf = struct.pack("<B3BIHH20x", 3, 126, 1, 2, n, 32 + 32 + 1, 1 + 6)
    dbf += struct.pack("<11sc4xBB14x", b"NO", b"N", 6, 0) + b"\r"
    dbf += b"".join(b" " + ("%6d" % (i + 1)).encode() for i in range(n)) + b"\x1a"
    with open(base + ".dbf", "wb") as f:
        f.write(dbf)
    with open(base + ".prj", "w") as f:
        f.write('PROJCS["JGD2011 / Japan Plane Rectangular CS IX",GEOGCS["JGD2011",DATUM["Japanese_Geodetic_Datum_2011",'
                'SPHEROID["GRS 1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],'
                'PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",36],PARAMETER["central_meridian",'
                '139.833333333333],PARAMETER["scale_factor",0.9999],PARAMETER["false_easting",0],'
                'PARAMETER["false_northing",0],UNIT["metre",1]]')
    with open(base + ".cpg", "w") as f:
        f.write("932")


if __name__ == "__main__":
    write(sys.argv[1])
