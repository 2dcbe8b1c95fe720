#!/usr/bin/env bash
# Converts a set whose .shp is larger than 2 GiB (about 2.4 GiB: record offsets
# past 2^31, where a 32-bit `long` breaks) with the Windows korvel-convert.exe
# under Wine and with the Linux build, and compares what the two wrote byte for
# byte. Too slow and too large for CI; run it by hand after scripts/test.sh and
# scripts/build-windows.sh --no-package:
#
#   bash scripts/windows/large-file.sh [WORK_DIR]     (default /tmp/korvel-large)
#
# Needs about 7.5 GB free in WORK_DIR, which is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
linux=build/cli/korvel-convert
windows=build-windows/cli/korvel-convert.exe
for program in "$linux" "$windows"; do
  [ -x "$program" ] || { echo "windows/large-file.sh: $program missing" >&2; exit 1; }
done
work=${1:-/tmp/korvel-large}
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="$root/build-windows/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

# The source: 10,000 PolygonZ records of 8,190 vertices each (262,168 bytes a
# record), the same ring at another height in each, with measures, an index and a
# one-column attribute table.
/usr/bin/python3 - "$work/big" <<'EOF'
import struct
import sys

base = sys.argv[1]
records, n = 10000, 8190
record_bytes = 8 + 80 + 32 * n
ring = []
for i in range(n - 1):
    ring.append((135.0 + (i % 100) * 0.001, 35.0 + (i // 100) * 0.001))
ring.append(ring[0])
xs = [x for x, _ in ring]
ys = [y for _, y in ring]
xy = b"".join(struct.pack("<2d", x, y) for x, y in ring)
box = (min(xs), min(ys), max(xs), max(ys))
shp_length = 100 + records * record_bytes


def header(length):
    return (struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length // 2) + struct.pack("<2i", 1000, 15) +
            struct.pack("<8d", *box, 0.0, float(records), 0.0, float(records)))


with open(base + ".shp", "wb") as shp, open(base + ".shx", "wb") as shx:
    shp.write(header(shp_length))
    shx.write(header(100 + 8 * records))
    offset = 100
    for r in range(records):
        z = float(r)
        content = (struct.pack("<i4d2i", 15, *box, 1, n) + struct.pack("<i", 0) + xy +
                   struct.pack("<2d", z, z) + struct.pack("<d", z) * n +
                   struct.pack("<2d", z, z) + struct.pack("<d", z) * n)
        shp.write(struct.pack(">2i", r + 1, len(content) // 2) + content)
        shx.write(struct.pack(">2i", offset // 2, len(content) // 2))
        offset += 8 + len(content)
    assert offset == shp_length

with open(base + ".dbf", "wb") as dbf:
    dbf.write(struct.pack("<4BIHH20x", 3, 126, 12, 16, records, 32 + 32 + 1, 1 + 10))
    dbf.write(b"ID".ljust(11, b"\0") + b"N" + b"\0" * 4 + bytes([10, 0]) + b"\0" * 14)
    dbf.write(b"\r")
    for r in range(records):
        dbf.write(b" " + str(r + 1).rjust(10).encode())
    dbf.write(b"\x1a")
EOF
ls -l "$work"/big.*
size=$(stat -c %s "$work/big.shp")
[ "$size" -gt 2147483648 ] && [ "$size" -lt 4294967296 ]

echo "Linux:"
/usr/bin/time -f "  %e s, %M KiB peak" "$linux" --type SHPT_ARCZ "$work/big.shp" "$work/linux"
echo "Windows, under Wine:"
/usr/bin/time -f "  %e s, %M KiB peak (wine's own process)" \
  wine "$windows" --type SHPT_ARCZ "Z:$work/big.shp" "Z:$work/windows" </dev/null
ls -l "$work"/linux.* "$work"/windows.*
status=0
for extension in shp shx dbf; do
  if cmp "$work/linux.$extension" "$work/windows.$extension"; then
    echo "same: .$extension ($(stat -c %s "$work/linux.$extension") bytes)"
  else
    status=1
  fi
done
# The Windows result opens in the Linux program as the type asked for, its last
# record past 2^31 bytes.
"$linux" --list "$work/windows.shp" | head -n 1
/usr/bin/python3 - "$work/windows" <<'EOF'
import struct
import sys

with open(sys.argv[1] + ".shx", "rb") as shx:
    shx.seek(-8, 2)
    offset = struct.unpack(">i", shx.read(4))[0] * 2
print(f"last record at byte {offset} (2^31 = {2**31})")
assert offset > 2**31
EOF
exit $status
