#!/usr/bin/python3
"""Reads portable_math_values' lines on standard input and compares them with exact values
(python3-mpmath, 300 bits): every derived integer must be the truncation of the exact
offset + scale × f(argument), and every result within a unit in the last place of the exact
value. Prints, per domain, how many results are correctly rounded and the smallest distance of an
exact f(argument) from the value of f at which the derived integer would change, in units in the
last place of f(argument) (exact results, such as 2^0 or sin 0, are counted apart). Exits 1 on a
failure."""
import math
import sys

try:
    import mpmath
except ImportError:
    print("SKIP: python3-mpmath is missing (scripts/install-deps.sh --tests installs it)")
    sys.exit(77)

mpmath.mp.prec = 300
FUNCTIONS = [lambda x: mpmath.power(2, x), mpmath.sin, lambda x: abs(mpmath.sin(x))]


domains = {}
failures = 0
for line in sys.stdin:
    name, member, argument, result, integer, function, scale, offset = line.rstrip("\n").split("\t")
    argument, result = float.fromhex(argument), float.fromhex(result)
    scale, offset = float.fromhex(scale), float.fromhex(offset)
    exact = FUNCTIONS[int(function)](mpmath.mpf(argument))
    derived_exact = mpmath.mpf(offset) + mpmath.mpf(scale) * exact
    stats = domains.setdefault(name, {"count": 0, "rounded": 0, "exact": 0, "margin": None, "where": None})
    stats["count"] += 1
    # mpmath rounds to the nearest double on conversion.
    nearest = float(exact)
    if result == nearest:
        stats["rounded"] += 1
    if abs(mpmath.mpf(result) - exact) >= math.ulp(nearest):
        print(f"FAIL: {name} {member}: {result.hex()} is a unit or more from the exact {mpmath.nstr(exact, 25)}")
        failures += 1
    if int(mpmath.floor(derived_exact) if derived_exact >= 0 else mpmath.ceil(derived_exact)) != int(integer):
        print(f"FAIL: {name} {member}: {integer}, but the exact value is {mpmath.nstr(derived_exact, 25)}")
        failures += 1
    if mpmath.mpf(result) == exact and mpmath.mpf(offset + scale * result) == derived_exact:
        stats["exact"] += 1
        continue
    # The nearest boundary, as a value of f: how far the function's result may stray.
    boundary = (mpmath.nint(derived_exact) - mpmath.mpf(offset)) / mpmath.mpf(scale)
    if int(function) == 2:
        boundary = abs(boundary)
    distance = abs(abs(exact) - abs(boundary)) / math.ulp(result)
    if stats["margin"] is None or distance < stats["margin"]:
        stats["margin"], stats["where"] = distance, member

for name, stats in domains.items():
    print(f"{name}: {stats['count']} arguments, {stats['rounded']} results correctly rounded, "
          f"{stats['exact']} exact; the smallest distance of an exact value from a truncation "
          f"boundary is {mpmath.nstr(stats['margin'], 6)} units in the last place (at {stats['where']})")
sys.exit(1 if failures else 0)
