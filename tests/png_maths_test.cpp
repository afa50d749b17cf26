// libpng's floor and pow in the release program (src/png_maths.cpp), against the C library's own.
//
// This binary links them as the program does, so floor and pow called here are those; the C
// library's are found behind them (dlsym with RTLD_NEXT, in the maths library that the C++
// runtime loads). floor must agree bit for bit; pow must agree bit for bit where the result is
// exact or special, and elsewhere lie within one unit in the last place, over the powers libpng
// raises to: every 8-bit and a spread of 16-bit samples to the gammas of PNG files and screens.
// It is compiled without the compiler's own knowledge of the two (-fno-builtin), so that every
// call here is a call.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {
using Unary = double (*)(double);
using Binary = double (*)(double, double);

template <typename F>
F next_definition(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double tiny = std::numeric_limits<double>::denorm_min();

// The distance of A from B in units in the last place (both finite, of one sign), or 0 when their
// bits are equal (any two NaNs are equal here).
uint64_t ulps(double a, double b) {
  if (a != a && b != b) return 0;
  const int64_t x = std::bit_cast<int64_t>(a), y = std::bit_cast<int64_t>(b);
  if (x == y) return 0;
  if ((x < 0) != (y < 0)) return ~uint64_t(0);
  return x > y ? uint64_t(x - y) : uint64_t(y - x);
}

TEST(PngMaths, FloorIsTheCLibrarysBitForBit) {
  const Unary libc_floor = next_definition<Unary>("floor");
  ASSERT_NE(libc_floor, nullptr) << dlerror();
  ASSERT_NE(libc_floor, &::floor) << "the floor under test is the C library's own";
  const double cases[] = {0.0,  -0.0, 0.5,   -0.5,  1.0,     -1.0,  2.5,   -2.5,  0.999999999,
                          -0.999999999, 1e300, -1e300, 4503599627370495.5, -4503599627370495.5,
                          9007199254740993.0, tiny, -tiny, inf, -inf, nan, 255.0 * 0.45455,
                          -65535.0 / 7};
  for (double x : cases)
    EXPECT_EQ(ulps(floor(x), libc_floor(x)), 0u) << "floor(" << x << ") = " << floor(x)
                                                   << ", the C library's " << libc_floor(x);
  EXPECT_TRUE(std::signbit(floor(-0.0)));
  EXPECT_EQ(floor(-0.5), -1.0);
  EXPECT_EQ(floor(4503599627370495.5), 4503599627370495.0);
}

TEST(PngMaths, PowIsExactWhereTheResultIsExactOrSpecial) {
  const Binary libc_pow = next_definition<Binary>("pow");
  ASSERT_NE(libc_pow, nullptr) << dlerror();
  ASSERT_NE(libc_pow, &::pow) << "the pow under test is the C library's own";
  struct Case {
    double x, y;
  };
  const Case cases[] = {
      {2, 10},   {2, -3},    {-2, 3},     {-2, 2},    {10, -3},   {0.25, 0.5}, {1, nan},
      {nan, 0},  {-1, inf},  {-1, -inf},  {0, -1},    {-0.0, -1}, {-0.0, 3},   {0, 0.5},
      {-2, 0.5}, {2, 1024},  {2, -1075},  {2, -1074}, {0.5, inf}, {2, -inf},   {inf, -0.5},
      {-inf, 3}, {-inf, -3}, {nan, 2},    {1e300, 2}, {1e-300, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(ulps(pow(c.x, c.y), libc_pow(c.x, c.y)), 0u)
        << "pow(" << c.x << ", " << c.y << ") = " << pow(c.x, c.y) << ", the C library's "
        << libc_pow(c.x, c.y);
}

TEST(PngMaths, PowIsWithinTheLastBitOverLibpngsGammas) {
  const Binary libc_pow = next_definition<Binary>("pow");
  ASSERT_NE(libc_pow, nullptr) << dlerror();
  const double gammas[] = {0.45455, 1 / 0.45455, 2.2, 1 / 2.2, 1.8, 1 / 1.8, 0.5, 1.5, 0.9};
  std::vector<double> samples;
  for (int v = 0; v <= 255; ++v) samples.push_back(v / 255.0);
  for (int v = 0; v <= 65535; v += 97) samples.push_back(v / 65535.0);
  size_t exact = 0, total = 0;
  for (double g : gammas)
    for (double s : samples) {
      const double ours = pow(s, g), theirs = libc_pow(s, g);
      EXPECT_LE(ulps(ours, theirs), 1u) << "pow(" << s << ", " << g << ") = " << ours
                                        << ", the C library's " << theirs;
      exact += ours == theirs;
      ++total;
    }
  // Both are rounded from more precise results (the C library's to within 0.52 of the last
  // place, ours from quad precision): they part only where the exact power lies a hair from
  // halfway between two doubles, a few in a thousand at most.
  EXPECT_GE(exact, total - total / 200) << exact << " of " << total << " the same";
}
}  // namespace
