#!/usr/bin/env python3
"""Reads the duplicate groups that brindle-cli and its peers wrote and compares them.

Each result is brought to one form before comparing: every path is looked up with lstat, paths
that are not regular files (symbolic links) and empty files are left out, each group becomes the
set of distinct (device, inode) pairs it holds, groups of fewer than two inodes are dropped, and
so are groups contained in another group of the same result (see drop_contained).
Two programs agree when these sets of groups are equal. So hard links count once, whichever of
their names a program prints, and empty files (which the programs treat in different ways) are
not compared.

Usage: peer_groups.py TRUTH NAME=FORMAT:FILE ...
FORMAT is one of
  text    one path a line, a blank line between groups (brindle-cli, fdupes, jdupes)
  rmlint  rmlint's json output (entries of type duplicate_file, grouped by size and checksum)
  rdfind  rdfind's results file (grouped by the absolute value of the id column)
TRUTH is a file in the text format. Prints one line per result:
  NAME GROUPS FILES agree|DIFFERS missing=N extra=N
and exits 1 when any result differs from TRUTH.
"""

import json
import os
import sys


def read_text(path):
    groups, current = [], []
    with open(path, "rb") as stream:
        for raw in stream:
            line = raw.rstrip(b"\n")
            if line:
                current.append(line)
            elif current:
                groups.append(current)
                current = []
    if current:
        groups.append(current)
    return groups


def read_rmlint(path):
    with open(path, "rb") as stream:
        entries = json.load(stream)
    groups = {}
    for entry in entries:
        if entry.get("type") == "duplicate_file":
            key = (entry["size"], entry["checksum"])
            groups.setdefault(key, []).append(os.fsencode(entry["path"]))
    return list(groups.values())


def read_rdfind(path):
    groups = {}
    with open(path, "rb") as stream:
        for raw in stream:
            if raw.startswith(b"#"):
                continue
            fields = raw.rstrip(b"\n").split(b" ", 7)
            if len(fields) < 8:
                continue
            groups.setdefault(abs(int(fields[1])), []).append(fields[7])
    return list(groups.values())


READERS = {"text": read_text, "rmlint": read_rmlint, "rdfind": read_rdfind}


def drop_contained(groups):
    """groups without those contained in another one. Brindle compares files of one extension
    with each other only, so when the names of a hard-linked file carry two extensions, its
    content can come out a second time, under the other extension, as a group of some of the
    same inodes; that repeats part of a group and finds nothing new."""
    by_inode = {}
    for group in groups:
        for inode in group:
            by_inode.setdefault(inode, []).append(group)
    kept = set()
    for group in groups:
        first = next(iter(group))
        if not any(group < other for other in by_inode[first]):
            kept.add(group)
    return kept


def normalise(groups):
    """Set of frozensets of (dev, inode) of non-empty regular files; groups of one dropped."""
    result = set()
    files = 0
    for group in groups:
        inodes = set()
        for path in group:
            try:
                info = os.lstat(path)
            except OSError:
                continue
            if (info.st_mode & 0o170000) != 0o100000 or info.st_size == 0:
                continue
            inodes.add((info.st_dev, info.st_ino))
        if len(inodes) >= 2:
            result.add(frozenset(inodes))
    result = drop_contained(result)
    # A program that split one group in two overlapping ones would show up as extra groups.
    for group in result:
        files += len(group)
    return result, files


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    truth, _ = normalise(read_text(argv[1]))
    status = 0
    for item in argv[2:]:
        name, rest = item.split("=", 1)
        kind, path = rest.split(":", 1)
        try:
            groups, files = normalise(READERS[kind](path))
        except (OSError, ValueError, KeyError) as error:
            print("%s 0 0 UNREADABLE %s" % (name, error))
            status = 1
            continue
        missing = len(truth - groups)
        extra = len(groups - truth)
        verdict = "agree" if missing == 0 and extra == 0 else "DIFFERS"
        if verdict != "agree":
            status = 1
        print("%s %d %d %s missing=%d extra=%d" % (name, len(groups), files, verdict, missing,
                                                  extra))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
