// The two maths functions libpng calls, for the release program, which links libpng statically.
//
// libpng's colour arithmetic (gamma tables, chromaticities) calls floor and pow; the pictures
// never reach it, but the functions must be there for libpng to link. The C library's own maths
// library cannot be taken statically into a program that is linked dynamically (its functions
// pick their routine for the processor through the dynamic loader), and linking it shared would
// cost every show the loading of it (doc/performance.md has the figures). So they come from
// GCC's static quad-precision library, rounded to double, and lie with libpng in the cold part
// of the program (cold_text.ld). floor is exact; pow is within the last bit of the C library's
// (tests/png_maths_test.cpp compares them). frexp and modf, which libpng needs too,
// are the C library's own.
//
// Only the release program links this file (src/CMakeLists.txt): every other build links libpng
// and the maths library as shared libraries.
#include <quadmath.h>

extern "C" {
// floor(3): the largest whole number not above X.
double floor(double x) { return double(floorq(x)); }

// pow(3): X to the power Y.
double pow(double x, double y) { return double(powq(x, y)); }
}
