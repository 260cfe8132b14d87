#!/usr/bin/env python3
"""The layer check on the project's sources, and on a small tree that breaks each rule."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

SOURCES = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as file:
        file.write(text)


class LayerCheck(unittest.TestCase):
    def test_the_project_includes_only_downwards(self):
        self.assertEqual(check_layers.wrong_includes(SOURCES), [])

    def test_each_wrong_direction_is_found(self):
        with tempfile.TemporaryDirectory() as root:
            # top -> middle -> orvakit/base; top also links orvakit/base through middle
            write(root, "top/CMakeLists.txt", "lg4c_layer(top SOURCES t.cpp DEPENDS middle)")
            write(root, "middle/CMakeLists.txt", "lg4c_layer(middle\n  SOURCES m.cpp\n  PRIVATE_DEPENDS base)")
            write(root, "orvakit/base/CMakeLists.txt", "# the bottom\nlg4c_layer(base SOURCES b.cpp)")
            write(root, "orvakit/base/b.h", "")
            write(root, "orvakit/base/deeper/d.h", "")
            write(root, "middle/m.h", "")
            write(root, "top/t.h", "")
            cases = {
                "top/t.cpp": ('#include "middle/m.h"\n#include "orvakit/base/deeper/d.h"\n#include "lg4c/version.h"\n', []),
                "middle/m.cpp": ('#include "top/t.h"\n#include "orvakit/base/b.h"\n', ["top/t.h is in top"]),
                "orvakit/base/b.cpp": ('#include <vector>\n#include "middle/m.h"\n', ["middle/m.h is in middle"]),
                "orvakit/base/deeper/d.cpp": ('  #  include "lg4c/version.h"\n', ["lg4c/version.h is the program's"]),
            }
            for path, (text, _) in cases.items():
                write(root, path, text)
            found = check_layers.wrong_includes(root)
            for path, (_, expected) in cases.items():
                lines = [line for line in found if line.startswith(path + " ") or line.startswith(path + ":")]
                self.assertEqual(len(lines), len(expected), (path, found))
                for line, words in zip(lines, expected):
                    self.assertIn(words, line)


if __name__ == "__main__":
    unittest.main()
