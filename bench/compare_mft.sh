#!/usr/bin/env bash
# The NTFS table read against the folder walk on one ntfs-3g volume of small files, in one table:
#   - index: records per second of the NTFS device and of the walk device through the mount,
#     warm and cold (volume_index_bench on this volume);
#   - whole search: `brindle-cli MOUNTPOINT` (the table) against `brindle-cli MOUNTPOINT/all`
#     (the folder holding every file, so a walk), warm, median of --runs after a warm-up round,
#     and whether both found the same groups.
# Needs root, /dev/fuse, mkntfs and ntfs-3g (Debian package ntfs-3g), python3.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: sudo bench/compare_mft.sh [OPTIONS]
  --dir DIR     where the image and the outputs go (default /tmp/brindle-mft-bench)
  --files N     file names in the tree (default 100000; gen_tree.py --kind small)
  --runs N      timed runs of each search (default 5)
  --seed N      the tree's seed (default 1)
  --cli PATH    the brindle-cli to time (default: $BRINDLE_CLI, else the newest
                build*/src/cli/brindle-cli of this repository, else brindle-cli on PATH)
  --bench PATH  the volume_index_bench beside it is used unless given
  --keep        leave the volume mounted at the end
The image is made and filled once and reused while --files and --seed stay the same.
EOF
}

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
dir=/tmp/brindle-mft-bench
files=100000
runs=5
seed=1
cli=${BRINDLE_CLI:-}
bench=""
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    --bench) bench=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done

if [ "$(id -u)" -ne 0 ]; then echo "compare_mft.sh: run as root (mount, drop_caches)" >&2; exit 1; fi
for tool in mkntfs ntfs-3g python3; do
  command -v "$tool" >/dev/null || { echo "compare_mft.sh: $tool is missing (apt-get install ntfs-3g python3)" >&2; exit 1; }
