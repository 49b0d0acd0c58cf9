#!/usr/bin/env bash
# Times the whole search plus the replacement of every copy by shared extents on a btrfs image:
# brindle-cli --link shared against jdupes -B and duperemove -dr (Debian packages, run as black
# boxes), and brindle-cli --link hard. Each run gets a fresh image holding the same generated
# tree (bench/gen_pairs.py), the page cache dropped before it; the median of --runs counts. The
# space freed is the filesystem's free space (statfs after a sync) after the run minus before.
# Needs root (loop mount, drop_caches); installs jdupes, duperemove and btrfs-progs when missing.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")

small=10000; small_kib=64; large=40; large_mib=64; runs=3
dir=/var/tmp/brindle-links-bench
cli=${BRINDLE_CLI:-}
tools=brindle,jdupes,duperemove,brindle-hard

usage() {
  cat <<'USAGE'
Usage: bench/compare_links.sh [OPTIONS]
  --small N       pairs of small files (default 10000)      --small-kib N  their size (64)
  --large N       pairs of large files (default 40)         --large-mib N  their size (64)
  --runs N        timed runs per tool, the median counts (default 3)
  --tools LIST    any of brindle,jdupes,duperemove,brindle-hard (default: all)
  --dir DIR       where the images go (default /var/tmp/brindle-links-bench)
  --cli PATH      the brindle-cli to time (default $BRINDLE_CLI, else build*/src/cli/brindle-cli)
USAGE
}

while [[ $# -gt 0 ]]; do
  case $1 in
    --small) small=$2; shift 2 ;;
    --small-kib) small_kib=$2; shift 2 ;;
    --large) large=$2; shift 2 ;;
    --large-mib) large_mib=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --tools) tools=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done

[[ $(id -u) -eq 0 ]] || { echo "run as root (loop mounts, drop_caches)" >&2; exit 1; }
missing=()
for tool in jdupes duperemove mkfs.btrfs; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [[ ${#missing[@]} -gt 0 ]]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends jdupes duperemove btrfs-progs
fi
if [[ -z $cli ]]; then
  cli=$(ls -t "$repo"/build*/src/cli/brindle-cli 2>/dev/null | grep -v -e asan -e tsan | head -1 || true)
fi
[[ -x $cli ]] || { echo "no brindle-cli found; build one or give --cli" >&2; exit 1; }

mkdir -p "$dir/mnt"
master=$dir/master-$small-$small_kib-$large-$large_mib.img
data_mib=$(( (2 * small * small_kib / 1024) + 2 * large * large_mib ))
image_mib=$(( data_mib + data_mib / 2 + 512 ))
if [[ ! -f $master ]]; then
  echo "making $master (${data_mib} MiB of files)..." >&2
  truncate -s "${image_mib}M" "$master.tmp"
  mkfs.btrfs -q -f "$master.tmp"
  mount -o loop "$master.tmp" "$dir/mnt"
  python3 "$here/gen_pairs.py" "$dir/mnt/tree" "$small" "$small_kib" "$large" "$large_mib"
  umount "$dir/mnt"
  mv "$master.tmp" "$master"
fi

free_bytes() {
  sync -f "$dir/mnt"
  btrfs filesystem sync "$dir/mnt" >/dev/null
  local blocks size
  read -r blocks size < <(stat -f -c '%a %S' "$dir/mnt")
  echo $((blocks * size))
}

# One run of one tool on a fresh copy of the image: prints "seconds freed_bytes".
run_once() {
  local tool=$1 image=$dir/run.img
  cp --sparse=always "$master" "$image"
  mount -o loop "$image" "$dir/mnt"
  local before after start end
  before=$(free_bytes)
  sync; echo 3 > /proc/sys/vm/drop_caches
  start=$(date +%s.%N)
  case $tool in
    brindle) "$cli" --masks "*.bin" --no-progress --link shared "$dir/mnt/tree" >/dev/null 2>"$dir/err.txt" || true ;;
    brindle-hard) "$cli" --masks "*.bin" --no-progress --link hard "$dir/mnt/tree" >/dev/null 2>"$dir/err.txt" || true ;;
    jdupes) jdupes -r -q -B "$dir/mnt/tree" >/dev/null 2>"$dir/err.txt" || true ;;
    duperemove) duperemove -dr -q "$dir/mnt/tree" >/dev/null 2>"$dir/err.txt" || true ;;
  esac
  end=$(date +%s.%N)
  after=$(free_bytes)
  umount "$dir/mnt"
  rm -f "$image"
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}') $((after - before))"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "tree: $small pairs of $small_kib KiB + $large pairs of $large_mib MiB on btrfs; runs: $runs"
printf '%-14s %10s %10s %14s\n' tool "median s" "runs s" "freed MiB"
IFS=, read -r -a list <<< "$tools"
declare -A times freed
for ((r = 1; r <= runs; r++)); do
  for tool in "${list[@]}"; do
    read -r seconds bytes < <(run_once "$tool")
    times[$tool]+="$seconds "
    freed[$tool]=$bytes
  done
done
for tool in "${list[@]}"; do
  m=$(tr ' ' '\n' <<< "${times[$tool]}" | grep . | median)
  printf '%-14s %10.2f %10s %14d\n' "$tool" "$m" "$(tr ' ' '/' <<< "${times[$tool]% }" | sed 's/\([0-9]*\.[0-9][0-9]\)[0-9]*/\1/g')" $(( ${freed[$tool]} / 1048576 ))
done
