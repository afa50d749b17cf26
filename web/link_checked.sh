# Runs a link command (the arguments) and fails when binaryen warns that a name of an Asyncify
# list names no function of the program: that function would not be instrumented.
log=$(mktemp) || exit 1
"$@" 2>"$log"
status=$?
cat "$log" >&2
if grep -q "contained a non-existing function name" "$log"; then
  echo "link_checked.sh: a function of the Asyncify list is missing from the program" >&2
  status=1
fi
rm -f "$log"
exit $status
