#!/usr/bin/env python3
"""Layering check of the runner's includes.

Fails when a file of the bottom layers (runner/Platform with the allocator,
runner/Files/Platform, runner/Files/Base) includes a runner header from above
them, when a module includes runner/Linux outside its own Linux/ back end, or
when a module includes another module's Linux/ headers (it includes the
interface header in that module's folder, which the Linux/ file implements).
With --graph it prints the size of the largest include circle (the largest
strongly connected component of the module include graph) and its modules.

Usage: include_check.py [--graph] [RUNNER_DIR]
       include_check.py --self-test   (the rule itself, on small trees of its own)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)

# Bottom layers in order: each may include itself and the ones before it.
BOTTOM = ["Platform", "Files/Platform", "Files/Base"]


def module_of(rel):
    """The module a path under runner/ belongs to (a Linux/ back end belongs to its module)."""
    parts = rel.split("/")
    if parts[0] == "Files" and len(parts) > 2:
        return "Files/" + parts[1]
    if parts[0] in ("Platform", "Linux") and len(parts) > 1:
        return parts[0]
    return "main"


def scan(root):
    """(file, included path) pairs for every runner source and header."""
    pairs = []
    for base, _dirs, files in os.walk(root):
        for name in files:
            if not name.endswith((".h", ".cpp", ".inc")):
                continue
            path = os.path.join(base, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for inc in INCLUDE.findall(text):
                target = inc
                if not os.path.exists(os.path.join(root, target)):
                    # A path relative to the including file's folder.
                    local = os.path.normpath(os.path.join(os.path.dirname(rel), inc)).replace(os.sep, "/")
                    if os.path.exists(os.path.join(root, local)):
                        target = local
                    else:
                        continue  # not a runner header
                pairs.append((rel, target))
    return sorted(pairs)


def violations(pairs):
    found = []
    for src, dst in pairs:
        ms, md = module_of(src), module_of(dst)
        if ms in BOTTOM:
            allowed = BOTTOM[: BOTTOM.index(ms) + 1]
            if md not in allowed:
                found.append(f"{src}: a bottom-layer file includes {dst} from above it")
        if md == "Linux" and ms not in ("Linux", "main") and "/Linux/" not in "/" + src:
            found.append(f"{src}: includes the process back end {dst} (only Linux/ back ends and the entry may)")
        if md.startswith("Files/") and dst.startswith(md + "/Linux/") and ms != md:
            found.append(f"{src}: includes {dst}, a back end of {md} (include the module's interface header)")
    return found


def largest_circle(pairs):
    graph = {}
    for src, dst in pairs:
        a, b = module_of(src), module_of(dst)
        graph.setdefault(a, set())
        graph.setdefault(b, set())
        if a != b:
            graph[a].add(b)
    # Tarjan's algorithm, iterative.
    index, low, on, stack, comps = {}, {}, set(), [], []
    counter = [0]
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on.add(start)
        while work:
            node, it = work[-1]
            advanced = False
            for nxt in it:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter[0]
                    counter[0] += 1
                    stack.append(nxt)
                    on.add(nxt)
                    work.append((nxt, iter(sorted(graph[nxt]))))
                    advanced = True
                    break
                if nxt in on:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                comp = []
                while True:
                    n = stack.pop()
                    on.discard(n)
                    comp.append(n)
                    if n == node:
                        break
                comps.append(sorted(comp))
    comps.sort(key=len, reverse=True)
    return comps[0] if comps else [], len(graph)


def self_test():
    """Builds small runner trees and checks that each broken rule is caught and a sound tree passes."""
    import tempfile

    def tree(files):
        root = tempfile.mkdtemp()
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return root

    base = {
        "Platform/MemoryManager.h": "#pragma once\n",
        "Platform/Host.h": "#pragma once\n",
        "Files/Base/Common.h": '#include "Platform/MemoryManager.h"\n',
        "Files/Code/Code_Error.h": '#include "Files/Base/Common.h"\n',
        "Files/IO/IO_Main.h": '#include "Files/Code/Code_Error.h"\n',
        "Files/IO/Linux/IO_EventsM.cpp": '#include "Linux/Main_Entry.h"\n#include "Files/IO/Linux/IO_EventsM.h"\n',
        "Files/IO/Linux/IO_EventsM.h": '#include "Files/IO/IO_Main.h"\n',
        "Files/IO/IO_Record.cpp": '#include "Files/IO/Linux/IO_EventsM.h"\n',
        "Files/Code/Code_Main.cpp": '#include "Files/IO/IO_Main.h"\n',
        "Linux/Main_Entry.h": '#include "Platform/Host.h"\n#include "Files/IO/IO_Main.h"\n',
        "main.cpp": '#include "Linux/Main_Entry.h"\n',
    }
    broken = [
        ("the allocator includes Base", {"Platform/MemoryManager.cpp": '#include "Files/Base/Common.h"\n'}),
        ("the allocator includes the process entry", {"Platform/Host.cpp": '#include "Linux/Main_Entry.h"\n'}),
        ("Base includes a module above it", {"Files/Base/Common.cpp": '#include "Files/Code/Code_Error.h"\n'}),
        ("a module includes runner/Linux", {"Files/Code/Code_Error.cpp": '#include "Linux/Main_Entry.h"\n'}),
        ("a relative include of runner/Linux", {"Files/Code/Code_Exec.cpp": '#include "../../Linux/Main_Entry.h"\n'}),
        ("a module includes another module's Linux/ header",
         {"Files/Code/Code_Input.cpp": '#include "Files/IO/Linux/IO_EventsM.h"\n'}),
        ("a module's header includes another module's Linux/ header",
         {"Files/Code/Code_Input.h": '#include "Files/IO/Linux/IO_EventsM.h"\n'}),
        ("a relative include of another module's Linux/ header",
         {"Files/Code/Code_Input.cpp": '#include "../IO/Linux/IO_EventsM.h"\n'}),
        ("a module's back end includes another module's Linux/ header",
         {"Files/Code/Linux/Code_InputM.cpp": '#include "Files/IO/Linux/IO_EventsM.h"\n'}),
    ]
    failures = 0
    if violations(scan(tree(base))):
        print("self-test: a sound tree was refused")
        failures += 1
    for what, extra in broken:
        if not violations(scan(tree({**base, **extra}))):
            print(f"self-test: not caught: {what}")
            failures += 1
    comp, _ = largest_circle(scan(tree({**base, "Files/Base/Common.cpp": '#include "Files/IO/IO_Main.h"\n'})))
    if comp != ["Files/Base", "Files/Code", "Files/IO", "Linux"]:
        print(f"self-test: wrong circle {comp}")
        failures += 1
    print("self-test: " + ("failed" if failures else "the rule holds"))
    return 1 if failures else 0


def main(argv):
    if "--self-test" in argv:
        return self_test()
    graph_mode = "--graph" in argv
    args = [a for a in argv if a != "--graph"]
    root = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "..", "runner")
    root = os.path.abspath(root)
    pairs = scan(root)
    if graph_mode:
        comp, total = largest_circle(pairs)
        print(f"modules: {total}; largest include circle: {len(comp) if len(comp) > 1 else 0}")
        if len(comp) > 1:
            print("  " + " ".join(comp))
    found = violations(pairs)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) break the layering")
        return 1
    if not graph_mode:
        print(f"{len(pairs)} includes checked: the layering holds")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
