#!/usr/bin/env python3
"""Lists the file-local names that meet within a batch of a batched (RUNNER_UNITY) build.

A batch is one translation unit, so a function a source keeps to itself (static, or in an unnamed
namespace) is seen by the sources after it in the batch. A second function of the same name and
other parameters is no error: it overloads, and a call can then take the wrong one. This compiles
each batched source on its own at -O0 (where file-local functions keep their symbols), reads the
symbols with nm, and prints, per batch, each file-local free function or variable of a source whose
name a later source of the batch also defines or refers to.

A name listed is a risk to judge, not always a fault: overloads whose parameters no argument can
convert between (a CodeGen* and an ExecFrame*, one parameter and three) cannot be confused. Those
that can are renamed.

usage: unity_names.py BUILD_DIR [TARGET...]   (a tree configured with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON;
       TARGET defaults to runner_lib and game_code; J sets the parallel compiles, 3 unless told)
Objects go to BUILD_DIR/unity_names/ and are reused while newer than their source (not its headers).
"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys

SKIP_SCOPES = ("std", "__gnu_cxx", "__cxxabiv1")
PROJECT_SCOPES = ("game::", "menu::")


def base_name(name):
    """(depth, last component) of a demangled name, without parameters or template arguments;
    None for a function's local entity, an operator, a destructor or the standard library's."""
    name = name.replace("(anonymous namespace)", "@anon")
    depth, flat = 0, ""
    for i, c in enumerate(name):
        if c in "(<[{":
            depth += 1
        elif c in ")>]}":
            depth -= 1
            if depth == 0 and c == ")" and name[i + 1 : i + 3] == "::":
                return None
        elif depth == 0:
            flat += c
    flat = flat.replace(" const", "").strip()
    if "operator" in flat:
        return None
    flat = flat.split()[-1] if flat.split() else flat
    parts = [p for p in flat.split("::") if p and p != "@anon"]
    if not parts or parts[0] in SKIP_SCOPES:
        return None
    last = parts[-1]
    if last.startswith(("operator", "~", "__")):
        return None
    return len(parts), last


def symbols(obj):
    out = subprocess.run(["nm", "-C", obj], capture_output=True, text=True, check=True).stdout
    local, other = {}, set()
    for line in out.splitlines():
        m = re.match(r"^(?:[0-9a-f]+)?\s+(\w)\s+(.*)$", line)
        if not m:
            continue
        kind, name = m.groups()
        if name.startswith((".", "_GLOBAL__", "guard variable", "vtable", "typeinfo", "VTT")) or "{" in name:
            continue
        parsed = base_name(name)
        if not parsed:
            continue
        depth, last = parsed
        if kind in "tdbr":
            # A file-local name of the source's own: at file scope or in one of the project's
            # namespaces, not a class member, nor a template made local by a file-local argument.
            own = re.split(r"[<(]", name.replace("(anonymous namespace)", "@anon"), maxsplit=1)[0]
            file_local = "@anon" in own or "<" not in name
            scoped = depth == 1 or (depth == 2 and own.split()[-1].startswith(PROJECT_SCOPES))
            if file_local and scoped:
                local.setdefault(last, set()).add(name)
        else:
            other.add(last)
    return local, other


def main():
    build = os.path.abspath(sys.argv[1])
    targets = sys.argv[2:] or ["runner_lib", "game_code"]
    commands = {e["file"]: e for e in json.load(open(os.path.join(build, "compile_commands.json")))}
    objdir = os.path.join(build, "unity_names")
    os.makedirs(objdir, exist_ok=True)
    batches, jobs = [], []
    for target in targets:
        unity = os.path.join(build, "CMakeFiles", target + ".dir", "Unity")
        for f in sorted(os.listdir(unity)):
            if not f.endswith(".cxx"):
                continue
            path = os.path.join(unity, f)
            sources = re.findall(r'#include "([^"]+)"', open(path).read())
            entry = commands[path]
            cmd = re.sub(r" -o \S+| -c \S+| -O\d| -g\d?(?= )| -Werror(?= )", " ", entry["command"])
            objs = []
            for s in sources:
                obj = os.path.join(objdir, s.strip("/").replace("/", "_") + ".o")
                objs.append(obj)
                jobs.append((f"{cmd} -O0 -w -o {obj} -c {s}", obj, s, entry["directory"]))
            batches.append((f"{target}/{f}", sources, objs))

    def compile_one(job):
        cmd, obj, source, cwd = job
        if os.path.exists(obj) and os.path.getmtime(obj) >= os.path.getmtime(source):
            return None
        r = subprocess.run(cmd, shell=True, cwd=cwd, capture_output=True, text=True)
        return r.stderr if r.returncode else None

    with concurrent.futures.ThreadPoolExecutor(int(os.environ.get("J", "3"))) as pool:
        for err in pool.map(compile_one, jobs):
            if err:
                sys.exit(err)
    for batch, sources, objs in batches:
        info = [symbols(o) for o in objs]
        for i, (local, _) in enumerate(info):
            for j in range(i + 1, len(info)):
                later_local, later_other = info[j]
                for name, full in local.items():
                    if name in later_other or (name in later_local and later_local[name] != full):
                        print(f"{batch}: {os.path.basename(sources[i])} {sorted(full)[0]}"
                              f" <-> {os.path.basename(sources[j])} {name}")


if __name__ == "__main__":
    main()
