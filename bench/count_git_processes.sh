#!/bin/sh
# Counts the git processes a command starts: a wrapper named git, first on
# PATH, writes each command line to a log and runs the real git. Prints the
# number of git processes, how many of them the service started (they carry
# its pinned "-c core.quotepath=false" prefix) and the service's commands by
# subcommand, most frequent first.
#
#   bench/count_git_processes.sh build/dev/src/service/recovery/larkspire_service_recovery_test \
#       --gtest_filter='*StagedPlusModified_Clean'
#
# LOG=<file> keeps the log of every command line.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 command [args...]" >&2; exit 2; }

real=$(command -v git)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
log=${LOG:-$dir/log}
: >"$log"
cat >"$dir/git" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$log"
exec "$real" "\$@"
EOF
chmod +x "$dir/git"

PATH="$dir:$PATH" "$@" >"$dir/out" 2>&1 || { tail -20 "$dir/out" >&2; echo "the command failed" >&2; }

echo "git processes: $(wc -l <"$log")"
echo "started by the service: $(grep -c -- '-c core.quotepath=false' "$log" || true)"
# The subcommand: the first word after the service's -c pairs and global options.
grep -- '-c core.quotepath=false' "$log" | awk '{
  for (i = 1; i <= NF; i++) {
    if ($i == "-c") { i++; continue }
    if ($i ~ /^--/ && $i != "--") continue
    print $i; break
  }
}' | sort | uniq -c | sort -rn
