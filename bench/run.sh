#!/usr/bin/env bash
# Builds the benchmarks optimised with LTO (no sanitizers) and prints every
# figure beside its goal. Instruction counts come from callgrind (valgrind),
# which is steady on a shared machine where wall time is not.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNODESEEK_TESTS=OFF -DNODESEEK_BENCH=ON >/dev/null
cmake --build build-bench
# Arguments: megabytes for the output benchmarks, seconds of waiting, lines of
# the generated BBS list, doors waiting together, runs of each latency.
# NODESEEK_PROGRAMS names another build directory whose programs the rows
# that run them measure (lifecycle, session, waiting, latency): an older
# build gives the figures from before a change. BENCH_ROWS picks rows among
# lifecycle instructions machine driver session waiting latency (all unset).
megabytes=${1:-256}
seconds=${2:-60}
lines=${3:-1000000}
doors=${4:-1000}
runs=${5:-5}
bin=build-bench/bench
programs=${NODESEEK_PROGRAMS:-build-bench}
program=$programs/nodeseek
rows=" ${BENCH_ROWS:-lifecycle instructions machine driver session waiting latency} "

report() {  # what, value, unit, goal, met
  printf "%-58s %12s %-6s goal %-12s %s\n" "$1" "$2" "$3" "$4" "$5"
}
at_most() { [ "$1" -le "$2" ] && echo met || echo "NOT MET"; }
wants() { [[ "$rows" == *" $1 "* ]]; }

if wants lifecycle; then $bin/lifecycle_bench "$program"; fi
if wants instructions; then
  machine=$(bench/instructions.sh 1000000 3000000 $bin/output_path machine)
  report "machine output path, instructions per byte" "$machine" "instr" "<= 40" "$(at_most "$machine" 40)"
  # A recorded session (NODESEEK_RECORD) against the same path unrecorded.
  ansi=$(bench/instructions.sh 1000000 3000000 $bin/output_path ansi)
  recorded=$(bench/instructions.sh 1000000 3000000 $bin/output_path recorded)
  limit=$((ansi * 105 / 100))
  report "  ansi profile recorded, instructions per byte (ansi: $ansi)" "$recorded" "instr" \
    "<= $limit" "$(at_most "$recorded" "$limit")"
  library=$(bench/instructions.sh 200000 600000 $bin/output_path library)
  report "library output path (queue_string), instructions per byte" "$library" "instr" "<= 120" \
    "$(at_most "$library" 120)"
  listing=$(BENCH_CHILD=1 bench/instructions.sh 500 1500 $bin/session_bench "$program" --listing-only)
  report "full listing, instructions per listed line" "$listing" "instr" "<= 65000" \
    "$(at_most "$listing" 65000)"
fi
if wants machine; then $bin/machine_bench "$megabytes" "$seconds"; fi
if wants driver; then $bin/driver_bench "$megabytes"; fi
if wants session; then $bin/session_bench "$program" "$lines" "$seconds"; fi
if wants waiting; then $bin/waiting_nodes_bench "$program" "$doors" 125; fi
# How soon each link's door acts on each person's action and each decision
# of the clock: a table of links and actions, median and worst of the runs.
# Time-up waits for a minute's change per run.
if wants latency; then $bin/latency_bench "$programs" "$runs"; fi
