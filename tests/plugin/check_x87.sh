#!/usr/bin/env bash
# check_x87.sh BUILD_DIR
#
# A real is a double after every step. The 32-bit build does its real arithmetic in SSE2; this
# checks that the plug-in's own code (the objects of interpreter/, platform/ and plugin/ in a
# mingw-i686 build tree) does none on the x87, where intermediate results would keep extended
# precision. What may stay on the x87 rounds nothing or rounds once to a double: loads and stores of
# doubles (the calling convention returns a double in st(0)), conversions between doubles and
# 64-bit integers with their control-word changes, saving and restoring the x87 environment,
# comparisons, and fabs, fchs, fldz, fld1, fxch.
# Exits 1 and lists the places when anything else is found.
set -u

if [[ $# -ne 1 || ! -d $1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
objects=$(find "$1/interpreter" "$1/platform" "$1/plugin" -name '*.obj' -path '*/CMakeFiles/*' 2>/dev/null | sort)
if [[ -z $objects ]]; then
  echo "check_x87: no objects under $1"
  exit 1
fi

# shellcheck disable=SC2086
found=$(i686-w64-mingw32-objdump -d --no-show-raw-insn $objects | awk '
  /^[0-9a-f]+ <.*>:$/ { symbol = substr($2, 2, length($2) - 3) }
  /^[^ ]+\.obj:/ { object = substr($1, 1, length($1) - 1) }
  match($0, /^ *[0-9a-f]+:\t/) {
    split(substr($0, RLENGTH + 1), word, /[ \t]/)
    m = word[1]
    if (m !~ /^f/) next
    if (m ~ /^(fld[sl]?|fst[sl]?|fstp[sl]?|fild[sl]?l?|fistt?p?[sl]?l?|fnstcw|fldcw|fnstsw|fnstenv|fldenv|fabs|fchs|fldz|fld1|fxch|fu?comi?p?p?[sl]?)$/) next
    print "  " object " " symbol " " m
  }')
count=$(printf '%s\n' $objects | wc -l)
if [[ -n $found ]]; then
  echo "check_x87: x87 arithmetic in the 32-bit build, where reals must round to double after every step:"
  printf '%s\n' "$found" | sort | uniq -c
  exit 1
fi
echo "check_x87: $count objects: no x87 arithmetic, reals round to double after every step: ok"
