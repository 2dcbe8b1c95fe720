#!/usr/bin/env python3
"""Writes app/windows/korvel.ico from the PNG icons in desktop/icons.

Each size is stored as PNG data inside the icon file, which Windows Vista and later
read; run again whenever desktop/icons changes."""
import pathlib
import struct

root = pathlib.Path(__file__).resolve().parent.parent.parent
sizes = [16, 24, 32, 48, 64, 128, 256]
images = [(root / "desktop" / "icons" / f"korvel-{size}.png").read_bytes() for size in sizes]
for size, data in zip(sizes, images):
    width, height = struct.unpack(">II", data[16:24])
    if (width, height) != (size, size):
        raise SystemExit(f"korvel-{size}.png is {width}x{height}")

header = struct.pack("<HHH", 0, 1, len(images))
offset = len(header) + 16 * len(images)
directory = b""
for size, data in zip(sizes, images):
    # 0 stands for 256 in the one-byte width and height fields.
    directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
(root / "app" / "windows" / "korvel.ico").write_bytes(header + directory + b"".join(images))
