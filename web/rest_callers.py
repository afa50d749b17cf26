#!/usr/bin/python3
"""The functions of the page's program that can be on the stack when it rests.

    rest_callers.py PROBE.wasm OUT.txt

The page's program rests by unwinding its stack (Asyncify) in the web host's js_rest and js_stop;
only the functions that can be on the stack then need Asyncify's code, which costs a third of the
program when every function that makes an indirect call is taken to be one of them. PROBE.wasm is
the program linked as the page's program is, with the functions' names and before Asyncify has
instrumented any indirect call, so its functions are the ones Asyncify will see. This script reads
it (binaryen's wasm-dis) and writes to OUT.txt, one a line in the form ASYNCIFY_ONLY takes, every
function that can reach js_rest or js_stop:

- through its direct calls;
- through its indirect calls, each of which may reach any function of the table of the same
  signature (C++ calls a function only through a pointer of its own type), except the indirect
  calls of the functions named in NEVER_REST below, which are known not to reach a rest.

A program in which no function calls the rests stops the build (the list would be wrong); a name
of NEVER_REST that no function matches is only reported (its code was inlined into its callers,
whose indirect calls are then taken to reach any function of their signature).
"""
import fnmatch
import re
import subprocess
import sys

ROOTS = ("js_rest", "js_stop")

# Functions whose indirect calls never reach a rest, nor those of whatever the optimiser inlines
# into them (what they call): the drive and its file reading, the notices (no notice sink on the
# page), std::function and unique_ptr, the C++ runtime's type checks, libc's stdio and printf, and
# the runtime's calls of what the C++ start-up and exit register (dynCall_*), the PC's clock
# (its call of the real clock's source) and every destructor. The calls
# that do rest are the PC's calls into the host (Host's virtual functions) and the player's
# command table.
NEVER_REST = (
    "Drive::*", "MemoryDrive::*", "Host::read_file_pieces(*", "WebHost::read_file*",
    "read_drive_file*", "dos_file_name(*", "notice(*", "(anonymous namespace)::heap_fault(*",
    "(anonymous namespace)::take_host_keys(*", "cmd_run_installer(*", "std::__2::function<*",
    "std::__2::__function::*", "std::__2::unique_ptr<*", "__cxxabiv1::*", "__fwritex",
    "printf_core", "pop_arg", "dynCall_*", "PcClock::*", "*::~*", "__cxx_global_array_dtor",
)


def unescape(name):
    return re.sub(r"\\([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), name)


def signature(text):
    params = re.findall(r"\(param (?:\$\S+ )?((?:\w+ ?)+)\)", text)
    results = re.findall(r"\(result ((?:\w+ ?)+)\)", text)
    return (" ".join(params).split(), " ".join(results).split())


def main():
    probe, out = sys.argv[1], sys.argv[2]
    wat = subprocess.run(["wasm-dis", probe], capture_output=True, text=True, check=True).stdout
    types = {}
    for m in re.finditer(r"^ \(type \$(\S+) \(func(.*)\)\)$", wat, re.M):
        types[m.group(1)] = signature(m.group(2))
    sigs, direct, indirect, imported = {}, {}, {}, set()
    current = None
    for line in wat.split("\n"):
        m = re.match(r"^ \(import \"[^\"]*\" \"[^\"]*\" \(func \$([^\s()]+)(.*)$", line)
        if m:
            name = unescape(m.group(1))
            imported.add(name)
            direct[name], indirect[name] = set(), set()
            current = None
            continue
        m = re.match(r"^ \(func \$([^\s()]+)(.*)$", line)
        if m:
            current = unescape(m.group(1))
            sigs[current] = signature(m.group(2))
            direct[current], indirect[current] = set(), set()
            continue
        if current is None:
            continue
        for callee in re.findall(r"\(call \$([^\s()]+)", line):
            direct[current].add(unescape(callee))
        for t in re.findall(r"\(call_indirect (?:\$\S+ )?\(type \$(\S+)\)", line):
            indirect[current].add(t)
    table = []
    for m in re.finditer(r"^ \(elem [^$]*(.*)\)$", wat, re.M):
        table += [unescape(n) for n in re.findall(r"\$([^\s()]+)", m.group(1))]
    by_signature = {}
    for f in table:
        if f in sigs:
            by_signature.setdefault(repr(sigs[f]), set()).add(f)

    def never_rests(f):
        return any(fnmatch.fnmatchcase(f, p) for p in NEVER_REST)

    callers = {}
    for f in direct:
        callees = set(direct[f])
        if not never_rests(f):
            for t in indirect[f]:
                callees |= by_signature.get(repr(types[t]), set())
        for c in callees:
            callers.setdefault(c, set()).add(f)
    unmatched = [p for p in NEVER_REST if not any(fnmatch.fnmatchcase(f, p) for f in sigs)]
    reach, todo = set(), list(ROOTS)
    while todo:
        f = todo.pop()
        if f not in reach:
            reach.add(f)
            todo += callers.get(f, ())
    found = sorted(f for f in reach if f in sigs)
    if unmatched:
        print("rest_callers.py: no function of the program matches " + ", ".join(unmatched),
              file=sys.stderr)
    if not all(r in imported for r in ROOTS) or not found:
        sys.exit("rest_callers.py: %s does not call %s" % (probe, " and ".join(ROOTS)))
    # emcc reads "." as " ", "#" as "&" and "?" as ",": those characters become wildcards.
    with open(out, "w") as f:
        f.write("".join(re.sub(r"[.#?]", "*", name) + "\n" for name in found))


main()
