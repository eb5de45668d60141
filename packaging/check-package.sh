#!/usr/bin/env bash
# check-package.sh ZIP DIR
#
# Unpacks the release package ZIP into DIR (emptied first) and checks what it holds: exactly
# Veskera.dll, README.txt, README-ja.txt, docs/manual.md, docs/ja/manual.md and the files of the
# tree's examples folder, each example and manual equal to the tree's; the DLL a stripped 32-bit
# one with the right exports that imports KERNEL32, USER32, SHELL32, VERSION and msvcrt only; the
# two texts with Windows line ends. The tests then run the DLL from DIR, so what ships is what is
# tested. Prints what it checked, with the DLL's size before and after stripping; exits 1 on a
# fault.
set -u

if [[ $# -ne 2 || ! -f $1 ]]; then
  echo "usage: $0 ZIP DIR" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
dir=$2
status=0
fault() {
  echo "  FAULT: $*"
  status=1
}

rm -rf "$dir"
mkdir -p "$dir"
(cd "$dir" && cmake -E tar xf "$zip") || { echo "check-package: cannot unpack $zip"; exit 1; }
echo "check-package: $zip"

want=$(
  printf '%s\n' Veskera.dll README.txt README-ja.txt docs/manual.md docs/ja/manual.md
  (cd "$top" && find examples -type f)
)
got=$(cd "$dir" && find . -type f | sed 's|^\./||')
missing=$(comm -23 <(sort <<<"$want") <(sort <<<"$got"))
extra=$(comm -13 <(sort <<<"$want") <(sort <<<"$got"))
[[ -z $missing ]] || fault "missing from the package:" $missing
[[ -z $extra ]] || fault "not meant for the package:" $extra
[[ -z $missing && -z $extra ]] && echo "  contents: the DLL, the two texts, the manuals and $(grep -c '^examples/' <<<"$want") example files: ok"

for file in docs/manual.md docs/ja/manual.md $(cd "$top" && find examples -type f); do
  [[ -f $dir/$file ]] && ! cmp -s "$top/$file" "$dir/$file" && fault "$file differs from the tree's"
done

dll=$dir/Veskera.dll
if [[ -f $dll ]]; then
  format=$(i686-w64-mingw32-objdump -f "$dll" 2>/dev/null | sed -n 's/.*file format //p')
  [[ $format == pei-i386 ]] && echo "  Veskera.dll: 32-bit ($format): ok" || fault "Veskera.dll is not a 32-bit DLL ($format)"
  if [[ -n $(i686-w64-mingw32-nm "$dll" 2>/dev/null) ]]; then
    fault "Veskera.dll is not stripped"
  else
    # The build's own DLL, beside the zip, is the one before stripping.
    built=$(dirname "$zip")/plugin/Veskera.dll
    [[ -f $built ]] && before=" ($(stat -c %s "$built") bytes before stripping)" || before=
    echo "  Veskera.dll: stripped, $(stat -c %s "$dll") bytes$before: ok"
  fi
  bash "$top/tests/plugin/check_exports.sh" "$dll" | sed 's/^/  /'
  ((PIPESTATUS[0] == 0)) || status=1
  # What the DLL may ask of a user's Windows: these five and nothing more.
  imports=$(i686-w64-mingw32-objdump -p "$dll" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' | tr -d '\r' |
    tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
  if [[ $imports == "kernel32.dll msvcrt.dll shell32.dll user32.dll version.dll " ]]; then
    echo "  Veskera.dll: imports KERNEL32, USER32, SHELL32, VERSION and msvcrt only: ok"
  else
    fault "Veskera.dll imports $imports"
  fi
fi

for text in README.txt README-ja.txt; do
  [[ -s $dir/$text ]] || continue
  if grep -qv $'\r$' "$dir/$text"; then
    fault "$text has lines without CR LF"
  else
    echo "  $text: $(wc -l <"$dir/$text") lines with CR LF: ok"
  fi
done

((status == 0)) && echo "check-package: ok" || echo "check-package: FAILED"
exit $status
