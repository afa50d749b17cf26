#!/usr/bin/env bash
# The release program is laid out as src/cold_text.ld says, and nothing in it has stopped
# matching. Every pattern of the script must place at least one input section of some size in
# .text.cold, behind the code a show runs: a library renamed or a file moved fails here instead
# of quietly putting its code back among the pages every show touches. And every function the
# source marks [[gnu::cold]] must lie there too (GCC puts it in .text.unlikely, which the script
# moves). The link map is the linker's own account (-Wl,-Map, src/CMakeLists.txt).
#
#   cold_layout_test.sh COLD_TEXT_LD MAP SRC_DIR
set -uo pipefail
script=${1:?usage: cold_layout_test.sh COLD_TEXT_LD MAP SRC_DIR}
map=${2:?usage: cold_layout_test.sh COLD_TEXT_LD MAP SRC_DIR}
src=${3:?usage: cold_layout_test.sh COLD_TEXT_LD MAP SRC_DIR}
status=0

# The block of SECTION in the map, its input sections each on one line ("name addr size
# file"; the map breaks a long name onto a line of its own).
map_block() {
  awk -v sec="$1" '
    $1 == sec { on = 1; next }
    on && /^[^ ]/ { exit }
    on' "$map" | awk '
    /^ \*fill\*/ { next }
    /^ \*/ { print; next }
    /^ \./ { if (NF == 1) { name = $1; next } print; next }
    name != "" && /^ +0x/ { print " " name " " $0; name = ""; next }'
}

# Each section the script adds, .text.cold for code and .rodata.cold for read-only data: every
# pattern of it places something of some size.
for section in .text.cold .rodata.cold; do
  section_block=$(map_block "$section")
  if [ -z "$section_block" ]; then
    echo "FAIL: $map has no $section"
    status=1
    continue
  fi
  [ "$section" = .text.cold ] && block=$section_block
  # Each pattern with the number of input sections of some size it placed.
  counts=$(awk '
    /^ \*/ { if (p != "") print n "\t" p; p = $0; n = 0; next }
    $3 !~ /^0x0*$/ { n++ }
    END { if (p != "") print n "\t" p }' <<<"$section_block")
  patterns_in_script=$(sed -n "/^  \\${section} :/,/^  }/p" "$script" | grep -c '^[[:space:]]*\*')
  patterns_in_map=$(grep -c . <<<"$counts")
  if [ "$patterns_in_map" -ne "$patterns_in_script" ]; then
    echo "FAIL: $script has $patterns_in_script patterns in $section, the map shows $patterns_in_map"
    status=1
  fi
  while IFS=$'\t' read -r n pattern; do
    if [ "$n" -eq 0 ]; then
      echo "FAIL: nothing matches $pattern in $section"
      status=1
    fi
  done <<<"$counts"
  total_patterns=$(( ${total_patterns:-0} + patterns_in_map ))
done
[ -n "${block:-}" ] || exit 1

# The functions marked cold in the source, by name.
names=$(grep -rhoE '\[\[gnu::cold\]\][^(;]*[^A-Za-z0-9_(]([A-Za-z_][A-Za-z0-9_]*)\(' "$src" |
        sed -E 's/.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)\($/\1/' | sort -u)
if [ -z "$names" ]; then
  echo "FAIL: no function in $src is marked [[gnu::cold]]"
  status=1
fi
for name in $names; do
  # Mangled names carry the length of each name before it.
  if ! grep -qE "^ \.text\.unlikely\.[^ ]*${#name}${name}" <<<"$block"; then
    echo "FAIL: $name is marked cold but does not lie in .text.cold"
    status=1
  fi
done

if [ "$status" -eq 0 ]; then
  echo "cold layout holds: $total_patterns patterns, each placing code or data behind what a show uses, and $(wc -w <<<"$names") functions marked cold"
fi
exit "$status"
