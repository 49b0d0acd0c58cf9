#!/usr/bin/env python3
"""Builds the seeded test trees that bench/compare_peers.sh times duplicate finders on.

Three kinds of tree:
  small    many small files: duplicate groups, files of equal size whose first or last bytes
           differ, hard links, symbolic links (to files and to folders) and empty files
  onesize  files that all have exactly one size: duplicates, near twins and unrelated files
  large    files of 1 to 64 MiB, most of them in sets of equal size whose members are copies
           or differ only in their first or last bytes, plus files of a size of their own

Every regular file carries an extension from the default file-type catalog (.jpg, .mp3, .pdf,
...), so a search over all categories sees every file. Brindle compares files of one extension
with each other only, so the copies and near twins of one content share their extension (some
hard links take another one). Names are plain ASCII without spaces.

Beside the tree, DEST/<kind>.truth lists the true duplicate groups of non-empty files (one path
a line, a blank line between groups). For the small and one-size trees it comes from a hash
of the bytes actually written; for the large tree from how each file was built (every variant
differs from its base by construction). DEST/<kind>.stamp is written last and records the
parameters: a tree whose stamp matches is reused as it is.

Usage: gen_tree.py --dest DIR --kind small|onesize|large [--seed N] [--quick]
                   [--files N [--name NAME]]
       gen_tree.py --print-masks

--files N builds the kind's mix with N regular-file paths instead of its usual count (the
folders keep their number of files each, so ten times the files means ten times the folders);
such a tree goes to DEST/NAME (default KIND-N) with NAME.truth and NAME.stamp beside it.
"""

import argparse
import hashlib
import json
import os
import random
import shutil
import sys
import time

# Bumped per kind when what the kind's builder writes changes.
GENERATOR_VERSION = {"small": 5, "onesize": 5, "large": 4}
MIB = 1024 * 1024

# Extensions that the default catalog lists (images, music, videos, documents, archives).
EXTENSIONS = ["jpg", "png", "mp3", "wav", "mp4", "avi", "mkv", "txt", "pdf", "zip",
              "gz", "tar", "dat", "bin"]

PARAMS = {
    # files: regular-file paths (hard links included); the rest as named in each builder.
    ("small", False): {"files": 100_000, "per_dir": 100},
    ("small", True): {"files": 10_000, "per_dir": 100},
    ("onesize", False): {"files": 50_000, "size": 24_576, "per_dir": 250},
    ("onesize", True): {"files": 5_000, "size": 24_576, "per_dir": 250},
    ("large", False): {"files": 2_000, "per_dir": 50},
    ("large", True): {"files": 150, "per_dir": 50},
}


class Pool:
    """A block of seeded random bytes; file contents are slices of it, sometimes patched."""

    def __init__(self, rng, size):
        self.data = rng.randbytes(size)
        self.view = memoryview(self.data)
        self.size = size


def content_pieces(pool, offset, size, head_xor=0, tail_xor=0):
    """The bytes pool[offset:offset+size] with the first byte XORed by head_xor and the last by
    tail_xor, as a list of pieces (views into the pool where possible)."""
    if size == 0:
        return []
    if size == 1:
        return [bytes([pool.data[offset] ^ head_xor ^ tail_xor])]
    pieces = []
    start, end = offset, offset + size
    if head_xor:
        pieces.append(bytes([pool.data[start] ^ head_xor]))
        start += 1
    last = bytes([pool.data[end - 1] ^ tail_xor]) if tail_xor else None
    if last is not None:
        end -= 1
    pieces.append(pool.view[start:end])
    if last is not None:
        pieces.append(last)
    return pieces


def content_hash(pieces):
    hasher = hashlib.blake2b(digest_size=20)
    for piece in pieces:
        hasher.update(piece)
    return hasher.digest()


def write_pieces(path, pieces):
    with open(path, "wb", buffering=0) as out:
        for piece in pieces:
            written = 0
            while written < len(piece):
                written += out.write(piece[written:])


def write_content(path, pool, offset, size, head_xor=0, tail_xor=0):
    write_pieces(path, content_pieces(pool, offset, size, head_xor, tail_xor))


class HashedGroups:
    """Groups written files by a hash of their bytes. Equal bytes drawn twice by chance (tiny
    files, a repeated pool offset) keep the extension they got first, since Brindle only
    compares files of one extension with each other."""

    def __init__(self, writer):
        self.writer = writer
        self.paths = {}
        self.ext = {}

    def put(self, ext, pieces):
        digest = content_hash(pieces)
        if pieces:  # empty files keep any extension
            ext = self.ext.setdefault(digest, ext)
        path = self.writer.next_path(ext)
        write_pieces(path, pieces)
        self.paths.setdefault(digest, []).append(path)
        self.writer.regular.append(path)
        return path


