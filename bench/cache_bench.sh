#!/bin/sh
# The checksum cache on a generated tree: bytes of content the engine asks to read in a first
# search (empty cache) and in a second one with the page cache dropped, against the bytes of
# the files that really have a duplicate; then warm searches with and without the cache,
# interleaved, and their medians; and the cache's bytes on disk per entry.
#
#   sudo bench/cache_bench.sh TREE [RUNS]      (root only to drop the page cache)
set -eu
tree=${1:?usage: cache_bench.sh TREE [RUNS]}
runs=${2:-5}
here=$(cd "$(dirname "$0")/.." && pwd)
cli=${BRINDLE_CLI:-$(ls -t "$here"/build*/src/cli/brindle-cli "$here"/build/*/src/cli/brindle-cli 2>/dev/null | head -n 1)}
masks=$(python3 "$here/bench/gen_tree.py" --print-masks)
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"

drop() { sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || echo "(page cache not dropped: not root)" >&2; }
# search NAME [OPTIONS]: one search; prints its bytes asked for and its seconds.
search() {
  name=$1; shift
  start=$(date +%s.%N)
  BRINDLE_DEBUG=1 "$cli" --json --masks "$masks" "$@" "$tree" >"$work/$name.json" 2>"$work/$name.err" || true
  end=$(date +%s.%N)
  bytes=$(sed -n 's/.*search: \([0-9]*\) bytes of content asked for.*/\1/p' "$work/$name.err" | tail -n 1)
  echo "$bytes $(echo "$end - $start" | bc)"
}
drop
set -- $(search first)
first=$1; firstTime=$2
duplicated=$(python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
print(sum(f["size"] for g in d["groups"] if g["content_proven"] for f in g["files"]))' "$work/first.json")
drop
set -- $(search second)
second=$1; secondTime=$2
python3 -c '
import json, sys
def groups(path):
    return {frozenset(f["path"] for f in g["files"]) for g in json.load(open(path))["groups"]}
if groups(sys.argv[1]) != groups(sys.argv[2]):
    print("WARNING: the second search found other groups", file=sys.stderr)' "$work/first.json" "$work/second.json"
entries=$(python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("select count(*) from sums").fetchone()[0])' "$XDG_CACHE_HOME/brindle/cache.db")
size=$(du -b "$XDG_CACHE_HOME/brindle/cache.db" | cut -f1)
echo "bytes of files with a duplicate: $duplicated"
echo "first search, cold:      $first ($(echo "scale=2; $first / $duplicated" | bc) x), $firstTime s"
echo "second search, cold:     $second ($(echo "scale=3; $second / $duplicated" | bc) x), $secondTime s"
echo "cache: $entries entries, $size bytes, $(echo "$size / $entries" | bc) bytes each"
: >"$work/with"; : >"$work/without"
search warm >/dev/null
for i in $(seq "$runs"); do
  search warm | cut -d' ' -f2 >>"$work/with"
  search nocache --no-cache | cut -d' ' -f2 >>"$work/without"
done
median() { sort -n "$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
with=$(median "$work/with"); without=$(median "$work/without")
echo "warm, medians of $runs interleaved: cache $with s, no cache $without s ($(echo "scale=3; $with / $without" | bc) x)"
