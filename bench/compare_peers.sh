#!/usr/bin/env bash
# Times brindle-cli against jdupes, rmlint, fdupes and rdfind on generated trees and checks that
# all of them find the same duplicate groups. With --speed it prints the speed table instead:
# brindle-cli with its defaults against the two fastest peers, median of 5 after a warm-up round.
# See bench/README.md for how to read the tables.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")

usage() {
  cat <<'EOF'
Usage: bench/compare_peers.sh [OPTIONS]

  --dir DIR       where the trees and outputs go (default /tmp/brindle-bench); trees made
                  before with the same seed and size are reused
  --seed N        seed of the tree generator (default 1)
  --quick         trees of a tenth of the size, for a fast check
  --speed         the speed table: brindle-cli with its defaults (all categories, content)
                  against jdupes -r -Q -q and rdfind -dryrun true -outputname /dev/null, on
                  small, onesize, large and small-20000 warm and small with the page cache
                  dropped before every run; one untimed warm-up round, then --runs rounds
                  (default 5 here)
  --million       with --speed: add small-1000000, the small tree's mix ten times over
                  (about 12 GB and 10,000 folders; building it takes several minutes), and
                  compare brindle-cli's time and peak memory with those on small
  --runs N        timed runs per program and tree; the median counts (default 3)
  --trees LIST    comma-separated subset of small,onesize,large (with --speed also
                  small-20000, small-1000000) (default: all of the mode)
  --no-cold       skip the run after dropping the page cache
  --cli PATH      the brindle-cli to time (default: $BRINDLE_CLI, else the newest
                  Release build*/src/cli/brindle-cli of this repository without sanitizers,
                  else RelWithDebInfo, else brindle-cli on PATH);
                  without one only the peers are timed
  -h, --help      this text

Run as root: it installs missing packages (jdupes rmlint fdupes rdfind time) with apt-get and
drops the page cache for the cold run (without root the cold run is skipped).
EOF
}

dir=/tmp/brindle-bench
seed=1
quick=0
runs=
trees=
speed=0
million=0
cold=1
cli=${BRINDLE_CLI:-}

while [[ $# -gt 0 ]]; do
  case $1 in
    --dir) dir=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --quick) quick=1; shift ;;
    --speed) speed=1; shift ;;
    --million) million=1; shift ;;
    --runs) runs=$2; shift 2 ;;
    --trees) trees=$2; shift 2 ;;
    --no-cold) cold=0; shift ;;
    --cli) cli=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
if [[ -z $runs ]]; then
  runs=3
  [[ $speed == 1 ]] && runs=5
fi
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "--runs needs a positive number" >&2; exit 2; }
[[ $million == 1 && $speed == 0 ]] && { echo "--million needs --speed" >&2; exit 2; }
if [[ -z $trees ]]; then
  trees=small,onesize,large
  [[ $speed == 1 ]] && trees+=,small-20000
  [[ $million == 1 ]] && trees+=,small-1000000
fi

is_root=0
[[ $(id -u) == 0 ]] && is_root=1

# --- tools -----------------------------------------------------------------------------------
missing=()
for tool in jdupes:jdupes rmlint:rmlint fdupes:fdupes rdfind:rdfind /usr/bin/time:time \
            python3:python3; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || missing+=("${tool#*:}")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  if [[ $is_root == 1 ]] && command -v apt-get >/dev/null; then
    echo "installing ${missing[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "missing: ${missing[*]} (install them, or run as root)" >&2
    exit 1
  fi
fi

# The newest optimised build of this repository without sanitizers: Release before
# RelWithDebInfo before anything else.
pick_cli() {
  local binary build_dir cache type rank best= best_rank=9
  for binary in $(ls -t "$repo"/build*/src/cli/brindle-cli 2>/dev/null); do
    build_dir=${binary%/src/cli/brindle-cli}
    cache=$build_dir/CMakeCache.txt
    grep -q -- '-fsanitize' "$cache" 2>/dev/null && continue
    type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache" 2>/dev/null)
    case $type in Release) rank=0 ;; RelWithDebInfo) rank=1 ;; *) rank=2 ;; esac
    if ((rank < best_rank)); then best=$binary; best_rank=$rank; fi
  done
  echo "$best"
}
if [[ -z $cli ]]; then
  cli=$(pick_cli)
  [[ -z $cli ]] && cli=$(command -v brindle-cli || true)
