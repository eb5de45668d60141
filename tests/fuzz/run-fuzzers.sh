#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 60) each in the fuzz preset, where all code is
# instrumented, starting from its corpus in the repository and the seeds it takes from elsewhere in
# the tree (as the replay tests do, see CMakeLists.txt), with the target's dictionary and an input
# length that reaches real templates and messages from the start. New inputs go to
# build/fuzz-corpus; crashes, sanitizer reports, timeouts and runs that outgrow what a 32-bit
# client could afford go to build/fuzz-findings/TARGET/ and fail the run. Each target's log
# (build/fuzz-findings/TARGET/log.txt) ends in its statistics.
# Usage: tests/fuzz/run-fuzzers.sh [SECONDS] [TARGET...]
set -uo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(program eval html mailid message)

# Per target: the dictionary and the longest input.
#   program: templates of a few kilobytes.  eval: one expression.  html: past the 4 KB up to which
#   the quadratic reference walk is compared.  mailid: the plug-in reads the value into 1 KB.
#   message: mails with a few parts.
settings() {
  case $1 in
    program) echo "vesk.dict 8192" ;;
    eval) echo "vesk.dict 2048" ;;
    html) echo "html.dict 8192" ;;
    mailid) echo "mailid.dict 1100" ;;
    message) echo "message.dict 16384" ;;
    *) return 1 ;;
  esac
}
for t in "${targets[@]}"; do
  settings "$t" >/dev/null || { echo "unknown target: $t" >&2; exit 2; }
done

# Seeds read where they live rather than copied: every template of the examples (the other files
# there are texts too, and cost the first pass little), every message of the examples and of the
# command-line tests.
seeds() {
  case $1 in
    program) echo "examples" ;;
    message) echo "examples/messages tests/cli/data" ;;
  esac
}

# A run's memory is 64 MiB, and the client is a 32-bit process: a run that holds over 1 GB, or asks
# for 256 MB in one allocation, is a finding. The heaviest legitimate runs (a string doubled to the
# budget, strings held at every level of a nesting, twice over as fuzz_program runs them) peak at
# about 420 MB with the sanitizers' own memory.
memory_limits=(-rss_limit_mb=1024 -malloc_limit_mb=256)

cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j"$(nproc)" \
  $(printf -- '--target fuzz_%s ' "${targets[@]}") >/dev/null || exit 2

status=0
for t in "${targets[@]}"; do
  read -r dict max_len < <(settings "$t")
  work=build/fuzz-corpus/$t findings=build/fuzz-findings/$t
  mkdir -p "$work" "$findings"
  log=$findings/log.txt
  # New inputs go to the first folder; the others are only read.
  corpus=("$work")
  [ -d "tests/fuzz/corpus/$t" ] && corpus+=("tests/fuzz/corpus/$t")
  read -ra more < <(seeds "$t")
  corpus+=("${more[@]}")
  # -len_control=0: mutate at full length at once; otherwise inputs grow from a few bytes and a
  # short run never leaves toy programs behind.
  ASAN_OPTIONS=detect_leaks=1 "build/fuzz/tests/fuzz/fuzz_$t" "${corpus[@]}" \
    -dict="tests/fuzz/$dict" -max_len="$max_len" -len_control=0 \
    -max_total_time="$seconds" -timeout=10 "${memory_limits[@]}" -artifact_prefix="$findings/" \
    -print_final_stats=1 >"$log" 2>&1
  rc=$?
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$')
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  if [ $rc -ne 0 ]; then
    status=1
    echo "fuzz_$t: FINDING after ${runs:-?} executions (see $log)"
  else
    echo "fuzz_$t: ${runs:-?} executions in ${seconds}s, ${cov:-cov: ?}, $(ls "$work" | wc -l) inputs kept, nothing found"
  fi
done
exit $status
