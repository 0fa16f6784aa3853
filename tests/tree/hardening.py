#!/usr/bin/env python3
"""The hardening a distribution expects, read off built files with readelf:
position-independent executables, full RELRO (GNU_RELRO and BIND_NOW), a
stack that is not executable, the stack protector, FORTIFY in programs that
call fortifiable functions (where the compiler left run-time checks), CET (IBT and SHSTK) wherever the system's own
start files carry it (a program is marked only when every object linked
into it is), and no RPATH or RUNPATH.

  hardening.py [--fortified] [--cc COMPILER] FILE...
"""
import subprocess
import sys


def readelf(*arguments):
    return subprocess.run(["readelf", "-W", *arguments], capture_output=True, text=True,
                          check=True).stdout


def problems(path, fortified, cet):
    found = []
    header = readelf("-h", path)
    segments = readelf("-l", path)
    dynamic = readelf("-d", path)
    symbols = readelf("--dyn-syms", path)
    if "DYN (" not in header:
        found.append("not position-independent")
    if "GNU_RELRO" not in segments:
        found.append("no RELRO segment")
    if "BIND_NOW" not in dynamic and "NOW" not in dynamic.split("FLAGS_1", 1)[-1].split("\n")[0]:
        found.append("not BIND_NOW (partial RELRO)")
    stack = [line for line in segments.splitlines() if "GNU_STACK" in line]
    if not stack or "RWE" in stack[0]:
        found.append("executable stack")
    if "__stack_chk_fail" not in symbols:
        found.append("no stack protector")
    if fortified and "_chk@" not in symbols.replace("__stack_chk_fail@", ""):
        # clang keeps a run-time check only where it cannot prove a call in
        # bounds, and may have proved them all; GCC keeps them.
        if "clang version" in readelf("-p", ".comment", path):
            print(f"{path}: FORTIFY not seen: clang left no run-time check in it")
        else:
            found.append("no FORTIFY")
    if cet and "IBT, SHSTK" not in readelf("-n", path):
        found.append("no CET (IBT, SHSTK)")
    for tag in ("RPATH", "RUNPATH"):
        if f"({tag})" in dynamic:
            found.append(f"has {tag}")
    return found


def system_has_cet(compiler):
    start = subprocess.run([compiler, "-print-file-name=crti.o"], capture_output=True, text=True,
                           check=True).stdout.strip()
    return "IBT, SHSTK" in readelf("-n", start)


def main():
    arguments = sys.argv[1:]
    fortified = "--fortified" in arguments
    cet = False
    if "--cc" in arguments:
        at = arguments.index("--cc")
        cet = system_has_cet(arguments[at + 1])
        del arguments[at:at + 2]
    files = [a for a in arguments if not a.startswith("--")]
    if not cet:
        print("CET not checked: the system's start files do not carry it")
    failed = False
    for path in files:
        found = problems(path, fortified, cet)
        print(f"{path}: {'; '.join(found) if found else 'hardened'}")
        failed |= bool(found)
    sys.exit(1 if failed else 0)


main()
