#!/usr/bin/env python3
"""Include direction: a file may include its own layer and the layers below.

    base, math  ->  platform  ->  renderer, audio, network (and the other
    engine subsystems, extensions/ among them)  ->  scripting  ->  frameworks
    (the game's program)

Prints every include against the direction that is not listed below as
intended, and exits 1 when there is one. Run by scripts/test.sh.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# tarvo/<folder> -> layer; frameworks/ is the top.
LAYERS = {
    "base": 0,
    "math": 0,
    "platform": 1,
    "renderer": 2,
    "audio": 2,
    "network": 2,
    "2d": 2,
    "particle": 2,
    "editor-support": 2,
    "extensions": 2,
    "scripting": 3,
}
FRAMEWORKS = 4
NAMES = {0: "base/math", 1: "platform", 2: "subsystems", 3: "scripting", 4: "frameworks"}

# (including file prefix, included header prefix): why it is intended.
EXCEPTIONS = [
    # The node and render-data pools, the technique parameters, the
    # middleware buffers and the label records hold script typed arrays (or
    # ArrayBuffers) shared with the game's scripts; this one type does it for
    # all of them.
    ("tarvo/renderer/scene/TypedArraySlot", "scripting/js-bindings/jswrapper/Object.h"),
    ("tarvo/renderer/scene/TypedArraySlot", "scripting/js-bindings/jswrapper/ScriptEngine.h"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of_path(rel):
    parts = rel.split("/")
    if parts[0] == "frameworks":
        return FRAMEWORKS
    if parts[0] == "extensions":
        return LAYERS["extensions"]
    if parts[0] == "tarvo" and len(parts) > 1:
        return LAYERS.get(parts[1])
    return None


def layer_of_include(header):
    first = header.split("/")[0]
    if first not in LAYERS and os.path.isdir(os.path.join(ROOT, "extensions", first)):
        return LAYERS["extensions"]  # extensions/<name>/ is included as "<name>/..."
    return LAYERS.get(first)


USED = set()


def intended(rel, header):
    stem = os.path.splitext(rel)[0]
    for f, h in EXCEPTIONS:
        if stem.startswith(f) and header.startswith(h):
            USED.add((f, h))
            return True
    return False


def main():
    bad = []
    for top in ("tarvo", "extensions", "frameworks"):
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for name in files:
                if not name.endswith((".h", ".hpp", ".cpp", ".cc")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, ROOT)
                own = layer_of_path(rel)
                if own is None:
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        header = m.group(1)
                        target = layer_of_include(header)
                        if target is None or target <= own or intended(rel, header):
                            continue
                        bad.append(f"{rel}:{number}: {NAMES[own]} includes {header} ({NAMES[target]})")
    for f, h in EXCEPTIONS:
        if (f, h) not in USED:
            bad.append(f"intended exception no longer needed (remove it): {f} -> {h}")
    for line in bad:
        print(line)
    if bad:
        print(f"{len(bad)} include(s) against the direction base/math -> platform -> subsystems -> "
              "scripting -> frameworks (scripts/check-includes.py lists the intended ones)")
        return 1
    print("include direction: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
