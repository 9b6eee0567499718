// Exact arithmetic on durations and positions: fractions of 64-bit integers, so that triplets and
// changes of divisions add up without drift, reading and writing alike.
#pragma once

#include <cstdint>
#include <numeric>
#include <stdexcept>

namespace fxhost::musicxml {

// Thrown where a sum or a product would leave 64 bits, or a fraction would divide by zero: no
// duration of a score is rounded silently. Reading and writing each say it in their own words.
struct FractionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void FailFraction(const char* what);

struct Fraction {
    std::int64_t num = 0;
    std::int64_t den = 1;  // above 0, and without a common divisor with num
};

namespace fraction_detail {

inline std::int64_t Checked(bool overflowed, std::int64_t value) {
    if (overflowed) FailFraction("durations too large or too fine to count exactly");
    return value;
}

inline std::int64_t Mul(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    const bool overflowed = __builtin_mul_overflow(a, b, &r);
    return Checked(overflowed, r);
}

inline std::int64_t Add(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    const bool overflowed = __builtin_add_overflow(a, b, &r);
    return Checked(overflowed, r);
}

inline std::int64_t Abs(std::int64_t a) { return a < 0 ? -a : a; }

}  // namespace fraction_detail

// num / den in lowest terms.
inline Fraction Make(std::int64_t num, std::int64_t den) {
    if (den == 1) return {num, 1};  // most of what a score counts is whole
    if (den == 0) FailFraction("a duration divided by zero");
    if (den < 0) num = -num, den = -den;
    const std::int64_t divisor = std::gcd(fraction_detail::Abs(num), den);
    return divisor > 1 ? Fraction{num / divisor, den / divisor} : Fraction{num, den};
}

inline Fraction Whole(std::int64_t value) { return Fraction{value, 1}; }

inline Fraction operator+(Fraction a, Fraction b) {
    using namespace fraction_detail;
    if (a.den == 1 && b.den == 1) return {Add(a.num, b.num), 1};
    const std::int64_t common = std::gcd(a.den, b.den);
    return Make(Add(Mul(a.num, b.den / common), Mul(b.num, a.den / common)), Mul(a.den, b.den / common));
}

inline Fraction operator-(Fraction a, Fraction b) { return a + Fraction{-b.num, b.den}; }

inline Fraction operator*(Fraction a, Fraction b) {
    using namespace fraction_detail;
    if (a.den == 1 && b.den == 1) return {Mul(a.num, b.num), 1};
    // Cross-cancelled first, so that products stay small; the divisors are never 0 since
    // denominators are not.
    const std::int64_t g1 = std::gcd(Abs(a.num), b.den);
    const std::int64_t g2 = std::gcd(Abs(b.num), a.den);
    return Make(Mul(a.num / g1, b.num / g2), Mul(a.den / g2, b.den / g1));
}

inline Fraction operator/(Fraction a, Fraction b) { return a * Make(b.den, b.num); }
inline bool operator<(Fraction a, Fraction b) { return (b - a).num > 0; }
inline bool operator==(Fraction a, Fraction b) { return a.num == b.num && a.den == b.den; }

// Nearest whole number, halves rounded up: 341.5 gives 342, -0.5 gives 0.
inline std::int64_t Round(Fraction f) {
    using namespace fraction_detail;
    const std::int64_t twice = Add(Mul(2, f.num), f.den);
    const std::int64_t den = Mul(2, f.den);
    return twice / den - ((twice % den != 0) && (twice < 0) ? 1 : 0);
}

// Durations in EDU: 1024 to a quarter note.
constexpr std::int64_t EduPerQuarter = 1024;

}  // namespace fxhost::musicxml
