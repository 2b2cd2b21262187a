#!/usr/bin/env python3
"""The reference check's own test: the committed lines pass, and each kind of fault, made in a copy
of the lines folder, is refused with its message (and exit code 1).

    refdoc_test.py REFDOC SOURCE_ROOT
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def run(refdoc, lines, root, out):
    p = subprocess.run([refdoc, "--check", lines, root, out], capture_output=True, text=True, timeout=60)
    return p.returncode, p.stderr


def edit(path, change):
    with open(path) as f:
        text = f.read()
    changed = change(text)
    assert changed != text, f"the fault was not made in {path}"
    with open(path, "w") as f:
        f.write(changed)


def main():
    refdoc, root = sys.argv[1], sys.argv[2]
    lines = os.path.join(root, "docs", "reference", "lines")
    physics = os.path.join("functions", "physics.txt")
    # (what is wrong, the file changed, the change, what the message must say)
    faults = [
        ("a built-in's line taken out", physics,
         lambda t: re.sub(r"^physics_world_gravity\t.*\n", "", t, flags=re.M),
         r"physics_world_gravity: a registered built-in without a line"),
        ("a line for a name not registered", physics,
         lambda t: t + "physics_no_such_call\t-\tnothing\n",
         r"physics_no_such_call is not a registered built-in"),
        ("a wrong argument count", physics,
         lambda t: t.replace("physics_world_gravity\txg, yg\t", "physics_world_gravity\txg\t"),
         r"physics_world_gravity is registered with 2 arguments"),
        ("another name of a built-in not registered", physics,
         lambda t: re.sub(r"^physics_world_gravity\t.*$", "physics_world_gravity\txg, yg\tphysics_gravity_set", t,
                          flags=re.M),
         r"physics_gravity_set is not a registered built-in"),
        ("a line of two fields", physics,
         lambda t: t + "physics_world_gravity\txg, yg\n",
         r"2 fields, 3 expected"),
        ("a built-in twice", physics,
         lambda t: t + "physics_world_gravity\txg, yg\tagain\n",
         r"physics_world_gravity has a line already"),
        ("a waiting built-in that has a line", "undescribed.txt",
         lambda t: t + "physics_world_gravity\n",
         r"physics_world_gravity has a line now"),
        ("the waiting list grown past its limit", "undescribed.txt",
         lambda t: re.sub(r"^@limit (\d+)", lambda m: "@limit " + str(int(m.group(1)) - 1), t, flags=re.M),
         r"the list may only shrink"),
        ("a variable not registered", "variables.txt",
         lambda t: t + "no_such_variable\tnothing\n",
         r"no_such_variable is not a registered built-in variable"),
        ("a variable without a line", "variables.txt",
         lambda t: re.sub(r"^xstart\t.*\n", "", t, flags=re.M),
         r"variables without a line \(first: xstart\)"),
        ("a constant family that names none", "constants.txt",
         lambda t: t + "zz_*\tnothing\n",
         r"zz_\* names no registered constant"),
        ("a constant's own line for a name not registered", "constants.txt",
         lambda t: t + "bm_no_such_mode\tnothing\n",
         r"bm_no_such_mode names no registered constant"),
        ("a sub-number whose constant holds another number", "events.txt",
         lambda t: t.replace("step\t1\tev_step_begin", "step\t5\tev_step_begin"),
         r"ev_step_begin is 1, not 5"),
        ("an event kind a manifest does not name", "events.txt",
         lambda t: t + "tick\t0\t-\tnothing\n",
         r"tick is not an event kind a manifest names"),
        ("an async key no code sets", "async.txt",
         lambda t: t + "62\tno_such_key\tnothing\n",
         r'no source sets the key "no_such_key"'),
        ("an error message the code does not hold", "errors.txt",
         lambda t: t + "A message the runner never gives\tnothing\n",
         r'no source holds "A message the runner never gives"'),
    ]
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out")
        code, err = run(refdoc, lines, root, out)
        if code != 0:
            print("the committed lines are refused:\n" + err)
            failed += 1
        if not os.path.exists(os.path.join(out, "index.md")):
            print("no index.md written")
            failed += 1
        for what, name, change, expected in faults:
            copy = os.path.join(tmp, "lines")
            shutil.rmtree(copy, ignore_errors=True)
            shutil.copytree(lines, copy)
            edit(os.path.join(copy, name), change)
            code, err = run(refdoc, copy, root, out)
            if code != 1 or not re.search(expected, err):
                print(f"{what}: exit code {code}, expected 1 with /{expected}/; stderr:\n{err[-2000:]}")
                failed += 1
    print(f"{len(faults) + 1 - failed} of {len(faults) + 1} cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
