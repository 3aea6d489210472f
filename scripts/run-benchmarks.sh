#!/bin/sh
# Runs every bench_* program in a build folder, prints their results, then the
# runner-overhead ratio computed from the medians in their JSON output.
#
#   scripts/run-benchmarks.sh <bench-build-dir> [benchmark flags...]
#
# Extra flags (e.g. --benchmark_filter=Runner) reach every program.
set -eu

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 <bench-build-dir> [benchmark flags...]" >&2
  exit 2
fi
dir=$1
shift

out=$(mktemp -d "${TMPDIR:-/tmp}/larkspire-bench-out.XXXXXX")
trap 'rm -rf "$out"' EXIT INT TERM

found=0
for program in "$dir"/bench_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  found=1
  name=$(basename "$program")
  echo "== $name"
  "$program" --benchmark_format=console \
    --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@"
  echo
done
if [ "$found" -eq 0 ]; then
  echo "$0: no bench_* programs in $dir" >&2
  exit 1
fi

python3 - "$out"/*.json <<'PY'
import json
import sys

NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

# benchmark name (without "/repeats:7/real_time" and the like) -> real time
# in ns: the median aggregate when the run was repeated, otherwise the mean of
# its iterations.
medians, single = {}, {}
for path in sys.argv[1:]:
    with open(path) as f:
        for b in json.load(f).get("benchmarks", []):
            if b.get("error_occurred"):
                continue
            t = b["real_time"] * NS[b.get("time_unit", "ns")]
            name = b.get("run_name", b["name"]).split("/")[0]
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name] = t
            else:
                single.setdefault(name, []).append(t)
times = {name: sum(ts) / len(ts) for name, ts in single.items()}
times.update(medians)

runner, bare = times.get("BM_RunnerRevParse"), times.get("BM_BareSpawnRevParse")
if runner is None or bare is None:
    print("runner overhead: not measured (BM_RunnerRevParse or BM_BareSpawnRevParse missing)")
else:
    print(f"runner overhead: BM_RunnerRevParse / BM_BareSpawnRevParse = "
          f"{runner / bare:.2f}x (target <= 1.10)")
PY
