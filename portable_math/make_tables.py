#!/usr/bin/python3
"""Prints the constants of portable_math.cpp: each value as a pair of doubles whose sum is the
value to about 106 bits (python3-mpmath: /usr/bin/python3 portable_math/make_tables.py)."""
import mpmath

mpmath.mp.prec = 300


def pair(value):
    high = float(value)
    low = float(value - mpmath.mpf(high))
    return f"{{{high.hex()}, {low.hex()}}}"


def split(value, bits):
    """The first `bits` bits of value, and the rest as a pair."""
    exponent = int(mpmath.floor(mpmath.log(value, 2)))
    scale = mpmath.mpf(2) ** (bits - 1 - exponent)
    head = mpmath.floor(value * scale) / scale
    return float(head), value - head


print("// 2^(j/32), j = 0 .. 31")
for j in range(32):
    print(f"    {pair(mpmath.mpf(2) ** (mpmath.mpf(j) / 32))},")
print("// sin(j/32), cos(j/32), j = 0 .. 25")
for j in range(26):
    a = mpmath.mpf(j) / 32
    print(f"    {{{pair(mpmath.sin(a))}, {pair(mpmath.cos(a))}}},")
print("// ln 2, log2 10")
print(pair(mpmath.log(2)), pair(mpmath.log(10, 2)))
half_pi = mpmath.pi / 2
first, rest = split(half_pi, 33)
second, rest = split(rest, 33)
print("// pi/2 in 33-bit parts, then the rest")
print(first.hex(), second.hex(), float(rest).hex())
print("// 2/pi")
print(float(2 / mpmath.pi).hex())
