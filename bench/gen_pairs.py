#!/usr/bin/env python3
"""Writes pairs of equal files for the link benchmark: SMALL pairs of SMALL_KIB KiB and LARGE
pairs of LARGE_MIB MiB, each pair with its own random content (seeded, so every run gets the same
tree), the two files of a pair in different folders.

usage: gen_pairs.py ROOT SMALL SMALL_KIB LARGE LARGE_MIB [SEED]"""
import os
import random
import sys


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    root = sys.argv[1]
    small, small_kib, large, large_mib = (int(x) for x in sys.argv[2:6])
    seed = int(sys.argv[6]) if len(sys.argv) > 6 else 1
    rng = random.Random(seed)
    for i in range(small):
        data = rng.randbytes(small_kib * 1024)
        folder = "d%03d" % (i // 500)
        write(os.path.join(root, "a", folder, "s%05d.bin" % i), data)
        write(os.path.join(root, "b", folder, "s%05d.bin" % i), data)
    for i in range(large):
        data = rng.randbytes(large_mib << 20)
        write(os.path.join(root, "a", "large", "l%03d.bin" % i), data)
        write(os.path.join(root, "b", "large", "l%03d.bin" % i), data)


if __name__ == "__main__":
    main()
