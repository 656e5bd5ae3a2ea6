#!/bin/sh
# Runs one fuzz target as its test: replays every input of the committed corpus, then fuzzes for a
# bounded time with a working corpus in the build tree (new inputs go there, never into the
# committed corpus). A failure fails the test and names the input that caused it, which libFuzzer
# leaves in the build tree.
#
# Usage: run_fuzzer.sh <fuzzer> <committed corpus> <work directory> <seconds>
set -u
fuzzer=$1
seeds=$2
work=$3
seconds=$4
name=$(basename "$fuzzer")
crashes="$work/crashes"
mkdir -p "$work/corpus" "$crashes"
rm -f "$crashes"/*

echo "$name: replaying $seeds"
for input in "$seeds"/*; do
  if ! "$fuzzer" -timeout=60 "$input" >"$work/replay.log" 2>&1; then
    cat "$work/replay.log"
    echo "FAILED: $name fails on the committed input $input"
    exit 1
  fi
done

echo "$name: fuzzing for $seconds s, working corpus $work/corpus"
if ! "$fuzzer" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$work/corpus" "$seeds"; then
  echo "FAILED: $name; the input that caused it is left in the build tree:"
  ls -1 "$crashes"/*
  echo "Reproduce with: $fuzzer <that input>"
  exit 1
fi
