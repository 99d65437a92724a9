#!/usr/bin/env python3
"""Test of the call-cycle check: on objects compiled here from a few small
sources, a loop of calls between files fails with the loop named, and a
tree whose calls go one way passes with its one line.

Usage: call_cycles_test.py SCRIPT CXX"""

import os
import subprocess
import sys
import tempfile

SCRIPT, CXX = sys.argv[1], sys.argv[2]

# One header for every planted source: an inline helper that each object
# emits for itself (a dependency on the header, never an edge), and the
# functions and the table the sources define.
COMMON_H = """#pragma once
inline int shared_inline(int v) { return v * 3 + 1; }
int a_entry(int v);
int a_back(int v);
int b_mid(int v);
int c_leaf(int v);
extern const int c_table[4];
"""

SOURCES = {
    # a -> b -> a: a calls b, b calls back into a.
    "loop2": {
        "mod/a.cpp": "int a_entry(int v) { return b_mid(v) + shared_inline(v); }\n"
                     "int a_back(int v) { return v + 1; }\n",
        "mod/b.cpp": "int b_mid(int v) { return a_back(v) * 2 + shared_inline(v); }\n",
    },
    # a -> b -> c -> a, the last step through a table, not a call.
    "loop3": {
        "mod/a.cpp": "const int c_table[4] = {1, 2, 3, 4};\n"
                     "int a_entry(int v) { return b_mid(v); }\n",
        "mod/b.cpp": "int b_mid(int v) { return c_leaf(v) + 1; }\n",
        "mod/c.cpp": "int c_leaf(int v) { return c_table[v & 3]; }\n",
    },
    # a -> b -> c, one way only; the inline helper is in all three.
    "chain": {
        "mod/a.cpp": "int a_entry(int v) { return b_mid(v) + shared_inline(v); }\n",
        "mod/b.cpp": "int b_mid(int v) { return c_leaf(v) + shared_inline(v); }\n",
        "mod/c.cpp": "const int c_table[4] = {1, 2, 3, 4};\n"
                     "int c_leaf(int v) { return c_table[v & 3] + shared_inline(v); }\n",
    },
}

failures = []


def expect(name, cond, detail=""):
    if not cond:
        failures.append(f"{name}: {detail}")


def compile_set(root, sources, obj_dir):
    """Compiles each source to obj_dir/<source>.o as CMake lays objects out."""
    with open(os.path.join(root, "common.h"), "w", encoding="utf-8") as fh:
        fh.write(COMMON_H)
    objs = []
    for rel, body in sources.items():
        src = os.path.join(root, rel)
        os.makedirs(os.path.dirname(src), exist_ok=True)
        with open(src, "w", encoding="utf-8") as fh:
            fh.write('#include "common.h"\n' + body)
        obj = os.path.join(obj_dir, rel + ".o")
        os.makedirs(os.path.dirname(obj), exist_ok=True)
        subprocess.run([CXX, "-O0", "-c", "-I", root, src, "-o", obj], check=True)
        objs.append(obj)
    return objs


def run(*args):
    p = subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)
    return p.returncode, p.stdout


def objects_case(name, sources, expect_rc, expect_lines):
    with tempfile.TemporaryDirectory() as root:
        obj_dir = os.path.join(root, "obj")
        objs = compile_set(root, sources, obj_dir)
        rc, out = run("--objects", obj_dir, *objs)
        expect(name, rc == expect_rc, f"exit {rc}, want {expect_rc}; output:\n{out}")
        for line in expect_lines:
            expect(name, line in out.splitlines(), f"no line {line!r} in:\n{out}")
        if expect_rc == 0:
            expect(name, len(out.splitlines()) == 1, f"more than one line:\n{out}")


objects_case("two files calling each other", SOURCES["loop2"], 1, [
    "call cycle: mod/a.cpp -> mod/b.cpp -> mod/a.cpp",
    "  mod/a.cpp -> mod/b.cpp: b_mid(int)",
    "  mod/b.cpp -> mod/a.cpp: a_back(int)",
])
objects_case("three files, one step through a table", SOURCES["loop3"], 1, [
    "call cycle: mod/a.cpp -> mod/b.cpp -> mod/c.cpp -> mod/a.cpp",
    "  mod/c.cpp -> mod/a.cpp: c_table",
])
objects_case("calls one way", SOURCES["chain"], 0, ["call cycles: none among 3 files (2 calls between files)"])


# A build directory: only the objects the library's link step names are
# read, so a test's object that calls into the library and is called back
# from nowhere in it, or a planted loop outside the library, does not count.
def build_dir_case():
    name = "build directory"
    with tempfile.TemporaryDirectory() as root:
        build = os.path.join(root, "build")
        lib_dir = os.path.join(build, "CMakeFiles", "lib_obj.dir")
        compile_set(root, SOURCES["chain"], lib_dir)
        # Outside the library: a loop between two objects of another target.
        other_dir = os.path.join(build, "CMakeFiles", "tool.dir")
        compile_set(root, SOURCES["loop2"], other_dir)
        lib_objs = " ".join(f"CMakeFiles/lib_obj.dir/mod/{f}.cpp.o" for f in "abc")
        tool_objs = " ".join(f"CMakeFiles/tool.dir/mod/{f}.cpp.o" for f in "ab")
        with open(os.path.join(build, "build.ninja"), "w", encoding="utf-8") as fh:
            fh.write("rule LINK\n  command = true\n")
            fh.write(f"build libplanted.so: LINK {lib_objs} | map.txt || lib_obj\n")
            fh.write(f"build tool: LINK $\n    {tool_objs} libplanted.so\n")
        rc, out = run(build, "--library", "libplanted.so")
        expect(name, rc == 0 and out.startswith("call cycles: none among 3 files"), f"exit {rc}:\n{out}")
        # The tool's link step, continued over two lines, is read as one.
        rc, out = run(build, "--library", "tool")
        expect(name + ", continued line", rc == 1 and
               "call cycle: mod/a.cpp -> mod/b.cpp -> mod/a.cpp" in out.splitlines(), f"exit {rc}:\n{out}")
        rc, out = run(build, "--library", "missing.so")
        expect(name + ", no such library", rc not in (0, 1), f"exit {rc}:\n{out}")


build_dir_case()

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("call-cycle check: planted loops named, one-way calls pass")
