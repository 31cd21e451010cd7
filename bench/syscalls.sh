#!/usr/bin/env bash
# System calls per operation of each record workload, ours and SQLite's, as
# strace counts them: each workload's run less a run that only loads the
# records, divided by the operations.
#   bench/syscalls.sh BUILD_DIR [RECORDS]
set -euo pipefail
build=${1:?build directory}
n=${2:-10000}
d=$(( n / 10 ))  # durable statements: each waits for the disk
bench="$build/bench/records_bench"
count() {  # side, workload -> total system calls
  local out
  out=$(mktemp)
  strace -f -c -o "$out" "$bench" --records="$n" --durable-records="$d" --rounds=1 --side="$1" --only="$2" >/dev/null 2>&1
  awk '$NF == "total" {print $4}' "$out"
  rm -f "$out"
}
declare -A base
printf '%-14s %8s %12s\n' workload ours sqlite
for side in ours sqlite; do
  base[$side]=$(count "$side" none)
done
printf '%-14s %8.2f %12.2f\n' add "$(echo "${base[ours]} / $n" | bc -l)" "$(echo "${base[sqlite]} / $n" | bc -l)"
# import and export run as one pair of processes (export reads what import wrote)
for w in durable get get-cache scan put delete build import; do
  o=$(count ours "$w")
  q=$(count sqlite "$w")
  per=$n
  [ "$w" = durable ] && per=$d
  case $w in put | delete) per=$(( n / 10 )) ;; esac  # a random tenth of the records
  label=$w
  [ "$w" = import ] && label=import+export
  printf '%-14s %8.2f %12.2f\n' "$label" "$(echo "($o - ${base[ours]}) / $per" | bc -l)" "$(echo "($q - ${base[sqlite]}) / $per" | bc -l)"
done