done
if [ -z "$cli" ]; then
  cli=$(ls -t "$repo"/build*/src/cli/brindle-cli "$repo"/build/*/src/cli/brindle-cli 2>/dev/null | head -1 || true)
  [ -n "$cli" ] || cli=$(command -v brindle-cli || true)
fi
[ -x "$cli" ] || { echo "compare_mft.sh: no brindle-cli (build it, or --cli PATH)" >&2; exit 1; }
if [ -z "$bench" ]; then bench=$(dirname "$(dirname "$(dirname "$cli")")")/bench/volume_index_bench; fi
[ -x "$bench" ] || { echo "compare_mft.sh: no volume_index_bench at $bench (--bench PATH)" >&2; exit 1; }

mkdir -p "$dir/mnt" "$dir/out"
image=$dir/volume.img
mnt=$dir/mnt
stamp="files=$files seed=$seed"

mounted() { [ "$(stat -c %i "$mnt" 2>/dev/null)" = 5 ] && mountpoint -q "$mnt"; }
mount_image() { mounted || ntfs-3g -o big_writes "$image" "$mnt"; }
cleanup() { if [ "$keep" = 0 ] && mounted; then umount "$mnt"; fi; }
trap cleanup EXIT

if [ ! -f "$image" ] || [ "$(cat "$dir/stamp" 2>/dev/null)" != "$stamp" ]; then
  if mounted; then umount "$mnt"; fi
  rm -f "$image" "$dir/stamp"
  # About 40 KiB a file (sizes up to 64 KiB, most of a few KiB) and room for the table.
  truncate -s $(( files * 40 / 1024 + 512 ))M "$image"
  mkntfs -F -Q -q -L BrindleBench "$image" >/dev/null 2>&1
  mount_image
  echo "filling the volume with $files files through ntfs-3g..." >&2
  python3 "$here/gen_tree.py" --dest "$mnt" --kind small --files "$files" --name all \
    --seed "$seed" >&2
  sync
  echo "$stamp" > "$dir/stamp"
else
  mount_image
fi

# Index: records per second, from the benchmark's JSON output. The warm runs come first: the
# image and the mount are read once before, so that they start warm too.
echo "indexing with $(basename "$bench")..." >&2
cat "$image" > /dev/null
find "$mnt" -printf '%s\n' > /dev/null
BRINDLE_BENCH_NTFS_IMAGE=$image BRINDLE_BENCH_NTFS_MOUNT=$mnt "$bench" \
  --benchmark_filter='^BM_(WalkDeviceNtfsMount|NtfsDevice)(Cold)?/' \
  --benchmark_out="$dir/out/index.json" --benchmark_out_format=json \
  > "$dir/out/index.txt" 2> "$dir/out/index.err"
rate() {
  python3 - "$dir/out/index.json" "$1" <<'EOF'
import json, sys
for run in json.load(open(sys.argv[1]))["benchmarks"]:
    if run["name"].split("/")[0] == sys.argv[2] and "items_per_second" in run:
        print(f'{run["items_per_second"]:.0f}')
        break
else:
    print(0)
EOF
}

# Whole search: one untimed round, then --runs rounds, table and walk taking turns.
search() {  # label root
  local start end
  start=$(date +%s.%N)
  "$cli" --no-progress "$2" > "$dir/out/$1.out" 2> "$dir/out/$1.err" || true
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }' >> "$dir/out/$1.times"
}
rm -f "$dir/out/"*.times
echo "timing brindle-cli ($runs runs each, warm)..." >&2
search table "$mnt"; search walk "$mnt/all"
rm -f "$dir/out/"*.times
for _ in $(seq "$runs"); do search table "$mnt"; search walk "$mnt/all"; done
median() { sort -g "$dir/out/$1.times" | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

# The groups of both searches, each as its set of inodes. The table lists a file under the
# first of its names only, the walk under each: where the hard links of one file carry two
# extensions, the walk also has the file in the other extension's groups. Differences are
# counted, and whether each of them comes from such a file.
groups=$(python3 - "$dir/out/table.out" "$dir/out/walk.out" <<'EOF'
import os, sys
linked = set()
def groups(path):
    result, current = [], []
    for line in list(open(path, errors="surrogateescape")) + [""]:
        line = line.rstrip("\n")
        if line:
            current.append(line)
            continue
        if current:
            inodes = set()
            for p in current:
                info = os.lstat(p)
                inodes.add(info.st_ino)
                if info.st_nlink > 1:
                    linked.add(info.st_ino)
            result.append(frozenset(inodes))
            current = []
    return set(result)
table, walk = groups(sys.argv[1]), groups(sys.argv[2])
if table == walk:
    print(f"the same {len(table)} groups")
else:
    only_table, only_walk = table - walk, walk - table
    # A file listed once by the table and twice by the walk: the walk's group has it, the
    # table's same group lacks it (or, with two files left, the table has no such group).
    def explained(g, others):
        return bool(g & linked) or any(g < o and (o - g) <= linked for o in others)
    differing = only_table | only_walk
    explained = sum(explained(g, walk) for g in only_table) + \
        sum(explained(g, table) for g in only_walk)
    print(f"{len(table)} and {len(walk)} groups; {len(table - walk)} only by the table, "
          f"{len(walk - table)} only by the walk, {explained} of these {len(differing)} "
          "come from a hard-linked file")
EOF
)

device_warm=$(rate BM_NtfsDevice); walk_warm=$(rate BM_WalkDeviceNtfsMount)
device_cold=$(rate BM_NtfsDeviceCold); walk_cold=$(rate BM_WalkDeviceNtfsMountCold)
table_s=$(median table); walk_s=$(median walk)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
{
  echo "NTFS table against the walk through ntfs-3g, $files files (gen_tree.py --kind small)"
  printf '%-34s %14s %14s %8s\n' "" "table" "walk" "ratio"
  printf '%-34s %14s %14s %7sx\n' "index, records/s, warm" "$device_warm" "$walk_warm" \
    "$(ratio "$device_warm" "$walk_warm")"
  printf '%-34s %14s %14s %7sx\n' "index, records/s, cold" "$device_cold" "$walk_cold" \
    "$(ratio "$device_cold" "$walk_cold")"
  printf '%-34s %14s %14s %7sx\n' "whole search, s, warm, median of $runs" "$table_s" "$walk_s" \
    "$(ratio "$walk_s" "$table_s")"
  echo "groups: $groups"
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$dir/out/results.txt"
