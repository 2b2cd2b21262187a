#!/usr/bin/env python3
"""Layering check of the runner's includes, as docs/ARCHITECTURE.md states the layers.

Every runner file belongs to a layer:
  1 runner/Platform   2 runner/Files/Platform   3 runner/Files/Base
  4 the other folders of runner/Files (the modules)
  5 runner/Files/Runner, runner/Files/Run, runner/Files/Function (the game loop and the built-ins)
  6 runner/Linux and runner/main.cpp (the process back end)
The check fails when
  - a file includes a runner header of a layer above its own (the crossings listed in CROSSINGS,
    each with its reason, excepted; a listed crossing that no longer occurs fails too, so that the
    list and the page stay true). A module's own Linux/ back end may include runner/Linux;
  - a module includes another module's Linux/ headers (it includes the interface header in that
    module's folder, which the Linux/ file implements);
  - a runner file includes the header of compiled code (Files/Code/Code_Native.h): only the game's
    code and the tests include it;
  - a file outside the Linux/ folders (runner/Linux, runner/Files/X/Linux/) includes an SDL or
    POSIX system header (the files in PLATFORM_EXCEPTIONS excepted, each with its reason).
With --graph it prints the size of the largest include circle (the largest strongly connected
component of the module include graph) and its modules.

Usage: include_check.py [--graph] [RUNNER_DIR]
       include_check.py --self-test   (each rule on small trees of its own)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.M)

# The layers below the modules, in order, and the game loop's modules above them.
BOTTOM = {"Platform": 1, "Files/Platform": 2, "Files/Base": 3}
GAME_LOOP = {"Files/Runner", "Files/Run", "Files/Function"}
MODULES = 4

# The includes that still go up a layer: (including file, included file) and why.
CROSSINGS = {
    ("Files/Code/Code_Native.h", "Files/Run/Run_Command.h"):
        "the header of compiled code gathers every entry point game code calls, the game loop's too",
    ("Files/Code/Code_Native.h", "Files/Run/Run_Collision.h"):
        "the header of compiled code gathers the room's collision questions game code asks every step",
    ("Files/Code/Code_Native.h", "Files/Function/Function_Math.h"):
        "the header of compiled code gathers the math built-ins' entry points for plain numbers",
    ("Files/Variable/Variable_BuiltIn.cpp", "Files/Run/Run_Command.h"):
        "setting the room variable is a room change (Command_RoomGoto)",
    ("Files/Motion/Motion_Collision.h", "Files/Run/Run_Collision.h"):
        "the motion planners ask the room's collision questions (Command_PlaceFree, Command_PlaceMeeting)",
    ("Files/Graphics/Graphics_Surface.cpp", "Files/Run/Run_Draw.h"):
        "a target popped while the GUI draws sets the GUI space again (Main_BeginGuiDraw)",
}

# The header game code includes; nothing in the runner includes it.
NATIVE_HEADER = "Files/Code/Code_Native.h"

# SDL, and the POSIX headers of the system's services (files, processes, libraries, threads,
# sockets, signals, users). The C library's own headers (<locale.h>, <strings.h>) are not among them.
PLATFORM_HEADER = re.compile(
    r"^(SDL2?/.*|SDL(_[A-Za-z0-9_]+)?\.h|unistd\.h|fcntl\.h|sys/.*|dlfcn\.h|dirent\.h|pthread\.h|poll\.h|"
    r"netdb\.h|arpa/.*|netinet/.*|net/.*|spawn\.h|signal\.h|termios\.h|pwd\.h|grp\.h|glob\.h|fnmatch\.h|"
    r"syslog\.h|sched\.h|semaphore\.h|libgen\.h|utime\.h|ifaddrs\.h|wordexp\.h)$")

# Files outside the Linux/ folders that may include those headers, and why.
PLATFORM_EXCEPTIONS = {}


def module_of(rel):
    """The module a path under runner/ belongs to (a Linux/ back end belongs to its module)."""
    parts = rel.split("/")
    if parts[0] == "Files" and len(parts) > 2:
        return "Files/" + parts[1]
    if parts[0] == "Files":
        return "Files"
    if parts[0] in ("Platform", "Linux") and len(parts) > 1:
        return parts[0]
    return "main"


def layer_of(rel):
    module = module_of(rel)
    if module in BOTTOM:
        return BOTTOM[module]
    if module in GAME_LOOP:
        return 5
    if module in ("Linux", "main"):
        return 6
    return MODULES


def in_back_end(rel):
    """True for runner/Linux, runner/main.cpp and a module's Linux/ back end."""
    return module_of(rel) in ("Linux", "main") or "/Linux/" in "/" + rel