class TreeWriter:
    """Hands out nested folder/file names and records what was written."""

    def __init__(self, root, per_dir, rng):
        self.root = root
        self.per_dir = per_dir
        self.rng = rng
        self.count = 0
        self.made_dirs = set()
        self.regular = []  # paths of regular files (first names of their inodes)

    def random_ext(self):
        return EXTENSIONS[self.rng.randrange(len(EXTENSIONS))]

    def next_path(self, ext=None):
        index = self.count
        self.count += 1
        folder = index // self.per_dir
        rel_dir = os.path.join("d%03d" % (folder // 100), "s%02d" % (folder % 100))
        full_dir = os.path.join(self.root, rel_dir)
        if full_dir not in self.made_dirs:
            os.makedirs(full_dir, exist_ok=True)
            self.made_dirs.add(full_dir)
        if ext is None:
            ext = self.random_ext()
        return os.path.join(full_dir, "f%06d.%s" % (index, ext))


def small_size(rng):
    """Sizes from 1 byte to 64 KiB, most of them a few KiB; small sizes repeat often."""
    bucket = rng.random()
    if bucket < 0.05:
        return rng.randint(1, 64)
    if bucket < 0.75:
        return rng.randint(65, 8192)
    return rng.randint(8193, 65536)


def build_small(root, params, rng, truth):
    """Regular files with duplicates and near twins, plus hard links, symlinks, empty files."""
    pool = Pool(rng, 8 * MIB)
    writer = TreeWriter(root, params["per_dir"], rng)
    total = params["files"]
    n_links = total * 3 // 100      # extra hard-link names
    n_empty = total * 2 // 100
    n_symlinks = total * 2 // 100   # not counted in total
    n_contents = total - n_links - n_empty
    groups = HashedGroups(writer)

    def put(ext, offset, size, head_xor=0, tail_xor=0):
        return groups.put(ext, content_pieces(pool, offset, size, head_xor, tail_xor))

    made = 0
    while made < n_contents:
        size = small_size(rng)
        offset = rng.randrange(pool.size - size)
        ext = writer.random_ext()
        roll = rng.random()
        if roll < 0.62:            # a file of its own
            put(ext, offset, size)
            made += 1
        elif roll < 0.85:          # a duplicate group of 2 to 5 copies
            for _ in range(min(rng.randint(2, 5), n_contents - made)):
                put(ext, offset, size)
                made += 1
        else:                      # equal size: base, first byte differs, last byte differs
            put(ext, offset, size)
            made += 1
            for variant in range(rng.randint(1, 3)):
                if made >= n_contents:
                    break
                if variant % 2 == 0:
                    put(ext, offset, size, head_xor=1 + variant)
                else:
                    put(ext, offset, size, tail_xor=1 + variant)
                made += 1
    for _ in range(n_empty):
        put(writer.random_ext(), 0, 0)
    # Hard links: extra names for files that have copies and for files that have none.
    targets = rng.sample(writer.regular, n_links)
    for target in targets:
        # Most links keep the extension of their target, some take another one.
        ext = target.rsplit(".", 1)[1] if rng.random() < 0.8 else None
        path = writer.next_path(ext)
        os.link(target, path)
    # Symbolic links: to files (absolute and relative) and to folders.
    for index in range(n_symlinks):
        path = writer.next_path()
        if index % 10 == 0:
            os.symlink(os.path.dirname(writer.regular[rng.randrange(len(writer.regular))]), path)
        else:
            target = writer.regular[rng.randrange(len(writer.regular))]
            if index % 2:
                target = os.path.relpath(target, os.path.dirname(path))
            os.symlink(target, path)
    emit_truth(groups.paths, truth, skip_empty=True)


def build_onesize(root, params, rng, truth):
    """Files of one size: duplicates, twins whose first or last byte differs, the rest unique."""
    pool = Pool(rng, 16 * MIB)
    writer = TreeWriter(root, params["per_dir"], rng)
    size = params["size"]
    groups = HashedGroups(writer)

    def put(ext, offset, head_xor=0, tail_xor=0):
        groups.put(ext, content_pieces(pool, offset, size, head_xor, tail_xor))

    made = 0
    total = params["files"]
    while made < total:
        offset = rng.randrange(pool.size - size)
        ext = writer.random_ext()
        roll = rng.random()
        if roll < 0.55:
            put(ext, offset)
            made += 1
        elif roll < 0.75:
            for _ in range(min(rng.randint(2, 4), total - made)):
                put(ext, offset)
                made += 1
        elif roll < 0.88:
            put(ext, offset)
            made += 1
            if made < total:
                put(ext, offset, tail_xor=0x80)
                made += 1
        else:
            put(ext, offset)
            made += 1
            if made < total:
                put(ext, offset, head_xor=0x80)
                made += 1
    emit_truth(groups.paths, truth, skip_empty=False)


def large_size(rng, used):
    """A size of 1 to 64 MiB, most of them at the low end, not used before."""
    while True:
        u = rng.random()
        size = int(MIB * 2 ** (6 * u ** 6)) + rng.randrange(MIB // 2)
        size = max(MIB, min(64 * MIB, size))
        if size not in used:
            used.add(size)
            return size


def build_large(root, params, rng, truth):
    """Sets of equal size (copies, first-byte and last-byte variants) and files of unique size."""
    pool = Pool(rng, 64 * MIB + MIB)
    writer = TreeWriter(root, params["per_dir"], rng)
    used = set()
    by_key = {}
    total = params["files"]
    made = 0

    def put(key, ext, offset, size, head_xor=0, tail_xor=0):
        path = writer.next_path(ext)
        write_content(path, pool, offset, size, head_xor, tail_xor)
        by_key.setdefault(key, []).append(path)

    while made < total:
        size = large_size(rng, used)
        if rng.random() < 0.25:    # a file of a size of its own
            put((size, "single"), None, rng.randrange(pool.size - size), size)
            made += 1
            continue
        offset = rng.randrange(pool.size - size)
        ext = writer.random_ext()
        # Contents of this size: the base and up to four variants, each 1 to 3 times.
        variants = [(0, 0)]
        for index in range(rng.randint(1, 4)):
            variants.append((1 + index, 0) if index % 2 == 0 else (0, 1 + index))
        for head_xor, tail_xor in variants:
            for _ in range(1 if rng.random() < 0.5 else rng.randint(2, 3)):
                if made >= total:
                    break
                put((size, head_xor, tail_xor), ext, offset, size, head_xor, tail_xor)
                made += 1
    emit_truth(by_key, truth, skip_empty=False)


def emit_truth(groups, truth_path, skip_empty):
    with open(truth_path, "w") as out:
        first = True
        for paths in groups.values():
            if len(paths) < 2:
                continue
            if skip_empty and os.path.getsize(paths[0]) == 0:
                continue
            if not first:
                out.write("\n")
            first = False
            out.write("\n".join(paths) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dest")
    parser.add_argument("--kind", choices=["small", "onesize", "large"])
    parser.add_argument("--print-masks", action="store_true",
                        help="print the masks of the generated extensions (\"*.jpg;*.png;...\")")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--files", type=int,
                        help="number of regular-file paths instead of the kind's usual count")
    parser.add_argument("--name", help="folder name of the tree (default KIND, or KIND-N "
                        "with --files N)")
    args = parser.parse_args()
    if args.print_masks:
        print(";".join("*." + ext for ext in EXTENSIONS))
        return 0
    if not args.dest or not args.kind:
        parser.error("--dest and --kind are needed")

    params = dict(PARAMS[(args.kind, args.quick)])
    name = args.name or args.kind
    if args.files is not None:
        if args.files < 100:
            parser.error("--files needs at least 100")
        params["files"] = args.files
        name = args.name or "%s-%d" % (args.kind, args.files)
    if not name or "/" in name or name.startswith("."):
        parser.error("--name must be a plain folder name")
    stamp = {"version": GENERATOR_VERSION[args.kind], "kind": args.kind, "seed": args.seed,
             "params": params}
    root = os.path.join(args.dest, name)
    stamp_path = os.path.join(args.dest, name + ".stamp")
    truth_path = os.path.join(args.dest, name + ".truth")
    try:
        with open(stamp_path) as existing:
            if json.load(existing) == stamp and os.path.isdir(root):
                print("reusing %s" % root)
                return 0
    except (OSError, ValueError):
        pass
    for stale in (stamp_path, truth_path):
        if os.path.exists(stale):
            os.remove(stale)
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    started = time.monotonic()
    rng = random.Random("%s/%d" % (args.kind, args.seed))
    {"small": build_small, "onesize": build_onesize, "large": build_large}[args.kind](
        root, params, rng, truth_path)
    with open(stamp_path, "w") as out:
        json.dump(stamp, out)
    print("generated %s in %.1f s" % (root, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
