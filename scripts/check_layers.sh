#!/usr/bin/env bash
# Fails when the source tree breaks its layering: a folder including a header of a folder it may
# not use (a lower layer reaching up, or two peers reaching sideways), an include circle between
# units (a unit is foo.hpp + foo.cpp in one folder), or a source file over 800 lines.
# The allowed uses mirror the libraries' links in CMakeLists.txt; keep the two in step.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - "$@" <<'EOF'
import os, re, sys

# Each folder and the folders it uses directly; uses are transitive.
USES = {
    "core": [],
    "os": ["core"],
    "os/fake": ["os"],
    "os/linux": ["os"],
    "os/win32": ["os"],
    "os/gtk": ["os/linux"],  # the desktop module's capabilities
    "base": ["os"],
    "tools": ["base"],
    "personal": ["base"],
    "files": ["base"],
    "online": ["base"],
    "plugins": ["base"],
    "search": ["tools", "personal", "files", "online"],
    "app": ["search", "plugins"],
    "bridge": ["app"],
    "bridge/http": ["bridge"],
    "bridge/gtk": ["bridge", "os/gtk"],
    "bridge/win32": ["bridge/http", "os/win32"],
    ".": ["bridge/http", "bridge/gtk", "bridge/win32", "os/linux", "os/win32"],  # src/main.cpp, the program
}
MAX_LINES = 800
SRC = "src"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

def closure(folder, seen=None):
    seen = set() if seen is None else seen
    for used in USES[folder]:
        if used not in seen:
            seen.add(used)
            closure(used, seen)
    return seen

allowed = {f: closure(f) | {f} for f in USES}
problems = []
edges = {}  # unit -> units it includes

for root, _, names in os.walk(SRC):
    folder = os.path.relpath(root, SRC)
    for name in sorted(names):
        if not name.endswith((".cpp", ".hpp")):
            continue
        path = os.path.join(root, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        lines = text.count("\n")
        if lines > MAX_LINES:
            problems.append(f"{path}: {lines} lines (more than {MAX_LINES})")
        if folder not in USES:
            problems.append(f"{path}: folder {folder} has no place in the layer table")
            continue
        unit = os.path.join(folder, os.path.splitext(name)[0])
        edges.setdefault(unit, set())
        for inc in INCLUDE.findall(text):
            if not os.path.exists(os.path.join(SRC, inc)):
                continue  # generated at build time or a system header in quotes
            inc_folder = os.path.dirname(inc) or "."
            if inc_folder not in allowed[folder]:
                problems.append(f"{path}: includes {inc} ({folder} may not use {inc_folder})")
            inc_unit = os.path.splitext(inc)[0]
            if inc_unit != unit:
                edges[unit].add(inc_unit)

# Include circles between units: depth-first search, reporting each circle once.
state, stack, circles = {}, [], set()
def visit(u):
    state[u] = "open"
    stack.append(u)
    for v in sorted(edges.get(u, ())):
        if state.get(v) == "open":
            ring = stack[stack.index(v):]
            circles.add(" -> ".join(ring + [v]))
        elif v not in state:
            visit(v)
    stack.pop()
    state[u] = "done"
sys.setrecursionlimit(10000)
for u in sorted(edges):
    if u not in state:
        visit(u)
problems += [f"include circle: {c}" for c in sorted(circles)]

for p in problems:
    print("check_layers:", p, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
