#!/usr/bin/env bash
# vesk-agrees.sh VESK CASE...
#
# For each named Wine case, runs its template with the vesk command line and checks that vesk prints
# exactly the text that the case expects the compose window to hold at the end (the END line of
# cases/CASE.expected). The Wine run checks the same text against both DLLs, so all three agree.
# Only for cases that need no arguments: the template runs in compose mode 0 without a message.
set -u

if [[ $# -lt 2 || ! -x $1 ]]; then
  echo "usage: $0 VESK CASE..." >&2
  exit 2
fi
vesk=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
cases=$(cd "$(dirname "$0")/cases" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
for name in "$@"; do
  line=$(grep -m 1 '^END text="' "$cases/$name.expected")
  quoted=${line#END text=\"}
  quoted=${quoted%%\" signature=*}
  # The record's escapes, read back: \" first, then what printf %b knows (\\, \r, \n, \t, \xHH).
  printf '%b' "${quoted//\\\"/\\x22}" >"$scratch/want"
  # vesk ends lines with LF; the compose window holds CR LF.
  (cd "$scratch" && "$vesk" run "$cases/$name.vesk" 2>"$scratch/err") | sed 's/$/\r/' >"$scratch/got"
  if cmp -s "$scratch/want" "$scratch/got"; then
    echo "PASS $name: vesk prints what the DLLs leave in the compose window"
  else
    echo "FAIL $name: vesk prints otherwise than the DLLs"
    diff <(tr -d '\r' <"$scratch/want") <(tr -d '\r' <"$scratch/got") | sed 's/^/    /'
    sed 's/^/    stderr: /' "$scratch/err"
    failed=$((failed + 1))
  fi
done
((failed == 0))
