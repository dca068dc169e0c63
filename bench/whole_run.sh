#!/usr/bin/env bash
# A whole redirected run of the program (the typical conversion, input from a
# file, output to /dev/null) beside /bin/true, each started the same way the
# same number of times, in alternating rounds. Prints the time per run of
# each and the ratio, round by round, then the median ratio. Google
# Benchmark times code inside one process; this times whole processes.
#
#   bench/whole_run.sh [program [runs-per-round [rounds]]]
set -euo pipefail
export LC_ALL=C  # EPOCHREALTIME with a decimal point
program=${1:-build-bench/veldanor}
runs=${2:-300}
rounds=${3:-7}

input=$(mktemp)
trap 'rm -f "$input"' EXIT
printf '5\r36\r27.5\r\r' > "$input"
if ! "$program" < "$input" > /dev/null; then
  echo "whole_run: $program did not end with status 0" >&2
  exit 1
fi

# Microseconds per run of the command.
per_run() {
  local start=$EPOCHREALTIME i
  for ((i = 0; i < runs; i++)); do "$@" < "$input" > /dev/null; done
  local end=$EPOCHREALTIME
  echo $(((${end/./} - ${start/./}) / runs))
}

echo "Whole runs: the program's typical dialogue from a file to /dev/null, timed against"
echo "/bin/true started the same way (the cost of starting any process). The ratio is the"
echo "program's wall time per run divided by /bin/true's: 1.2x is a fifth longer than a"
echo "process that does nothing."
ratios=()
for ((round = 1; round <= rounds; round++)); do
  peer=$(per_run /bin/true)
  ours=$(per_run "$program")
  ratio=$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f", a / b }')
  ratios+=("$ratio")
  printf 'round %d: /bin/true %d us, veldanor %d us, ratio %s\n' "$round" "$peer" "$ours" "$ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END { print r[int((NR + 1) / 2)] }')
echo "whole redirected run / /bin/true: ${median}x (median of $rounds rounds of $runs runs)"
