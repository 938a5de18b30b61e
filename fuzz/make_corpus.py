#!/usr/bin/env python3
"""Writes the seed corpus of the picture loader's fuzz target into fuzz/corpus/.

Real and broken picture files: the shipped VCFG.DAT and truncations of it,
the smallest complete file (897 bytes), runs longer than the image, run
counts at the ends of the 10,000-byte chunks and just before the trailer,
zero-length runs, also as the last byte of a chunk.  Deterministic: running it again writes the same files.
"""
import os
import random
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "corpus")
CHUNK = 10000


def header(width=320, height=200):
    h = bytearray(128)
    h[0:4] = bytes([10, 5, 1, 8])
    h[8:10] = (width - 1).to_bytes(2, "little")
    h[10:12] = (height - 1).to_bytes(2, "little")
    h[65] = 1
    h[66:68] = width.to_bytes(2, "little")
    return bytes(h)


def trailer(seed=0):
    rng = random.Random(seed)
    return bytes([12]) + bytes(rng.randrange(256) for _ in range(768))


def pcx(data, seed=0):
    return header() + bytes(data) + trailer(seed)


def literals(n, seed):
    rng = random.Random(seed)
    return bytes(rng.randrange(0xC0) for _ in range(n))


def encode(pixels):
    """PCX run-length coding of a pixel string, runs of at most 63."""
    out = bytearray()
    i = 0
    while i < len(pixels):
        v = pixels[i]
        n = 1
        while i + n < len(pixels) and pixels[i + n] == v and n < 63:
            n += 1
        if n > 1 or v >= 0xC0:
            out += bytes([0xC0 + n, v])
        else:
            out.append(v)
        i += n
    return bytes(out)


def count_at(offset_in_data, total, seed):
    """Data of `total` bytes with a run count byte at `offset_in_data`."""
    d = bytearray(literals(total, seed))
    d[offset_in_data] = 0xC5
    d[offset_in_data + 1] = 0x7E
    return d


def main():
    os.makedirs(OUT, exist_ok=True)
    files = {}
    with open(os.path.join(ROOT, "assets", "VCFG.DAT"), "rb") as f:
        real = f.read()
    files["vcfg.dat"] = real
    for n in (0, 1, 127, 128, 129, 500, 896, 897, 1500):
        files["vcfg_first_%d" % n] = real[:n]
    files["vcfg_tail_cut"] = real[:-1]
    files["header_and_trailer_only"] = pcx(b"")
    files["one_pixel"] = pcx(b"\x2A")
    files["count_before_trailer"] = pcx(literals(50, 1) + b"\xC9")
    files["zero_runs"] = pcx(b"\xC0\x11\xC0\xC5\x03\xC1\xFF\xC0")
    files["overlong_runs"] = pcx(b"\xFF\x33" * 1100)  # 69,300 pixels
    files["far_overlong_runs"] = pcx(b"\xFF\x44" * 2200)  # past 131,072
    # Count bytes as the last byte of the first and second chunk.
    files["count_ends_chunk_1"] = pcx(count_at(CHUNK - 1, CHUNK + 500, 2))
    d = count_at(CHUNK - 1, 2 * CHUNK + 500, 3)
    d[2 * CHUNK - 1] = 0xFF
    files["count_ends_chunks_1_2"] = pcx(d)
    # An empty run (C0h) as the last byte of the first chunk: it consumes the
    # next chunk's first byte, here one that looks like a count.
    d = count_at(CHUNK - 1, CHUNK + 300, 8)
    d[CHUNK - 1] = 0xC0
    d[CHUNK] = 0xC5
    files["zero_count_ends_chunk_1"] = pcx(d)
    # The data end exactly at a chunk end, its last byte a count.
    d = bytearray(literals(CHUNK, 4))
    d[-1] = 0xCA
    files["count_ends_data_at_chunk_end"] = pcx(d)
    rng = random.Random(5)
    image = bytearray()
    while len(image) < 64000:
        image += bytes([rng.choice([0, 0, 15, 200, rng.randrange(256)])]) * rng.choice([1, 1, 2, 7, 30, 90])
    image = bytes(image[:64000])
    files["full_image_rle"] = pcx(encode(image), 6)
    files["full_image_with_filler"] = pcx(encode(image) + b"\x00" * 40, 7)
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print("wrote %d files to %s" % (len(files), OUT))


if __name__ == "__main__":
    sys.exit(main())
