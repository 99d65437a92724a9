#!/usr/bin/env python3
"""Test of the include-order check: on small trees made here, a clean tree
passes, and each kind of include against the floors fails with its file and
line named."""

import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", ".ci", "include_order")

# A tree that keeps to the floors: each folder includes its own and lower floors.
CLEAN = {
    "include/pub.h": "#pragma once\n",
    "standin/android/standin_a.h": "#pragma once\n",
    "platform/log.h": '#pragma once\n#include "standin_a.h"\n#include "pub.h"\n',
    "platform/log.cpp": '#include "platform/log.h"\n#include <cstdio>\n',
    "core/cmn.h": '#pragma once\n#include "platform/log.h"\n#include "pub.h"\n',
    "prepro/ae.h": '#pragma once\n#include "core/cmn.h"\n',
    "prepro/ae.cpp": '#include "prepro/ae.h"\n#include "ae.h"\n',
    "global/cae.h": '#pragma once\n#include "prepro/ae.h"\n',
    "local/blend.h": '#pragma once\n#include "global/cae.h"\n',
    "regout/fill.h": '#pragma once\n#include "local/blend.h"\n',
    "pipeline/ctrl.h": '#pragma once\n#include "regout/fill.h"\n',
    "dump/frame.h": '#pragma once\n#include "pipeline/ctrl.h"\n',
    "frame/entry.cpp": '#include "dump/frame.h"\n#include "core/cmn.h"\n',
    # Folders above the library may include anything and are not read.
    "tests/t.cpp": '#include "frame/entry.cpp"\n#include "missing.h"\n',
    "tools/tool.cpp": '#include "nowhere/none.h"\n',
}


def make_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as fh:
            fh.write(text)


def run(root, *extra):
    p = subprocess.run([sys.executable, SCRIPT, "--root", root, *extra], capture_output=True, text=True)
    return p.returncode, p.stdout


failures = []


def expect(name, cond, detail=""):
    if not cond:
        failures.append(f"{name}: {detail}")


def case(name, planted, expected_lines):
    """planted: files added to the clean tree; expected_lines: substrings
    each naming file:line of a finding."""
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, {**CLEAN, **planted})
        rc, out = run(root)
        expect(name, rc == 1, f"exit {rc}, output:\n{out}")
        for want in expected_lines:
            expect(name, want in out, f"missing {want!r} in:\n{out}")
        expect(name, len(out.strip().splitlines()) == len(expected_lines), f"findings:\n{out}")
        rc, out2 = run(root, "--report-only")
        expect(name + " (report only)", rc == 0 and out2 == out, f"exit {rc}, output:\n{out2}")


with tempfile.TemporaryDirectory() as root:
    make_tree(root, CLEAN)
    rc, out = run(root)
    expect("clean tree", rc == 0, f"exit {rc}, output:\n{out}")

case("module includes the frame",
     {"prepro/ae.cpp": '#include "prepro/ae.h"\n\n#include "frame/handle.h"\n', "frame/handle.h": "#pragma once\n"},
     ["prepro/ae.cpp:3: include \"frame/handle.h\" reaches up from prepro/ (floor 3) to frame/ (floor 9)"])
case("earlier subsystem includes a later one",
     {"global/cae.cpp": '#include "global/cae.h"\n#include "local/blend.h"\n'},
     ["global/cae.cpp:2: include \"local/blend.h\" reaches up from global/"])
case("platform includes the dumps; the pipeline includes the dumps",
     {"platform/log.cpp": '#include "platform/log.h"\n#include "dump/frame.h"\n',
      "pipeline/rec.h": '#pragma once\n  #  include "dump/frame.h"\n'},
     ["platform/log.cpp:2: include \"dump/frame.h\" reaches up from platform/",
      "pipeline/rec.h:2: include \"dump/frame.h\" reaches up from pipeline/"])
case("a bare name found beside the file on a higher floor",
     {"core/cmn.h": '#pragma once\n#include "tests_helper.h"\n', "core/tests_helper.h": "#pragma once\n",
      "regout/x.cpp": '#include "samples/tuning.h"\n', "samples/tuning.h": "#pragma once\n"},
     ["regout/x.cpp:1: include \"samples/tuning.h\" reaches up from regout/"])
case("an include that names no file",
     {"local/blend.cpp": '#include "local/blend.h"\n#include "local/gone.h"\n'},
     ["local/blend.cpp:2: include \"local/gone.h\" names no file of the tree"])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("include order check: all cases pass")