fi
# The programs run from the output folder, so a relative path must be made absolute.
[[ $cli == */* && $cli != /* ]] && cli=$PWD/$cli
if [[ -n $cli && ! -x $cli ]]; then
  echo "not an executable: $cli" >&2
  exit 1
fi
[[ -z $cli ]] && echo "no brindle-cli found: timing the peers only" >&2

if [[ $cold == 1 && $is_root == 0 ]]; then
  echo "not root: the cold run is skipped" >&2
  cold=0
fi

# --- trees -----------------------------------------------------------------------------------
scale=full
[[ $quick == 1 ]] && scale=quick
tree_dir=$dir/trees-$scale-seed$seed
out_dir=$dir/out-$scale
[[ $speed == 1 ]] && out_dir=$dir/out-speed-$scale
mkdir -p "$tree_dir" "$out_dir"
IFS=, read -r -a tree_list <<<"$trees"
for tree in "${tree_list[@]}"; do
  # A tree is a kind, or KIND-N: the kind's mix with N file paths (a tenth of N with --quick).
  files=()
  case $tree in
    small|onesize|large) ;;
    small-20000|small-1000000)
      [[ $speed == 1 ]] || { echo "tree $tree needs --speed" >&2; exit 2; }
      count=${tree#*-}
      [[ $quick == 1 ]] && count=$((count / 10))
      files=(--files "$count" --name "$tree") ;;
    *) echo "unknown tree $tree" >&2; exit 2 ;;
  esac
  python3 "$here/gen_tree.py" --dest "$tree_dir" --kind "${tree%%-*}" --seed "$seed" \
    $([[ $quick == 1 ]] && echo --quick) "${files[@]}"
done
masks=$(python3 "$here/gen_tree.py" --print-masks)

# --- programs --------------------------------------------------------------------------------
# Each is asked to report only: no deletion, no links, no scripts run. Symbolic links are not
# followed by any of them; hard links of one file count once (jdupes and fdupes without -H,
# rmlint -L, rdfind's default -removeidentinode true).
programs=()
if [[ $speed == 1 ]]; then
  # jdupes -Q takes equal hashes for equal bytes; rdfind's results file goes to /dev/null, so
  # its groups cannot be checked in this table (the other table checks them).
  [[ -n $cli ]] && programs+=(brindle-default)
  programs+=(jdupes-Q rdfind-null)
  peers=(jdupes-Q rdfind-null)
else
  [[ -n $cli ]] && programs+=(brindle brindle-all)
  programs+=(jdupes fdupes rmlint rdfind)
  peers=(jdupes fdupes rmlint rdfind)
fi

# command_for PROGRAM ROOT OUTPUT: fills the array cmd; the program writes its groups to OUTPUT
# (through stdout unless the array out_to_stdout says otherwise).
command_for() {
  local program=$1 root=$2 output=$3
  out_to_stdout=1
  case $program in
    brindle) cmd=("$cli" --criteria content --masks "$masks" --no-progress "$root") ;;
    brindle-all) cmd=("$cli" --criteria content --no-progress "$root") ;;
    brindle-default) cmd=("$cli" --no-progress "$root") ;;
    jdupes-Q) cmd=(jdupes -r -Q -q "$root") ;;
    rdfind-null) cmd=(rdfind -dryrun true -outputname /dev/null "$root"); out_to_stdout=0 ;;
    jdupes) cmd=(jdupes -r -q "$root") ;;
    fdupes) cmd=(fdupes -r -q -n "$root") ;;
    rmlint) cmd=(rmlint -T df -F --hidden -L --without-fiemap -o "json:$output" "$root"); out_to_stdout=0 ;;
    rdfind) cmd=(rdfind -dryrun true -outputname "$output" "$root"); out_to_stdout=0 ;;
  esac
}

format_of() {
  case $1 in rmlint) echo rmlint ;; rdfind) echo rdfind ;; rdfind-null) echo none ;; *) echo text ;; esac
}

# run_once PROGRAM ROOT OUTPUT: prints "WALL_SECONDS PEAK_RSS_KIB EXIT_CODE".
run_once() {
  local program=$1 root=$2 output=$3 timing start end rc
  command_for "$program" "$root" "$output"
  timing=$(mktemp)
  rm -f "$output"
  # Only the program's run is timed: the clock is the shell's own (no process to read it) and
  # the change of folder happens outside, so the 20,000-file tree's few tens of milliseconds
  # do not carry the several milliseconds that starting helper processes costs.
  pushd "$out_dir" >/dev/null
  set +e
  if [[ $out_to_stdout == 1 ]]; then
    start=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$timing" "${cmd[@]}" >"$output" 2>"$output.err"
    rc=$?
    end=$EPOCHREALTIME
  else
    start=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$timing" "${cmd[@]}" >"$output.log" 2>"$output.err"
    rc=$?
    end=$EPOCHREALTIME
  fi
  set -e
  popd >/dev/null
  # /usr/bin/time puts a "Command exited with non-zero status" line first when there is one.
  printf '%s %s %s\n' "$(awk -v a="${start/,/.}" -v b="${end/,/.}" 'BEGIN { printf "%.3f", b - a }')" \
    "$(tail -n 1 "$timing")" "$rc"
  rm -f "$timing"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches; }

results=$out_dir/results.txt
: >"$results"
row() { printf '%-13s %-5s %-15s %9s %9s %7s %-24s %8s\n' "$@" | tee -a "$results"; }

# brindle-cli's median wall time and peak RSS (KiB) per "TREE MODE", for the million-file line.
declare -A brindle_wall_of brindle_rss_of

# measure TREE MODE: times every program on TREE; MODE is warm or cold.
measure() {
  local tree=$1 mode=$2 root=$tree_dir/$1 program run wall rss rc out
  local -A wall_of rss_of
  local checks=()
  local count=$runs
  [[ $mode == cold ]] && count=1
  if [[ $mode == warm && $speed == 1 ]]; then
    # One untimed round of every program: it fills the page cache and warms each program alike.
    for program in "${programs[@]}"; do
      run_once "$program" "$root" "$out_dir/$tree.$mode.$program.out" >/dev/null
    done
  elif [[ $mode == warm ]]; then
    # Read every file once so that the first timed program does not pay for the cache.
    find "$root" -type f -print0 | xargs -0 -n 2000 cat >/dev/null
  fi
  [[ $speed == 1 ]] && count=$runs
  # Round-robin: run 1 of every program, then run 2 of every program, and so on, so that a
  # change in the machine's load during the measurement touches all of them alike.
  local -A walls_of rss_max_of rc_bad_of
  for program in "${programs[@]}"; do
    walls_of[$program]=
    rss_max_of[$program]=0
    rc_bad_of[$program]=
  done
  for ((run = 1; run <= count; run++)); do
    for program in "${programs[@]}"; do
      out=$out_dir/$tree.$mode.$program.out
      [[ $mode == cold ]] && drop_caches
      read -r wall rss rc < <(run_once "$program" "$root" "$out")
      walls_of[$program]+=" $wall"
      [[ $rss =~ ^[0-9]+$ ]] && ((rss > rss_max_of[$program])) && rss_max_of[$program]=$rss
      [[ $rc != 0 ]] && rc_bad_of[$program]=" exit=$rc"
    done
  done
  for program in "${programs[@]}"; do
    out=$out_dir/$tree.$mode.$program.out
    wall_of[$program]=$(printf '%s\n' ${walls_of[$program]} | median)
    rss_of[$program]=$(awk -v k="${rss_max_of[$program]}" 'BEGIN { printf "%.1f", k / 1024 }')
    [[ -n ${rc_bad_of[$program]} ]] &&
      echo "warning: $program on $tree ($mode)${rc_bad_of[$program]}; see $out.err" >&2
    [[ $(format_of "$program") != none ]] && checks+=("$program=$(format_of "$program"):$out")
    if [[ $program == brindle* ]]; then
      brindle_wall_of["$tree $mode"]=${wall_of[$program]}
      brindle_rss_of["$tree $mode"]=${rss_max_of[$program]}
    fi
  done
  local fastest
  fastest=$(for p in "${peers[@]}"; do echo "${wall_of[$p]}"; done | sort -g | head -n 1)
  local -A verdict_of groups_of
  while read -r name groups _files verdict detail; do
    groups_of[$name]=$groups
    if [[ $verdict == agree ]]; then verdict_of[$name]=agree
    else verdict_of[$name]="$verdict $detail"; fi
  done < <(python3 "$here/peer_groups.py" "$tree_dir/$tree.truth" "${checks[@]}" || true)
  for program in "${programs[@]}"; do
    if [[ $(format_of "$program") == none ]]; then
      groups_of[$program]=-
      verdict_of[$program]="not checked"
    fi
    row "$tree" "$mode" "$program" "${wall_of[$program]}" "${rss_of[$program]}" \
      "${groups_of[$program]:-?}" "${verdict_of[$program]:-?}" \
      "$(awk -v a="${wall_of[$program]}" -v b="$fastest" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')"
  done
  echo | tee -a "$results"
}

echo
echo "trees: $tree_dir   outputs: $out_dir   runs: $runs (median)   brindle-cli: ${cli:-none}"
echo
row tree mode program "wall s" "RSS MiB" groups "groups vs. truth" "ratio"
for tree in "${tree_list[@]}"; do
  measure "$tree" warm
done
if [[ $cold == 1 && " ${tree_list[*]} " == *" small "* ]]; then
  measure small cold
fi
big="small-1000000 warm"
if [[ -n ${brindle_wall_of[$big]:-} && -n ${brindle_wall_of[small warm]:-} ]]; then
  awk -v w1="${brindle_wall_of[small warm]}" -v w2="${brindle_wall_of[$big]}" \
      -v r1="${brindle_rss_of[small warm]}" -v r2="${brindle_rss_of[$big]}" 'BEGIN {
    printf "million: brindle-cli %.3f s, peak %.1f MiB; against small: time x%.2f (goal <= 11), " \
           "peak x%.2f (goal < 300 MiB)\n", w2, r2 / 1024, (w1 > 0) ? w2 / w1 : 0,
           (r1 > 0) ? r2 / r1 : 0 }' | tee -a "$results"
  echo | tee -a "$results"
fi
echo "ratio: wall time / wall time of the fastest peer on the same tree and mode"
echo "groups: non-empty groups after reducing hard links to one file; truth: the generator's"
echo "table saved in $results"
