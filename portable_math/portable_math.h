// The transcendental functions whose results become picture and sound values. They come from
// here rather than from the C library, whose last bits differ between libraries, compilers and
// CPUs, so that every build gives the same bytes. Only plain double additions and
// multiplications are used, which every supported target rounds alike (with contraction into
// fused multiply-adds off, as the build sets it). The results are correctly rounded but for a
// rare argument lying within about 2^-63 of a rounding boundary (make_tables.py gives the
// constants; the tests check every argument the project uses against an exact reference).
#pragma once

namespace portable {

// 2^x. Overflows to infinity from x >= 1024; below -1022 the results are subnormal, rounded
// twice, and 0 from x < -1075.
double exp2(double x);

// 10^x, as exp2 does it; the product x log2 10 is carried to about 106 bits.
double exp10(double x);

// sin x for |x| <= 2^20 (the reduction by pi/2 is exact that far); NaN beyond, and for an
// infinite or NaN x.
double sin(double x);

}  // namespace portable