def scan(root):
    """(file, included runner path) pairs and (file, system header) pairs of every runner source and header."""
    pairs, system = [], []
    for base, _dirs, files in os.walk(root):
        for name in files:
            if not name.endswith((".h", ".cpp", ".inc")):
                continue
            path = os.path.join(base, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for inc in SYSTEM_INCLUDE.findall(text):
                system.append((rel, inc))
            for inc in INCLUDE.findall(text):
                target = inc
                if not os.path.exists(os.path.join(root, target)):
                    # A path relative to the including file's folder.
                    local = os.path.normpath(os.path.join(os.path.dirname(rel), inc)).replace(os.sep, "/")
                    if os.path.exists(os.path.join(root, local)):
                        target = local
                    else:
                        system.append((rel, inc))  # not a runner header
                        continue
                pairs.append((rel, target))
    return sorted(pairs), sorted(system)


def violations(pairs, system, crossings=None, platform_exceptions=None):
    crossings = CROSSINGS if crossings is None else crossings
    platform_exceptions = PLATFORM_EXCEPTIONS if platform_exceptions is None else platform_exceptions
    found = []
    for src, dst in pairs:
        ms, md = module_of(src), module_of(dst)
        ls, ld = layer_of(src), layer_of(dst)
        if md == "Linux" and ms not in ("Linux", "main"):
            if "/Linux/" not in "/" + src:
                found.append(f"{src}: includes the process back end {dst} (only Linux/ back ends and the entry may)")
        elif ld > ls and (src, dst) not in crossings:
            found.append(f"{src}: layer {ls} includes {dst} of layer {ld} above it")
        if md.startswith("Files/") and dst.startswith(md + "/Linux/") and ms != md:
            found.append(f"{src}: includes {dst}, a back end of {md} (include the module's interface header)")
        if dst == NATIVE_HEADER:
            found.append(f"{src}: includes {dst}, the header of compiled code (only game code and tests include it)")
    present = set(pairs)
    for src, dst in sorted(crossings):
        if (src, dst) not in present:
            found.append(f"{src}: the listed crossing into {dst} no longer occurs (take it off the list and the page)")
    for src, header in system:
        if PLATFORM_HEADER.match(header) and not in_back_end(src) and src not in platform_exceptions:
            found.append(f"{src}: includes the platform header <{header}> outside a Linux/ back end")
    for src in sorted(platform_exceptions):
        if not any(s == src and PLATFORM_HEADER.match(h) for s, h in system):
            found.append(f"{src}: listed as calling the platform, but includes no platform header (take it off)")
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

    crossings = {("Files/Code/Code_Native.h", "Files/Run/Run_Command.h"): "the header of compiled code"}
    exceptions = {"Files/Sound/Sound_Device.cpp": "the device"}
    base = {
        "Platform/MemoryManager.h": "#pragma once\n",
        "Platform/Host.h": "#pragma once\n",
        "Files/Platform/TBitmap.h": '#include "Platform/MemoryManager.h"\n',
        "Files/Base/Common.h": '#include "Platform/MemoryManager.h"\n#include "Files/Platform/TBitmap.h"\n',
        "Files/Base/Game_State.h": "#pragma once\n#include <cstdint>\n",
        "Files/Code/Code_Error.h": '#include "Files/Base/Common.h"\n',
        "Files/Code/Code_Native.h": '#include "Files/Code/Code_Error.h"\n#include "Files/Run/Run_Command.h"\n',
        "Files/IO/IO_Main.h": '#include "Files/Code/Code_Error.h"\n#include "Files/Base/Game_State.h"\n',
        "Files/IO/Linux/IO_EventsM.cpp": '#include "Linux/Main_Entry.h"\n#include "Files/IO/Linux/IO_EventsM.h"\n'
                                         '#include <SDL.h>\n#include <unistd.h>\n',
        "Files/IO/Linux/IO_EventsM.h": '#include "Files/IO/IO_Main.h"\n',
        "Files/IO/IO_Record.cpp": '#include "Files/IO/Linux/IO_EventsM.h"\n#include <cstdio>\n#include <locale.h>\n',
        "Files/Code/Code_Main.cpp": '#include "Files/IO/IO_Main.h"\n',
        "Files/Sound/Sound_Device.cpp": "#include <sys/stat.h>\n",
        "Files/Run/Run_Command.h": '#include "Files/IO/IO_Main.h"\n',
        "Files/Run/Run_Step.cpp": '#include "Files/Run/Run_Command.h"\n#include "Files/Function/Function_Args.h"\n',
        "Files/Function/Function_Args.h": '#include "Files/Run/Run_Command.h"\n',
        "Files/Function/Linux/Function_MiscM.cpp": '#include "Linux/Main_Entry.h"\n#include <dlfcn.h>\n',
        "Linux/Main_Entry.h": '#include "Platform/Host.h"\n#include "Files/IO/IO_Main.h"\n#include <unistd.h>\n',
        "main.cpp": '#include "Linux/Main_Entry.h"\n#include "Files/Run/Run_Command.h"\n',
    }
    broken = [
        ("the allocator includes Base", {"Platform/MemoryManager.cpp": '#include "Files/Base/Common.h"\n'}),
        ("the allocator includes the process entry", {"Platform/Host.cpp": '#include "Linux/Main_Entry.h"\n'}),
        ("the bitmaps include Base", {"Files/Platform/TBitmap.cpp": '#include "Files/Base/Common.h"\n'}),
        ("Base includes a module above it", {"Files/Base/Common.cpp": '#include "Files/Code/Code_Error.h"\n'}),
        ("Base includes the game loop", {"Files/Base/Common.cpp": '#include "Files/Run/Run_Command.h"\n'}),
        ("a module includes the game loop", {"Files/Code/Code_Exec.cpp": '#include "Files/Run/Run_Command.h"\n'}),
        ("a module's header includes the built-ins", {"Files/IO/IO_Keys.h": '#include "Files/Function/Function_Args.h"\n'}),
        ("a relative include of the game loop", {"Files/Code/Code_Exec.cpp": '#include "../Run/Run_Command.h"\n'}),
        ("a module includes runner/Linux", {"Files/Code/Code_Error.cpp": '#include "Linux/Main_Entry.h"\n'}),
        ("the game loop includes runner/Linux", {"Files/Run/Run_Main.cpp": '#include "Linux/Main_Entry.h"\n'}),
        ("a relative include of runner/Linux", {"Files/Code/Code_Exec.cpp": '#include "../../Linux/Main_Entry.h"\n'}),
        ("a module includes another module's Linux/ header",
         {"Files/Code/Code_Input.cpp": '#include "Files/IO/Linux/IO_EventsM.h"\n'}),
        ("a module's header includes another module's Linux/ header",
         {"Files/Code/Code_Input.h": '#include "Files/IO/Linux/IO_EventsM.h"\n'}),
        ("a relative include of another module's Linux/ header",
         {"Files/Code/Code_Input.cpp": '#include "../IO/Linux/IO_EventsM.h"\n'}),
        ("a module's back end includes another module's Linux/ header",
         {"Files/Code/Linux/Code_InputM.cpp": '#include "Files/IO/Linux/IO_EventsM.h"\n'}),
        ("a module includes the header of compiled code", {"Files/IO/IO_Input.cpp": '#include "Files/Code/Code_Native.h"\n'}),
        ("a listed crossing no longer occurs", {"Files/Code/Code_Native.h": '#include "Files/Code/Code_Error.h"\n'}),
        ("a module includes SDL", {"Files/IO/IO_Mouse.cpp": "#include <SDL.h>\n"}),
        ("a module includes an SDL header by its folder", {"Files/IO/IO_Mouse.cpp": "#include <SDL2/SDL_mouse.h>\n"}),
        ("a module includes SDL in quotes", {"Files/IO/IO_Mouse.cpp": '#include "SDL_mouse.h"\n'}),
        ("a module includes unistd.h", {"Files/Support/Support_Zip.cpp": "#include <unistd.h>\n"}),
        ("a header includes sys/stat.h", {"Files/IO/IO_Files.h": "#include <sys/stat.h>\n"}),
        ("the game loop includes dlfcn.h", {"Files/Function/Function_Ext.cpp": "#include <dlfcn.h>\n"}),
        ("the allocator includes pthread.h", {"Platform/Thread.cpp": "#include <pthread.h>\n"}),
        ("a listed platform exception includes no platform header", {"Files/Sound/Sound_Device.cpp": "#include <cstdio>\n"}),
    ]
    failures = 0
    found = violations(*scan(tree(base)), crossings, exceptions)
    if found:
        print("self-test: a sound tree was refused: " + "; ".join(found))
        failures += 1
    for what, extra in broken:
        found = violations(*scan(tree({**base, **extra})), crossings, exceptions)
        # Caught, and for the file the case adds or changes.
        if not found or any(line.split(":")[0] not in extra for line in found):
            print(f"self-test: not caught: {what} ({'; '.join(found) or 'no message'})")
            failures += 1
    pairs, _ = scan(tree({**base, "Files/Base/Common.cpp": '#include "Files/IO/IO_Main.h"\n'}))
    comp, _ = largest_circle(pairs)
    if comp != ["Files/Base", "Files/Code", "Files/Function", "Files/IO", "Files/Run", "Linux"]:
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
    pairs, system = scan(root)
    if graph_mode:
        comp, total = largest_circle(pairs)
        print(f"modules: {total}; largest include circle: {len(comp) if len(comp) > 1 else 0}")
        if len(comp) > 1:
            print("  " + " ".join(comp))
    found = violations(pairs, system)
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
