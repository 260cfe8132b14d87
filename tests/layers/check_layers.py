#!/usr/bin/env python3
"""Checks that every project include of a source file goes down the layer stack.

The layers and what each may use are read from one place, the `lg4c_layer(...)` calls (and a
layer's further `target_link_libraries`) of the CMakeLists.txt files under the source folder: a file belongs to the layer of the nearest folder
above it that declares one, and may include the headers of its own layer and of every layer its
layer depends on, directly or through others. The generated `lg4c/` headers (the program's name
and version) are the program's own: the toolkit (`orvakit/`) never includes them.

Usage: check_layers.py SRC_DIR   (prints each wrong include; exit status 1 when there is one)
"""
import os
import re
import sys

LAYER_CALL = re.compile(r"lg4c_layer\(\s*(\w+)(.*?)\)", re.S)
LINK_CALL = re.compile(r"target_link_libraries\(\s*(\w+)(.*?)\)", re.S)
KEYWORDS = ("SOURCES", "DEPENDS", "PRIVATE_DEPENDS")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read_layers(src):
    """{folder relative to src: layer}, {layer: set of targets it links}"""
    folders, links, later_links = {}, {}, []
    for root, _, files in os.walk(src):
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as cmake:
            text = re.sub(r"#[^\n]*", "", cmake.read())
        for name, arguments in LAYER_CALL.findall(text):
            folders[os.path.relpath(root, src)] = name
            section, used = None, links.setdefault(name, set())
            for word in arguments.split():
                if word in KEYWORDS:
                    section = word
                elif section in ("DEPENDS", "PRIVATE_DEPENDS"):
                    used.add(word)
        later_links += LINK_CALL.findall(text)  # a layer's optional parts link more
    for name, arguments in later_links:
        if name in links:
            links[name].update(word for word in arguments.split() if word not in ("PUBLIC", "PRIVATE", "INTERFACE"))
    return folders, links


def reachable(layer, links):
    seen, todo = {layer}, [layer]
    while todo:
        for used in links.get(todo.pop(), ()):
            if used in links and used not in seen:
                seen.add(used)
                todo.append(used)
    return seen


def layer_of(path, folders):
    folder = os.path.dirname(path)
    while True:
        if folder in folders:
            return folders[folder]
        if folder in ("", "."):
            return None
        folder = os.path.dirname(folder)


def wrong_includes(src):
    folders, links = read_layers(src)
    found = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(root, name), src)
            layer = layer_of(path, folders)
            if layer is None:
                continue
            allowed = reachable(layer, links)
            with open(os.path.join(src, path), encoding="utf-8", errors="replace") as source:
                for included in INCLUDE.findall(source.read()):
                    if included.startswith("lg4c/"):
                        if path.startswith("orvakit" + os.sep):
                            found.append(f"{path}: {included} is the program's, the toolkit cannot know it")
                        continue
                    if not os.path.exists(os.path.join(src, included)):
                        continue  # a header of the same folder, or not the project's
                    target = layer_of(included, folders)
                    if target is not None and target not in allowed:
                        found.append(f"{path} ({layer}): {included} is in {target}, which {layer} does not link")
    return found


def main():
    found = wrong_includes(sys.argv[1])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
