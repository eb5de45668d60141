#!/usr/bin/env bash
# Builds Veskera from scratch and runs every test: the g++ build with warnings as errors (its
# command-line tests once more under valgrind), the whole suite again under clang with
# AddressSanitizer and UndefinedBehaviorSanitizer, the 32-bit DLL and its release package (checked,
# unpacked, and the DLL from the zip driven inside a real 32-bit Windows process under Wine), and
# the 64-bit DLL driven the same way in a 64-bit process. Run as root on a fresh Debian 12 machine,
# it first installs what is missing. A machine that cannot run 32-bit programs skips that one step
# and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# ---- packages ----
packages=(cmake make g++ clang pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libgmime-3.0-dev libcli11-dev libdtl-dev libclang-rt-14-dev g++-mingw-w64-i686 g++-mingw-w64-x86-64
          binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine wine64 valgrind)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
# The 32-bit Wine loader runs the 32-bit DLL in a 32-bit process. It comes from the i386
# architecture; a machine that cannot have it still runs every other step.
wine32=
installed wine32:i386 || wine32=wine32:i386
if [ ${#missing[@]} -gt 0 ] || [ -n "$wine32" ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "== installing: ${missing[*]} $wine32"
    export DEBIAN_FRONTEND=noninteractive
    if [ -n "$wine32" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
      dpkg --add-architecture i386
    fi
    apt-get update -qq
    if [ ${#missing[@]} -gt 0 ]; then
      apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
    if [ -n "$wine32" ] && ! apt-get install -y -qq --no-install-recommends wine32:i386 >/dev/null; then
      echo "== wine32:i386 could not be installed; the 32-bit Wine step will say it is skipped"
    fi
  elif [ ${#missing[@]} -gt 0 ]; then
    echo "missing Debian packages (run as root to install them): ${missing[*]}" >&2
    exit 2
  fi
fi

step() { printf '\n== %s\n' "$*"; }

# ---- native: g++, warnings as errors ----
step "g++ debug build and tests"
rm -rf build/debug
cmake --preset debug >/dev/null
cmake --build --preset debug -j"$jobs"
ctest --preset debug -j"$jobs"

step "the example templates against their expected output"
build/debug/host/vesk test examples

step "the command-line tests under valgrind memcheck"
bash tests/cli/valgrind-cli.sh build/debug

# ---- native: clang with ASan and UBSan, the whole suite once more ----
step "clang ASan+UBSan build and tests"
rm -rf build/asan
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset asan -j"$jobs"

# ---- Windows: both DLLs ----
step "Windows i686 DLL (the host's own width) and its release package"
rm -rf build/mingw-i686
cmake --preset mingw-i686 -DVESK_TESTS=ON >/dev/null
cmake --build --preset mingw-i686 -j"$jobs" --target all package
bash tests/plugin/check_x87.sh build/mingw-i686
zips=(build/mingw-i686/Veskera-*.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || { echo "expected one package, found: ${zips[*]}" >&2; exit 1; }
bash packaging/check-package.sh "${zips[0]}" build/mingw-i686/package

step "the i686 DLL from the package in a 32-bit Windows process under Wine"
skipped32=
status=0
bash tests/wine/run-wine-tests.sh "$top/build/mingw-i686" "$top/build/mingw-i686/package/Veskera.dll" || status=$?
if [ $status -eq 77 ]; then
  skipped32=" (but the 32-bit DLL was not run: see above)"
elif [ $status -ne 0 ]; then
  exit $status
fi

step "Windows x86_64 DLL and its end-to-end tests under Wine"
rm -rf build/mingw-x86_64
cmake --preset mingw-x86_64 >/dev/null
cmake --build --preset mingw-x86_64 -j"$jobs"
bash tests/wine/run-wine-tests.sh "$top/build/mingw-x86_64"

step "all tests passed$skipped32"
