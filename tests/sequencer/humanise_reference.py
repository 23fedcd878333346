#!/usr/bin/env python3
"""The sky pattern's humanise factor, written on its own from its definition,
for the tests to check the instrument's against.

Each argument is "seed:step" (the seed is the body's longitude in whole
degrees, negative ones allowed); each answer is printed on a line of its own.
"""
import sys

MASK = 0xFFFFFFFF


def humanise(seed, step):
    h = (seed * 374761393 + step * 668265263) & MASK
    h ^= h >> 13
    h = (h * 1274126177) & MASK
    r = (h ^ (h >> 16)) & 0xFFFF
    return r / 65535 * 0.16 + 0.92


for pair in sys.argv[1:]:
    seed, step = (int(value) for value in pair.split(":"))
    print(repr(humanise(seed, step)))
