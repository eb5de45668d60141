#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 60) each in the fuzz preset, where all code is
# instrumented, starting from the corpus in the repository, with the target's dictionary and an input
# length that reaches real templates and messages from the start. New inputs go to
# build/fuzz-corpus; crashes, sanitizer reports and timeouts go to build/fuzz-findings/TARGET/ and
# fail the run. Each target's log (build/fuzz-findings/TARGET/log.txt) ends in its statistics.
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

cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j"$(nproc)" \
  $(printf -- '--target fuzz_%s ' "${targets[@]}") >/dev/null || exit 2

status=0
for t in "${targets[@]}"; do
  read -r dict max_len < <(settings "$t")
  work=build/fuzz-corpus/$t findings=build/fuzz-findings/$t
  mkdir -p "$work" "$findings"
  log=$findings/log.txt
  # -len_control=0: mutate at full length at once; otherwise inputs grow from a few bytes and a
  # short run never leaves toy programs behind.
  ASAN_OPTIONS=detect_leaks=1 build/fuzz/tests/fuzz/fuzz_$t "$work" "tests/fuzz/corpus/$t" \
    -dict="tests/fuzz/$dict" -max_len="$max_len" -len_control=0 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$findings/" \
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
