#!/bin/sh
# Runs every bench_* program in a build folder, prints their results, then the
# runner-overhead and status-read-overhead ratios computed from the medians in
# their JSON output.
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

# benchmark name with its arguments (without "/repeats:7/real_time" and the
# like) -> real time
# in ns: the median aggregate when the run was repeated, otherwise the mean of
# its iterations.
medians, single = {}, {}
for path in sys.argv[1:]:
    # A program whose benchmarks the filter left out writes an empty file.
    try:
        with open(path) as f:
            report = json.load(f)
    except ValueError:
        continue
    for b in report.get("benchmarks", []):
        if b.get("error_occurred"):
            continue
        t = b["real_time"] * NS[b.get("time_unit", "ns")]
        parts = b.get("run_name", b["name"]).split("/")
        name = "/".join([parts[0]] + [p for p in parts[1:] if ":" not in p and p not in ("real_time", "manual_time")])
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[name] = t
        else:
            single.setdefault(name, []).append(t)
times = {name: sum(ts) / len(ts) for name, ts in single.items()}
times.update(medians)


def ratio(label, ours, baseline, target):
    a, b = times.get(ours), times.get(baseline)
    if a is None or b is None:
        print(f"{label}: not measured ({ours} or {baseline} missing)")
    else:
        print(f"{label}: {ours} / {baseline} = {a / b:.2f}x (target <= {target})")


ratio("runner overhead", "BM_RunnerRevParse", "BM_BareSpawnRevParse", "1.10")
ratio("status read overhead", "BM_LayerStatus", "BM_RawStatus", "1.15")
ratio("log read overhead", "BM_LayerLog", "BM_RawLog", "1.10")
ratio("service status overhead", "BM_ServiceStatus", "BM_RawServiceStatus", "1.25")
ratio("history walk overhead, no commit-graph", "BM_HistoryWalk/0", "BM_RawHistoryWalk/0", "1.30")
ratio("history walk overhead, commit-graph", "BM_HistoryWalk/1", "BM_RawHistoryWalk/1", "1.30")
ratio("history pages of 50 among 1,000 loose refs", "BM_HistoryPages50/1/1", "BM_RawHistoryPages50/1/1", "1.30")
ratio("history pages of 50 among 20,000 packed refs", "BM_HistoryPages50/1/2", "BM_RawHistoryPages50/1/2", "1.30")
PY
