#!/usr/bin/env bash
# The release program loads at its start only what every show needs (ncurses and the C library).
# The maths library, which libpng needs, would cost each show some 300 KB of memory and part of a
# millisecond (its own routines for the processor are chosen as it loads); libpng is linked
# statically with its two maths functions beside it (src/png_maths.cpp) instead. A library that
# brings either back into the start of every show fails here.
#
#   loaded_libraries_test.sh WINSHOW
set -uo pipefail
winshow=${1:?usage: loaded_libraries_test.sh WINSHOW}
# What the dynamic loader would load for the program, as ldd lists it (the program is not run).
if ! loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$winshow" 2>&1); then
  echo "FAIL: the loader's list for $winshow: $loaded"
  exit 1
fi
status=0
for unwanted in libm.so libpng; do
  if grep -q "$unwanted" <<<"$loaded"; then
    echo "FAIL: $winshow loads $unwanted at start:"
    status=1
  fi
done
grep -q "libncursesw.so" <<<"$loaded" || { echo "FAIL: no ncursesw in the loader's list:"; status=1; }
[ "$status" -eq 0 ] || echo "$loaded"
exit "$status"
