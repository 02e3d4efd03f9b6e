#!/usr/bin/env python3
"""Compares two 8-bit RGB pictures of the same size as the 16-bit RGB565 pixels they show: each
channel is cut to its 5, 6 and 5 high bits first, since a screen of 24 bits widens them in its
own way. Prints how many pixels differ and where the first few are; exit status 0 when none do.
Usage: rgb565_diff.py WIDTH HEIGHT A.rgb B.rgb   (raw RGB bytes, as ImageMagick's rgb:- writes)"""
import sys

SHIFTS = (3, 2, 3)
SHOWN = 5


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    pictures = []
    for path in sys.argv[3:5]:
        with open(path, "rb") as file:
            data = file.read()
        if len(data) != width * height * 3:
            print(f"{path}: {len(data)} bytes, not {width} x {height} x 3")
            return 2
        pictures.append(data)
    a, b = pictures
    differing = []
    if a != b:
        for index in range(width * height):
            at = 3 * index
            if any((a[at + c] >> SHIFTS[c]) != (b[at + c] >> SHIFTS[c]) for c in range(3)):
                differing.append(index)
    for index in differing[:SHOWN]:
        at = 3 * index
        print(f"({index % width}, {index // width}): {tuple(a[at:at + 3])} against {tuple(b[at:at + 3])}")
    print(f"{len(differing)} of {width * height} pixels differ in RGB565")
    return 1 if differing else 0


sys.exit(main())
