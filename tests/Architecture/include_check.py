#!/usr/bin/env python3
"""Layering check of the runner's includes, as docs/ARCHITECTURE.md states the layers.

Every runner file belongs to a layer:
  1 runner/Platform   2 runner/Files/Platform   3 runner/Files/Base
  4 the other folders of runner/Files (the modules)
  5 runner/Files/Runner, runner/Files/Run, runner/Files/Function (the game loop and the built-ins),
    runner/Files/Native (the header of compiled code, the game's seam)
  6 runner/Linux and runner/main.cpp (the process back end)
The check fails when
  - a file includes a runner header of a layer above its own (the crossings listed in CROSSINGS,
    each with its reason, excepted; a listed crossing that no longer occurs fails too, so that the
    list and the page stay true). A module's own Linux/ back end may include runner/Linux;
  - a module includes another module's Linux/ headers (it includes the interface header in that
    module's folder, which the Linux/ file implements);
  - a runner file includes the header of compiled code (Files/Native/Code_Native.h): only the game's
    code and the tests include it;
  - a file outside the Linux/ folders (runner/Linux, runner/Files/X/Linux/) includes an SDL or
    POSIX system header (the files in PLATFORM_EXCEPTIONS excepted, each with its reason);
  - a file outside Files/Physics includes a header of the physics library (LIBRARY_HOMES);
  - inside layer 4 or layer 5 a module includes one that comes after it in ORDER, the declared order
    of the modules from the bottom up, and the include is not one of AGAINST_ORDER, the includes that
    still run against it (a listed one that no longer occurs fails too: the list only shrinks);
  - the largest include circle (the largest strongly connected component of the module include
    graph) holds more modules than MAX_CIRCLE, or fewer (then MAX_CIRCLE is lowered to it: the
    maximum only falls), or holds a module of the game loop.
It prints the largest circle's size and its modules; --graph prints every module edge against ORDER.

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
GAME_LOOP = {"Files/Runner", "Files/Run", "Files/Function", "Files/Native"}
MODULES = 4

# The includes that still go up a layer: (including file, included file) and why.
CROSSINGS = {
}

# The modules of layers 4 and 5 from the bottom up: a module includes itself and those before it.
ORDER = [
    # layer 4: the modules
    "Files/Skeleton", "Files/Value", "Files/Profile", "Files/Support", "Files/IO", "Files/Option", "Files/Buffer", "Files/Sound",
    "Files/Network", "Files/Steam", "Files/IAP", "Files/Graphics_API", "Files/Graphics", "Files/Font",
    "Files/Sprite", "Files/Background", "Files/Path", "Files/Code", "Files/Variable", "Files/Object",
    "Files/Script", "Files/Timeline", "Files/Room", "Files/Physics", "Files/Extension", "Files/Motion",
    "Files/Particle", "Files/Dialog", "Files/Debug",
    # layer 5: the data file's load, the game loop, the built-ins, the header of compiled code
    "Files/Runner", "Files/Run", "Files/Function", "Files/Native",
]

# The includes that still run against ORDER (including file -> included file). Nothing is added
# here: a lower module that needs a higher one's answer declares a function the higher one installs.
AGAINST_ORDER = set(tuple(line.split(" -> ")) for line in """
Files/Buffer/Buffer_Vertex.cpp -> Files/Graphics_API/Graphics_Frame.h
Files/Buffer/Buffer_Vertex.cpp -> Files/Graphics_API/Graphics_VertexBatch.h
Files/Buffer/Buffer_Vertex.cpp -> Files/Graphics_API/Graphics_VertexFormat.h
Files/Code/Code_CodeGen.cpp -> Files/Variable/Variable_Main.h
Files/Code/Code_Constant.cpp -> Files/Object/Object_Main.h
Files/Code/Code_Constant.cpp -> Files/Room/Room_Main.h
Files/Code/Code_Constant.cpp -> Files/Script/Script_Main.h
Files/Code/Code_Constant.cpp -> Files/Timeline/TimeLine_Main.h
Files/Code/Code_Debug.cpp -> Files/Variable/Variable_Main.h
Files/Code/Code_Exec.cpp -> Files/Extension/Extension_Main.h
Files/Code/Code_Exec.cpp -> Files/Object/Instance_Class.h
Files/Code/Code_Exec.cpp -> Files/Object/Instance_Main.h
Files/Code/Code_Exec.cpp -> Files/Object/Object_Class.h
Files/Code/Code_Exec.cpp -> Files/Room/Room_Class.h
Files/Code/Code_Exec.cpp -> Files/Script/Script_Main.h
Files/Code/Code_Exec.cpp -> Files/Variable/Variable_Main.h
Files/Code/Code_Function.cpp -> Files/Extension/Extension_Main.h
Files/Code/Code_Function.cpp -> Files/Script/Script_Main.h
Files/Code/Code_Phase2.cpp -> Files/Variable/Variable_Main.h
Files/Code/Code_Phase3.cpp -> Files/Variable/Variable_Main.h
Files/Code/Code_VMCall.cpp -> Files/Object/Instance_Class.h
Files/Code/Code_VMCall.cpp -> Files/Object/Instance_Main.h
Files/Code/Code_VMCall.cpp -> Files/Object/Object_Class.h
Files/Code/Code_VMCall.cpp -> Files/Room/Room_Class.h
Files/Code/Code_VMCall.cpp -> Files/Script/Script_Class.h
Files/Code/Code_VMCall.cpp -> Files/Script/Script_Main.h
Files/Code/Code_VMCall.cpp -> Files/Variable/Variable_Main.h
Files/Code/Code_VMExec.cpp -> Files/Extension/Extension_Main.h
Files/Code/Code_VMExec.cpp -> Files/Object/Instance_Class.h
Files/Code/Code_VMExec.cpp -> Files/Object/Object_Class.h
Files/Code/Code_VMExec.cpp -> Files/Variable/Variable_Main.h
Files/Code/Code_VMFastInline.h -> Files/Object/Instance_Class.h
Files/Code/Code_VMFastInline.h -> Files/Variable/Variable_Main.h
Files/Code/Code_VMFrame.h -> Files/Variable/Variable_Main.h
Files/Font/Font_Class.cpp -> Files/Sprite/Sprite_Main.h
Files/Font/Font_Main.cpp -> Files/Sprite/Sprite_Main.h
Files/Graphics/Graphics_BuiltinImages.cpp -> Files/Font/Font_Builtin.h
Files/Graphics/Graphics_Text.cpp -> Files/Font/Font_Main.h
Files/Graphics/Graphics_TextDraw.cpp -> Files/Font/Font_Builtin.h
Files/Graphics/Graphics_TextDraw.cpp -> Files/Font/Font_Main.h
Files/Graphics/Graphics_TextDraw.cpp -> Files/Sprite/Sprite_Draw.h
Files/Graphics/Graphics_TextDraw.cpp -> Files/Sprite/Sprite_Main.h
Files/Graphics_API/Graphics_Frame.cpp -> Files/Graphics/Graphics_Surface.h
Files/Graphics_API/Graphics_Frame.cpp -> Files/Graphics/Graphics_Texture.h
Files/IO/Async_Requests.cpp -> Files/Buffer/Buffer_Table.h
Files/IO/IO_VirtualKey.cpp -> Files/Buffer/IBuffer.h
Files/IO/IO_WindowMouse.cpp -> Files/Graphics_API/Graphics_Window.h
Files/IO/Linux/IO_EventsM.cpp -> Files/Graphics_API/Graphics_Window.h
Files/IO/Linux/IO_EventsM.cpp -> Files/Option/Option_Main.h
Files/Network/Networking_Manager.cpp -> Files/Object/Event_Main.h
Files/Network/Networking_Manager.cpp -> Files/Object/Instance_Class.h
Files/Network/Networking_Manager.cpp -> Files/Object/Object_Class.h
Files/Network/Networking_Manager.cpp -> Files/Object/Object_Main.h
Files/Object/Event_Main.cpp -> Files/Room/Room_Class.h
Files/Object/Instance_Class.cpp -> Files/Physics/Physics_Main.h
Files/Object/Instance_Class.cpp -> Files/Room/Room_Class.h
Files/Object/Object_Class.cpp -> Files/Timeline/TimeLine_Main.h
Files/Room/Room_Class.cpp -> Files/Physics/Physics_Main.h
Files/Support/Support_DLL.cpp -> Files/IO/Async_Requests.h
Files/Support/Support_DLL.cpp -> Files/IO/LoadSave.h
Files/Support/Support_SecureMap.cpp -> Files/IO/LoadSave.h
Files/Support/Support_Stream.cpp -> Files/IO/LoadSave.h
Files/Variable/Variable_BuiltIn.cpp -> Files/Object/Collision_Grid.h
Files/Variable/Variable_BuiltIn.cpp -> Files/Object/Collision_Main.h
Files/Variable/Variable_BuiltIn.cpp -> Files/Object/Event_Main.h
Files/Variable/Variable_BuiltIn.cpp -> Files/Object/Instance_Class.h
Files/Variable/Variable_BuiltIn.cpp -> Files/Object/Instance_Main.h
Files/Variable/Variable_BuiltIn.cpp -> Files/Physics/Physics_Variables.h
Files/Variable/Variable_BuiltIn.cpp -> Files/Room/Room_Class.h
Files/Variable/Variable_BuiltIn.cpp -> Files/Room/Room_Main.h
Files/Variable/Variable_Main.cpp -> Files/Object/Instance_Class.h
Files/Variable/Variable_Main.cpp -> Files/Object/Instance_Main.h
Files/Variable/Variable_Main.cpp -> Files/Object/Object_Class.h
Files/Variable/Variable_Main.cpp -> Files/Room/Room_Class.h
""".split("\n") if line)

# The most modules the largest include circle may hold; it only falls.
MAX_CIRCLE = 8

# The modules of the game loop that are still in an include circle (any, not only the largest);
# none joins one, and the list only shrinks.
LOOP_IN_CIRCLE = set()

# The header game code includes; nothing in the runner includes it.
NATIVE_HEADER = "Files/Native/Code_Native.h"

# SDL, and the POSIX headers of the system's services (files, processes, libraries, threads,
# sockets, signals, users). The C library's own headers (<locale.h>, <strings.h>) are not among them.
PLATFORM_HEADER = re.compile(
    r"^(SDL2?/.*|SDL(_[A-Za-z0-9_]+)?\.h|unistd\.h|fcntl\.h|sys/.*|dlfcn\.h|dirent\.h|pthread\.h|poll\.h|"
    r"netdb\.h|arpa/.*|netinet/.*|net/.*|spawn\.h|signal\.h|termios\.h|pwd\.h|grp\.h|glob\.h|fnmatch\.h|"
    r"syslog\.h|sched\.h|semaphore\.h|libgen\.h|utime\.h|ifaddrs\.h|wordexp\.h)$")

# Files outside the Linux/ folders that may include those headers, and why.
PLATFORM_EXCEPTIONS = {}

# Libraries kept inside one module's back end: their headers are included there only (the module's
# own headers give the rest of the runner what it needs in the runner's terms).
LIBRARY_HOMES = {"box2d/": "Files/Physics"}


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


def violations(pairs, system, crossings=None, platform_exceptions=None, order=None, against=None, max_circle=None,
               loop_in_circle=None):
    crossings = CROSSINGS if crossings is None else crossings
    platform_exceptions = PLATFORM_EXCEPTIONS if platform_exceptions is None else platform_exceptions
    order = ORDER if order is None else order
    against = AGAINST_ORDER if against is None else against
    max_circle = MAX_CIRCLE if max_circle is None else max_circle
    loop_in_circle = LOOP_IN_CIRCLE if loop_in_circle is None else loop_in_circle
    rank = {module: n for n, module in enumerate(order)}
    found = []
    modules = {module_of(rel) for pair in pairs for rel in pair}
    for module in sorted(modules):
        if layer_of(module + "/x") in (MODULES, 5) and module.startswith("Files/") and module not in rank:
            found.append(f"{module}/: a module missing from the declared order (ORDER)")
    for src, dst in pairs:
        ms, md = module_of(src), module_of(dst)
        if ms in rank and md in rank and rank[md] > rank[ms] and layer_of(src) == layer_of(dst):
            if (src, dst) not in against:
                found.append(f"{src}: {ms} includes {dst} of {md}, after it in the declared order "
                             "(ask through a function the higher module installs)")
    for src, dst in sorted(against):
        if (src, dst) not in set(pairs):
            found.append(f"{src}: the listed include against the order, of {dst}, no longer occurs "
                         "(take it off AGAINST_ORDER)")
    comp, _ = largest_circle(pairs)
    size = len(comp) if len(comp) > 1 else 0
    if size > max_circle:
        found.append(f"{comp[0]}/: the largest include circle holds {size} modules, more than {max_circle}: "
                     + " ".join(comp))
    elif size < max_circle:
        found.append(f"{comp[0] if comp else 'Files'}/: the largest include circle holds {size} modules: "
                     f"lower MAX_CIRCLE from {max_circle} to {size}")
    in_circle = {module for c in circles(pairs)[0] if len(c) > 1 for module in c}
    for module in sorted(GAME_LOOP):
        if module in in_circle and module not in loop_in_circle:
            found.append(f"{module}/: a module of the game loop joined an include circle")
        elif module in loop_in_circle and module not in in_circle:
            found.append(f"{module}/: no longer in an include circle (take it off LOOP_IN_CIRCLE)")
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
    for src, header in system:
        for prefix, home in LIBRARY_HOMES.items():
            if header.startswith(prefix) and module_of(src) != home:
                found.append(f"{src}: includes <{header}>, a header of the library {home} keeps to itself")
    for src in sorted(platform_exceptions):
        if not any(s == src and PLATFORM_HEADER.match(h) for s, h in system):
            found.append(f"{src}: listed as calling the platform, but includes no platform header (take it off)")
    return found


def circles(pairs):
    """The strongly connected components of the module include graph, largest first."""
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
    return comps, len(graph)


def largest_circle(pairs):
    comps, total = circles(pairs)
    return comps[0] if comps else [], total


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

    crossings = {("Files/Code/Code_Debug.cpp", "Files/Run/Run_Command.h"): "the debugger's step"}
    exceptions = {"Files/Sound/Sound_Device.cpp": "the device"}
    order = ["Files/Support", "Files/IO", "Files/Sound", "Files/Code", "Files/Run", "Files/Function", "Files/Native"]
    against = {("Files/IO/IO_Main.h", "Files/Code/Code_Error.h"),
               ("Files/Run/Run_Step.cpp", "Files/Function/Function_Args.h"),
               ("Files/Support/Support_Zip.cpp", "Files/IO/IO_Main.h")}
    # The tree's circle: Code -> Run (the listed crossing) -> IO -> Code (listed against the order),
    # Run -> Function (listed) -> Run, IO -> Linux (its back end) -> IO.
    rules = dict(order=order, against=against, max_circle=5, loop_in_circle={"Files/Run", "Files/Function"})
    base = {
        "Platform/MemoryManager.h": "#pragma once\n",
        "Platform/Host.h": "#pragma once\n",
        "Files/Platform/TBitmap.h": '#include "Platform/MemoryManager.h"\n',
        "Files/Base/Common.h": '#include "Platform/MemoryManager.h"\n#include "Files/Platform/TBitmap.h"\n',
        "Files/Base/Game_State.h": "#pragma once\n#include <cstdint>\n",
        "Files/Code/Code_Error.h": '#include "Files/Base/Common.h"\n',
        "Files/Code/Code_Debug.cpp": '#include "Files/Code/Code_Error.h"\n#include "Files/Run/Run_Command.h"\n',
        "Files/Native/Code_Native.h": '#include "Files/Code/Code_Error.h"\n#include "Files/Run/Run_Command.h"\n',
        "Files/IO/IO_Main.h": '#include "Files/Code/Code_Error.h"\n#include "Files/Base/Game_State.h"\n',
        "Files/IO/Linux/IO_EventsM.cpp": '#include "Linux/Main_Entry.h"\n#include "Files/IO/Linux/IO_EventsM.h"\n'
                                         '#include <SDL.h>\n#include <unistd.h>\n',
        "Files/IO/Linux/IO_EventsM.h": '#include "Files/IO/IO_Main.h"\n',
        "Files/IO/IO_Record.cpp": '#include "Files/IO/Linux/IO_EventsM.h"\n#include <cstdio>\n#include <locale.h>\n',
        "Files/Code/Code_Main.cpp": '#include "Files/IO/IO_Main.h"\n',
        "Files/Sound/Sound_Device.cpp": "#include <sys/stat.h>\n",
        "Files/Physics/Physics_World.h": "#include <box2d/b2_world.h>\n",
        "Files/Support/Support_Zip.cpp": '#include "Files/IO/IO_Main.h"\n',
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
        ("a module includes the header of compiled code", {"Files/IO/IO_Input.cpp": '#include "Files/Native/Code_Native.h"\n'}),
        ("a listed crossing no longer occurs", {"Files/Code/Code_Debug.cpp": '#include "Files/Code/Code_Error.h"\n'}),
        ("a module includes SDL", {"Files/IO/IO_Mouse.cpp": "#include <SDL.h>\n"}),
        ("a module includes an SDL header by its folder", {"Files/IO/IO_Mouse.cpp": "#include <SDL2/SDL_mouse.h>\n"}),
        ("a module includes SDL in quotes", {"Files/IO/IO_Mouse.cpp": '#include "SDL_mouse.h"\n'}),
        ("a module includes unistd.h", {"Files/Support/Support_Zip.cpp": '#include "Files/IO/IO_Main.h"\n'
                                                                         "#include <unistd.h>\n"}),
        ("a header includes sys/stat.h", {"Files/IO/IO_Files.h": "#include <sys/stat.h>\n"}),
        ("the game loop includes dlfcn.h", {"Files/Function/Function_Ext.cpp": "#include <dlfcn.h>\n"}),
        ("the allocator includes pthread.h", {"Platform/Thread.cpp": "#include <pthread.h>\n"}),
        ("a listed platform exception includes no platform header", {"Files/Sound/Sound_Device.cpp": "#include <cstdio>\n"}),
        ("a module includes one after it in the order", {"Files/IO/IO_Keys.cpp": '#include "Files/Sound/Sound_Main.h"\n',
                                                         "Files/Sound/Sound_Main.h": "#pragma once\n"}),
        ("a module's header includes one after it in the order",
         {"Files/Support/Support_Zip.h": '#include "Files/IO/IO_Main.h"\n'}),
        ("the game loop includes the built-ins after it",
         {"Files/Run/Run_Load.cpp": '#include "Files/Function/Function_Args.h"\n'}),
        ("a listed include against the order no longer occurs", {"Files/Support/Support_Zip.cpp": "#include <cstdio>\n"}),
        ("the built-ins include the physics library", {"Files/Function/Function_Physics.cpp": "#include <box2d/b2_math.h>\n"}),
        ("a module missing from the order", {"Files/Steam/Steam_Main.cpp": '#include "Files/Code/Code_Error.h"\n'}),
    ]
    failures = 0
    found = violations(*scan(tree(base)), crossings, exceptions, **rules)
    if found:
        print("self-test: a sound tree was refused: " + "; ".join(found))
        failures += 1
    for what, extra in broken:
        found = violations(*scan(tree({**base, **extra})), crossings, exceptions, **rules)
        # Caught, and for the file the case adds or changes (a module missing from the order: its folder).
        # What the change does to the circle is the circle's own rule, checked below.
        found = [line for line in found if not line.split(":")[0].endswith("/") or "missing from the declared" in line]
        if not found or any(line.split(":")[0] not in extra and not any(f.startswith(line.split(":")[0])
                                                                       for f in extra) for line in found):
            print(f"self-test: not caught: {what} ({'; '.join(found) or 'no message'})")
            failures += 1
    # The circle's ratchet: a circle grown past its maximum, one that shrank below it, a module of the
    # game loop that joins it and one that leaves it.
    circles = [
        ("a module joins the circle", {"Files/IO/IO_Files.cpp": '#include "Files/Support/Support_Zip.h"\n',
                                       "Files/Support/Support_Zip.h": "#pragma once\n"},
         {}, "holds 6 modules, more than 5"),
        ("the circle shrinks below its maximum", {}, dict(max_circle=6), "lower MAX_CIRCLE from 6 to 5"),
        ("the game loop joins the circle", {}, dict(loop_in_circle={"Files/Function"}),
         "Files/Run/: a module of the game loop joined an include circle"),
        ("the game loop leaves the circle", {}, dict(loop_in_circle={"Files/Run", "Files/Function", "Files/Runner"}),
         "Files/Runner/: no longer in an include circle"),
    ]
    for what, extra, change, message in circles:
        found = violations(*scan(tree({**base, **extra})), crossings, exceptions, **{**rules, **change})
        if len(found) != 1 or message not in found[0]:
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
    comp, total = largest_circle(pairs)
    print(f"modules: {total}; largest include circle: {len(comp) if len(comp) > 1 else 0} modules "
          f"(at most {MAX_CIRCLE}); includes against the declared order: {len(AGAINST_ORDER)}")
    if len(comp) > 1:
        print("  " + " ".join(comp))
    if graph_mode:
        rank = {module: n for n, module in enumerate(ORDER)}
        edges = {}
        for src, dst in pairs:
            ms, md = module_of(src), module_of(dst)
            if ms in rank and md in rank and rank[md] > rank[ms]:
                edges.setdefault((ms, md), []).append(src)
        for (ms, md), files in sorted(edges.items(), key=lambda e: (rank[e[0][0]], rank[e[0][1]])):
            print(f"  against the order: {ms} -> {md}: {' '.join(sorted(set(files)))}")
    found = violations(pairs, system)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) break the layering")
        return 1
    print(f"{len(pairs)} includes checked: the layering holds")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
