#!/usr/bin/env python3
"""Writes the music glyphs the pictures use as C++: their outlines as SVG path data and their
bounds, taken from an OpenType music font.

usage: extractglyphs.py FONT GLYPHLIST OUT.h OUT.cpp

Outlines keep the font's units with the y axis turned downwards, as SVG draws; bounds are in staff
spaces (a quarter of the font's em) with y upwards, as the engraving reckons.
"""
import sys

from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont


def number(value):
    text = f"{value:.1f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def main(font_path, list_path, header_path, source_path):
    entries = []
    with open(list_path, encoding="utf-8") as listing:
        for line in listing:
            line = line.strip()
            if line and not line.startswith("#"):
                name, glyph = line.split()
                entries.append((name, glyph))

    font = TTFont(font_path)
    glyphs = font.getGlyphSet()
    space = font["head"].unitsPerEm / 4.0
    rows = []
    for name, glyph in entries:
        if glyph not in glyphs:
            sys.exit(f"{font_path} has no glyph {glyph} (for {name})")
        path = SVGPathPen(glyphs, ntos=number)
        glyphs[glyph].draw(TransformPen(path, (1, 0, 0, -1, 0, 0)))
        bounds = BoundsPen(glyphs)
        glyphs[glyph].draw(bounds)
        left, bottom, right, top = bounds.bounds or (0, 0, 0, 0)
        rows.append((name, path.getCommands(), [v / space for v in (left, bottom, right, top)]))

    with open(header_path, "w", encoding="utf-8") as header:
        header.write("// Generated from glyphs.txt and the music font at build time: do not edit.\n")
        header.write("#pragma once\n\nnamespace fxhost {\n\n")
        header.write("enum class Glyph {\n")
        for name, _, _ in rows:
            header.write(f"    {name},\n")
        header.write("};\n\n")
        header.write(f"constexpr int GlyphCount = {len(rows)};\n")
        header.write(f"constexpr double GlyphUnitsPerSpace = {number(space)};\n\n")
        header.write("// One glyph: its name, its outline in font units (y down), and its bounds in staff\n")
        header.write("// spaces from its origin (y up).\n")
        header.write("struct GlyphOutline {\n    const char* name;\n    const char* path;\n")
        header.write("    double left, bottom, right, top;\n};\n\n")
        header.write("const GlyphOutline& OutlineOf(Glyph glyph);\n\n}  // namespace fxhost\n")

    with open(source_path, "w", encoding="utf-8") as source:
        source.write("// Generated from glyphs.txt and the music font at build time: do not edit.\n")
        source.write('#include "picture/musicglyphs.h"\n\nnamespace fxhost {\n\nnamespace {\n\n')
        source.write("const GlyphOutline outlines[GlyphCount] = {\n")
        for name, path, box in rows:
            source.write(f'    {{"{name}", "{path}", {", ".join(repr(round(v, 4)) for v in box)}}},\n')
        source.write("};\n\n}  // namespace\n\n")
        source.write("const GlyphOutline& OutlineOf(Glyph glyph) { return outlines[int(glyph)]; }\n\n")
        source.write("}  // namespace fxhost\n")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
