#!/usr/bin/env bash
# make install into a staging DESTDIR, then the installed programs used as the README's
# synopsis uses them: winshow and showdump from PATH, the installed demo played from where it
# was put, bash completing winshow's options and values, and `man` reading winshow.1 and
# showdump.1 without a warning, winshow.1 telling every option that --help lists in its OPTIONS.
#
#   install_test.sh SOURCE_DIR BUILD_TREE
set -uo pipefail
src=${1:?usage: install_test.sh SOURCE_DIR BUILD_TREE}
tree=${2:?usage: install_test.sh SOURCE_DIR BUILD_TREE}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! make -s -C "$src" install DESTDIR="$stage/root" PREFIX=/usr/local INSTALL_TREE="$tree" \
    >"$stage/make.log" 2>&1; then
  cat "$stage/make.log"
  echo "FAIL: make install"
  exit 1
fi
prefix=$stage/root/usr/local
for f in bin/winshow bin/showdump; do
  [ -x "$prefix/$f" ] || fail "$f is not installed as a program"
done
man_page=$prefix/share/man/man1/winshow.1
[ -f "$man_page" ] || fail "share/man/man1/winshow.1 is not installed"
[ "$(stat -c %a "$man_page" 2>/dev/null)" = 644 ] || fail "winshow.1 is not mode 644"
# Nothing else lands in the prefix (but the layers of a tree built as shared libraries).
installed=(./bin/winshow ./bin/showdump ./share/man/man1/winshow.1 ./share/man/man1/showdump.1
  ./share/bash-completion/completions/winshow ./share/bash-completion/completions/showdump
  ./share/winshow/examples/demo/install.win ./share/winshow/examples/demo/install.exe)
for f in "${installed[@]}"; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/share/winshow/examples/demo/install.exe" ] || fail "the demo's installer is not executable"
extra=$(cd "$prefix" && find . -type f | sort | grep -v -x "${installed[@]/#/-e}" \
  | grep -v '^./lib/winshow/libwinshow_[a-z_]*\.so$')
[ -z "$extra" ] || fail "more files installed: $extra"

export PATH="$prefix/bin:$PATH"
[ "$(command -v winshow)" = "$prefix/bin/winshow" ] || fail "winshow is not the installed one"
winshow --version | grep -q '^winshow [0-9]' || fail "winshow --version"
# The synopsis: a headless run of the installed demo, its dump shown by showdump.
winshow --headless "$prefix/share/winshow/examples/demo" --keys 1=Esc --dump "$stage/out" >/dev/null 2>"$stage/err" \
  || fail "winshow --headless share/winshow/examples/demo: status $?: $(cat "$stage/err")"
showdump "$stage/out/0001.bin" | grep -q 'Welcome to Nimbus Writer 2.0!' || fail "showdump of the demo's first pause"
# The installed winshow carries its web player: --html writes a whole page of the demo.
winshow --html "$stage/demo.html" -C "$src/examples/demo" 2>"$stage/err" \
  || fail "winshow --html: status $?: $(cat "$stage/err")"
grep -q 'winshowPc' "$stage/demo.html" && grep -q '</html>' "$stage/demo.html" \
  || fail "the page of winshow --html lacks its program"
# A dump that is not there: one line on standard error.
if showdump "$stage/missing.bin" >/dev/null 2>"$stage/err"; then fail "showdump of a missing file succeeded"; fi
[ "$(wc -l <"$stage/err")" = 1 ] && grep -q '^showdump: .*missing.bin' "$stage/err" \
  || fail "showdump's message for a missing file: $(cat "$stage/err")"

# bash completes the options from winshow's --help, the displays, and directories.
completion=$prefix/share/bash-completion/completions/winshow
complete_words() {  # the completions of the command line "$@", the last word being completed
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _${COMP_WORDS[0]}; printf "%s\n" "${COMPREPLY[@]}"' completion "$completion" "$@" | sort | tr '\n' ' '
}
[ "$(complete_words winshow --disp)" = "--display " ] || fail "completing --disp: $(complete_words winshow --disp)"
[ "$(complete_words winshow --display '')" = "bw cga ega mono " ] || fail "completing --display: $(complete_words winshow --display '')"
[ "$(complete_words winshow --convert-to u)" = "utf-8 " ] || fail "completing --convert-to u"
(cd "$prefix/share/winshow" && [ "$(complete_words winshow --headless ex)" = "examples " ]) \
  || fail "completing a show's directory"
[ "$(complete_words winshow -)" != "" ] && complete_words winshow - | grep -q -- "--quiet" \
  || fail "completing options: $(complete_words winshow -)"
[ "$(complete_words showdump -)" = "--help --version -a " ] || fail "completing showdump's options"

# The manual pages render without a warning, and winshow's tells what --help tells.
if command -v man >/dev/null 2>&1; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l warns: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man_page" >"$stage/man.txt" 2>/dev/null
elif command -v groff >/dev/null 2>&1; then
  warnings=$(groff -man -ww -z -Tutf8 "$man_page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns: $warnings"
  groff -man -Tutf8 -P-c "$man_page" >"$stage/man.txt" 2>/dev/null
else
  echo "neither man nor groff is installed: the manual page is not checked (tools/ensure-deps installs them)"
  [ $failures -eq 0 ] && exit 77
  exit 1
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'SCRIPT COMMANDS' 'EXIT STATUS' EXAMPLES ENVIRONMENT \
    FILES 'SEE ALSO'; do
  grep -q "^$section" "$stage/man.txt" || fail "the manual page has no $section"
done
# Every option in OPTIONS, which no other section splits.
sed -n '/^OPTIONS$/,/^[A-Z]/p' "$stage/man.txt" >"$stage/options.txt"
for option in $(winshow --help | grep '^  -' | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "$option" "$stage/options.txt" || fail "the manual page does not tell $option under OPTIONS"
done
for variable in LANG TERM WINSHOW_PC_FONT; do
  grep -q "^       $variable\b\|^       .*\b$variable\b" "$stage/man.txt" || fail "the manual page does not tell $variable"
done
if command -v man >/dev/null 2>&1; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/showdump.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l showdump.1 warns: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/showdump.1" 2>/dev/null | grep -q '^SYNOPSIS' \
    || fail "showdump.1 has no SYNOPSIS"
fi
for status in 0 1 2 3 5 6 130 128+n; do
  grep -q "^       $status\b" "$stage/man.txt" || fail "the manual page does not tell exit status $status"
done
for example in 'B ▒,1,7' 'OA 0,3,10,44,11,1,15,1,14,0,0' 'LAL 3,2,Row 3, column 2, a comma' 'P 5'; do
  grep -qF -- "$example" "$stage/man.txt" || fail "the manual page has no example '$example'"
done

[ $failures -eq 0 ] && echo "make install: winshow, showdump, their manual pages, completion and the demo installed and working"
[ $failures -eq 0 ]
