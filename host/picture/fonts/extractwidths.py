#!/usr/bin/env python3
"""Writes the advance widths of a text font as C++: for each face given, the width of every
character of Latin-1 and Latin Extended-A and of the music signs texts use, as a fraction of the
font size, so that the pictures set their texts where a viewer with that font draws them.

usage: extractwidths.py OUT.h OUT.cpp REGULAR.ttf ITALIC.ttf
"""
import sys

from fontTools.ttLib import TTFont

CHARACTERS = list(range(0x20, 0x7F)) + list(range(0xA0, 0x180)) + [0x2013, 0x2014, 0x2019, 0x201C,
                                                                   0x201D, 0x2026, 0x266D, 0x266E,
                                                                   0x266F]


def widths(path):
    font = TTFont(path)
    em = font["head"].unitsPerEm
    cmap = font.getBestCmap()
    metrics = font["hmtx"].metrics
    fallback = metrics[cmap[ord("n")]][0] / em
    return [metrics[cmap[c]][0] / em if c in cmap else fallback for c in CHARACTERS], fallback


def main(header_path, source_path, *faces):
    tables = [widths(face) for face in faces]
    with open(header_path, "w", encoding="utf-8") as header:
        header.write("// Generated from the text font at build time: do not edit.\n#pragma once\n\n")
        header.write("namespace fxhost {\n\n")
        header.write("// The advance of a character in the text font, as a fraction of the font size.\n")
        header.write("double TextAdvance(char32_t character, bool italic);\n\n}  // namespace fxhost\n")
    with open(source_path, "w", encoding="utf-8") as source:
        source.write("// Generated from the text font at build time: do not edit.\n")
        source.write('#include "picture/textwidths.h"\n\n#include <algorithm>\n#include <iterator>\n\n')
        source.write("namespace fxhost {\n\nnamespace {\n\n")
        source.write("const char32_t characters[] = {" + ", ".join(str(c) for c in CHARACTERS) + "};\n")
        for name, (table, fallback) in zip(("regularWidths", "italicWidths"), tables):
            source.write(f"const double {name}[] = {{" + ", ".join(f"{w:.4f}" for w in table) + "};\n")
            source.write(f"constexpr double {name}Fallback = {fallback:.4f};\n")
        source.write("\n}  // namespace\n\n")
        source.write("double TextAdvance(char32_t character, bool italic) {\n")
        source.write("    const auto found = std::lower_bound(std::begin(characters), std::end(characters), character);\n")
        source.write("    if (found == std::end(characters) || *found != character)\n")
        source.write("        return italic ? italicWidthsFallback : regularWidthsFallback;\n")
        source.write("    const auto index = found - std::begin(characters);\n")
        source.write("    return italic ? italicWidths[index] : regularWidths[index];\n}\n\n}  // namespace fxhost\n")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
