#!/usr/bin/env python3
"""Derives the bit patterns that the tests' independent rows hold as literals.

Nothing here runs the engine or the host's floating point. Every Real80 is an exact rational
(fractions.Fraction), and every operation of a formula is rounded, in the formula's own order,
to the nearest Real80 by round_real80 below: a 64-bit significand, ties to even, gradual
underflow below 2^-16382, infinity from 2^16384 on. A call of an elementary function (sin, exp,
ln, atan, sqrt, ...) is its exact value at the exact Real80 argument, worked out with decimal at
more than 150 digits and rounded once; a value too close to a rounding boundary to decide is
refused rather than guessed.

    python3 tests/data/derive_values.py            prints every row: file, key, pattern
    python3 tests/data/derive_values.py --check    also checks that each test file holds each
                                                   row as {key, "pattern"}

Where glibc's function is not correctly rounded at an argument, the engine, which calls it, gives
another pattern; such arguments have no row, and the comment beside the rows names them.

Standard library only.
"""

import decimal
import math
import os
import re
import sys
from fractions import Fraction

# --- Real80: exact values and the one rounding ---

SIGNIFICAND_BITS = 64
BIAS = 16383
MIN_NORMAL_EXPONENT = 1 - BIAS  # 2^-16382, the smallest normal
OVERFLOW = Fraction(2) ** 16384
INF = float("inf")


def floor_log2(q):
    """The e with 2^e <= q < 2^(e+1), for a positive Fraction q."""
    e = q.numerator.bit_length() - q.denominator.bit_length()
    if pow2(e) > q:
        e -= 1
    return e


def pow2(e):
    return Fraction(1 << e) if e >= 0 else Fraction(1, 1 << -e)


def round_real80(q):
    """The Real80 nearest to q (a Fraction), ties to even; +-INF past the largest."""
    if is_infinite(q):
        return q
    if q == 0:
        return Fraction(0)
    sign = -1 if q < 0 else 1
    a = abs(q)
    e = max(floor_log2(a), MIN_NORMAL_EXPONENT)
    quantum = pow2(e - (SIGNIFICAND_BITS - 1))
    scaled = a / quantum
    n = scaled.numerator // scaled.denominator
    rest = scaled - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n % 2 == 1):
        n += 1
    result = n * quantum
    if result >= OVERFLOW:
        return sign * INF
    return sign * result


def pattern(x):
    """"SEEE:MMMMMMMMMMMMMMMM" of a Real80 value, as the tests print it."""
    if is_infinite(x):
        return ("FFFF" if x < 0 else "7FFF") + ":8000000000000000"
    assert round_real80(x) == x, "not a Real80"
    sign = 0x8000 if x < 0 else 0
    a = abs(x)
    if a == 0:
        return f"{sign:04X}:0000000000000000"
    e = floor_log2(a)
    if e < MIN_NORMAL_EXPONENT:  # a denormal: exponent field 0, no integer bit
        significand = a / pow2(MIN_NORMAL_EXPONENT - 63)
        biased = 0
    else:
        significand = a / pow2(e - 63)
        biased = e + BIAS
    assert significand.denominator == 1
    return f"{sign | biased:04X}:{significand.numerator:016X}"


def real80(sign, biased, significand):
    """The value of a Real80 given by its fields."""
    value = significand * pow2((max(biased, 1)) - BIAS - 63)
    return -value if sign else value


# One Real80 operation each, rounded.
def add(a, b):
    return round_real80(a + b)


def sub(a, b):
    return round_real80(a - b)


def is_infinite(x):
    return isinstance(x, float)


def mul(a, b):
    if is_infinite(a) or is_infinite(b):  # an overflowed power of ten goes on as infinity
        assert a != 0 and b != 0
        return INF if (a > 0) == (b > 0) else -INF
    return round_real80(Fraction(a) * b)


def div(a, b):
    assert b != 0 and not (is_infinite(a) and is_infinite(b))
    if is_infinite(b):
        return Fraction(0)  # the sign of a zero is not followed: no row needs it
    if is_infinite(a):
        return a if b > 0 else -a
    return round_real80(Fraction(a) / b)


# --- elementary functions: exact value, rounded once ---

DIGITS = 170  # working precision of decimal
TRUSTED = Fraction(1, 10**150)  # relative error granted to every evaluation below


def context():
    return decimal.Context(prec=DIGITS, rounding=decimal.ROUND_HALF_EVEN, Emax=10**6, Emin=-(10**6))


def to_decimal(q):
    """A Real80 value as a decimal, exactly: its denominator is a power of two."""
    k = q.denominator.bit_length() - 1
    assert q.denominator == 1 << k
    digits = q.numerator * 5**k
    with decimal.localcontext(decimal.Context(prec=len(str(abs(digits))) + 2, Emin=-(10**6))):
        return decimal.Decimal(digits).scaleb(-k)


def decimal_pi():
    """pi by the series of the decimal module's documentation, to the working precision."""
    with decimal.localcontext(context()) as c:
        c.prec += 40
        three = decimal.Decimal(3)
        lasts, t, s, n, na, d, da = 0, three, 3, 1, 0, 0, 24
        while s != lasts:
            lasts = s
            n, na = n + na, na + 8
            d, da = d + da, da + 32
            t = (t * n) / d
            s += t
        return s


PI = None  # filled on first use


def pi():
    global PI
    if PI is None:
        PI = decimal_pi()
    return PI


def taylor_sin_cos(r):
    """sin r and cos r for |r| <= pi/4, by their series."""
    with decimal.localcontext(context()) as c:
        c.prec += 10
        r2 = r * r
        sin_sum, cos_sum = decimal.Decimal(0), decimal.Decimal(0)
        term_s, term_c = r, decimal.Decimal(1)
        k = 0
        eps = decimal.Decimal(10) ** (-(c.prec + 5))
        while abs(term_s) > eps or abs(term_c) > eps:
            sin_sum += term_s
            cos_sum += term_c
            term_s = -term_s * r2 / ((2 * k + 2) * (2 * k + 3))
            term_c = -term_c * r2 / ((2 * k + 1) * (2 * k + 2))
            k += 1
        return sin_sum, cos_sum


def exact_sin_cos(xd):
    """sin and cos of a decimal: reduced by the nearest multiple of pi/2, then the series."""
    with decimal.localcontext(context()) as c:
        c.prec += 20
        half_pi = pi() / 2
        k = int((xd / half_pi).to_integral_value(rounding=decimal.ROUND_HALF_EVEN))
        r = xd - k * half_pi
        s, co = taylor_sin_cos(r)
        return [(s, co), (co, -s), (-s, -co), (-co, s)][k % 4]


def exact_atan(xd):
    """atan of a decimal; beyond 1 as pi/2 less the arctangent of the reciprocal."""
    with decimal.localcontext(context()) as c:
        c.prec += 20
        if abs(xd) > 1:
            return (pi() / 2).copy_sign(xd) - exact_atan_small(1 / xd)
        return exact_atan_small(xd)


def exact_atan_small(y):
    """atan y for |y| <= 1: two halvings of the angle, then the series."""
    with decimal.localcontext(context()) as c:
        c.prec += 20
        for _ in range(2):
            y = y / (1 + (1 + y * y).sqrt())
        total, term, k = decimal.Decimal(0), y, 0
        y2 = y * y
        eps = decimal.Decimal(10) ** (-(c.prec + 5))
        while abs(term) > eps:
            total += term / (2 * k + 1)
            term = -term * y2
            k += 1
        return 4 * total


def rounded(value, what):
    """The Real80 nearest to a decimal approximation whose relative error is below TRUSTED;
    refuses a value that lies too close to a rounding boundary to decide."""
    v = Fraction(value)
    if v == 0:
        return Fraction(0)
    low = round_real80(v * (1 - TRUSTED))
    high = round_real80(v * (1 + TRUSTED))
    if low != high:
        raise ValueError(f"{what}: too close to a rounding boundary to decide")
    return low


def library_call(name, exact_value):
    """A library function of one Real80: its exact value at the exact argument (a decimal in,
    a decimal out), rounded once."""

    def call(x):
        with decimal.localcontext(context()):
            return rounded(exact_value(to_decimal(x)), name)

    return call


def quotient(pair):
    return pair[0] / pair[1]


f_sin = library_call("sin", lambda d: exact_sin_cos(d)[0])
f_cos = library_call("cos", lambda d: exact_sin_cos(d)[1])
f_tan = library_call("tan", lambda d: quotient(exact_sin_cos(d)))
f_atan = library_call("atan", exact_atan)
f_sqrt = library_call("sqrt", lambda d: d.sqrt())
f_exp = library_call("exp", lambda d: d.exp())
f_ln = library_call("ln", lambda d: d.ln())
f_log10 = library_call("log10", lambda d: d.log10())
f_log2 = library_call("log2", lambda d: d.ln() / decimal.Decimal(2).ln())
f_exp2 = library_call("exp2", lambda d: (d * decimal.Decimal(2).ln()).exp())
f_exp10 = library_call("exp10", lambda d: (d * decimal.Decimal(10).ln()).exp())


def trunc(x):
    return Fraction(math.trunc(x))


# --- the formulas, step by step ---

PI80 = real80(0, 0x4000, 0xC90FDAA22168C235)  # the Real80 nearest to pi
assert PI80 == round_real80(Fraction(decimal_pi()))
HALF_PI80 = PI80 / 2  # exact
TWO_PI80 = PI80 * 2


def power_of_ten(x):
    """PowerOfTen: 10^x by one rounded product or quotient per step for whole x."""
    if x != trunc(x):
        return f_exp10(x)
    result = Fraction(1)
    if x > 0:
        for _ in range(int(x)):
            result = mul(result, 10)
            if is_infinite(result):
                break
    else:
        for _ in range(int(-x)):
            result = div(result, 10)
            if result == 0:
                break
    return result


DECIMAL_POWERS_LARGE = [round_real80(Fraction(10) ** (8 << k)) for k in range(10)]


def scale_by_power_of_ten(x, n):
    """ScaleByPowerOfTen: the table products lowest first, one rounding at the end."""
    if n > 4096:
        x, n = mul(x, DECIMAL_POWERS_LARGE[9]), n - 4096
    if n < -4096:
        x, n = div(x, DECIMAL_POWERS_LARGE[9]), n + 4096
    if n == 0:
        return x
    a = abs(n)
    p = Fraction(10 ** (a % 8))
    for k in range(10):
        if (a // 8) >> k & 1:
            p = mul(p, DECIMAL_POWERS_LARGE[k])
    return mul(x, p) if n > 0 else div(x, p)


def parse_number(text):
    """ParseNumber of a text of digits and at most one point (surplus points already gone)."""
    whole, _, fraction = text.partition(".")
    a = Fraction(0)
    for digit in whole + fraction:
        a = add(mul(a, 10), int(digit))
    return scale_by_power_of_ten(a, -len(fraction))


def to_radians(x):  # degrees
    return div(mul(x, PI80), 180)


def from_radians(x):  # degrees
    return div(mul(x, 180), PI80)


def reduce_one_period_at_a_time(x, bound):
    """The reduction of SIN, COS (bound 2 pi) and TG, COTG (bound pi), each test afresh."""
    while to_radians(x) > bound:
        x = sub(x, from_radians(bound))
    while to_radians(x) < -bound:
        x = add(x, from_radians(bound))
    return x


def sin_deg(x):
    return f_sin(to_radians(reduce_one_period_at_a_time(x, TWO_PI80)))


def cos_deg(x):
    return f_cos(to_radians(reduce_one_period_at_a_time(x, TWO_PI80)))


def tg_deg(x):
    return f_tan(to_radians(reduce_one_period_at_a_time(x, PI80)))


def cotg_deg(x):
    r = to_radians(reduce_one_period_at_a_time(x, PI80))
    return div(f_cos(r), f_sin(r))


def arcsin_deg(x):
    s = f_sqrt(sub(1, mul(x, x)))
    return from_radians(f_atan(div(x, s)))


def arccos_deg(x):
    """Between -1 and 0 exclusive the arctangent is taken first and the Real80 pi added."""
    s = f_sqrt(sub(1, mul(x, x)))
    angle = f_atan(div(s, x))
    if x < 0:
        angle = add(angle, PI80)
    return from_radians(angle)


def arccotg_deg(x):
    return from_radians(sub(HALF_PI80, f_atan(x)))


def arctg_deg(x):
    return from_radians(f_atan(x))


def cosh(x):
    return mul(add(f_exp(x), f_exp(-x)), Fraction(1, 2))


def sinh(x):
    return mul(sub(f_exp(x), f_exp(-x)), Fraction(1, 2))


def tgh(x):
    return div(sub(f_exp(x), f_exp(-x)), add(f_exp(x), f_exp(-x)))


def cotgh(x):
    return div(add(f_exp(x), f_exp(-x)), sub(f_exp(x), f_exp(-x)))


def area_sine(x):
    """ln(sqrt(x * x + 1) + x) in this order."""
    return f_ln(add(f_sqrt(add(mul(x, x), 1)), x))


def argsinh(x):
    """The engine takes -ARGSINH(-x) below 0, where the sum would cancel."""
    return -area_sine(-x) if x < 0 else area_sine(x)


def argcosh(x):
    return f_ln(add(f_sqrt(sub(mul(x, x), 1)), x))


def argtgh(x):
    return f_ln(f_sqrt(div(add(x, 1), sub(1, x))))


def argcotgh(x):
    return f_ln(f_sqrt(div(add(x, 1), sub(x, 1))))


def log_base(a, b):
    return div(f_ln(b), f_ln(a))


def power(base, exponent):
    """Power, the rules in their order (the open cases left out)."""
    if exponent == 0:
        return Fraction(1)
    if base == 2:
        return f_exp2(exponent)
    if base == 10:
        return power_of_ten(exponent)
    if base == 0 and exponent > 0:
        return Fraction(0)
    if exponent == trunc(exponent) and abs(exponent) <= 2147483647:
        n = int(exponent)
        if n < 0:
            base, n = div(1, base), -n
        result = Fraction(1)
        while n > 0:
            if n % 2:
                result = mul(result, base)
            n //= 2
            if n > 0:
                base = mul(base, base)
        return result
    return f_exp(mul(exponent, f_ln(base)))


def grads_to_degrees(x):
    return div(mul(x, 9), 10)


F = Fraction
EULER = f_exp(F(1))  # the constant E, exp(1) at start-up

# --- the rows: (test file, the row's text before its pattern, value) ---
#
# The key is the C++ text that stands in the test's table row before the pattern literal, so that
# --check finds {key, "pattern"} in the file: for the evaluator's tables the quoted expression,
# for the kernel tables the arguments in the spelling of the test.

ROWS = []


def row(file, key, value):
    ROWS.append((file, key, pattern(value)))


def expression(file, text, value):
    row(file, '"' + text + '"', value)


def builtins_rows():
    f = "builtins_test.cpp"
    half = F(1, 2)
    big = power_of_ten(F(2000))  # the literal 1~2000: 1 times PowerOfTen(2000)
    # one elementary call, rounded once
    expression(f, "EXP(1)", f_exp(F(1)))
    expression(f, "LN(2)", f_ln(F(2)))
    expression(f, "LOG10(2)", f_log10(F(2)))
    expression(f, "LOG2(10)", f_log2(F(10)))
    expression(f, "SQRT(2)", f_sqrt(F(2)))
    expression(f, "POWER2(0.5)", f_exp2(half))
    # logarithms and powers
    expression(f, "LOG(2,8)", log_base(F(2), F(8)))
    expression(f, "LOG(10,0.5)", log_base(F(10), half))
    expression(f, "POWER(10,-2)", power(F(10), F(-2)))
    expression(f, "POWER10(-2)", power_of_ten(F(-2)))
    expression(f, "POWER(11,2.5)", power(F(11), F(5, 2)))
    expression(f, "POWER(2.5,2.5)", power(F(5, 2), F(5, 2)))
    # the inverse functions and the unit conversions
    expression(f, "ARCCOS(-0.5)", arccos_deg(-half))
    expression(f, "ARCCOS(0.5)", arccos_deg(half))
    expression(f, "ARCSIN(0.5)", arcsin_deg(half))
    expression(f, "ARCCOTG(-1)", arccotg_deg(F(-1)))
    expression(f, "ARCTG(1)", arctg_deg(F(1)))
    expression(f, "RAD(1)", from_radians(F(1)))
    expression(f, "GRAD(3)", grads_to_degrees(F(3)))
    # the period reduction, then the conversion to radians
    expression(f, "SIN(390)", sin_deg(F(390)))
    expression(f, "SIN(-720)", sin_deg(F(-720)))
    expression(f, "SIN(-360)", sin_deg(F(-360)))
    expression(f, "SIN(360)", sin_deg(F(360)))
    expression(f, "COS(-360)", cos_deg(F(-360)))
    expression(f, "COS(60)", cos_deg(F(60)))
    expression(f, "TG(90)", tg_deg(F(90)))
    expression(f, "TG(45)", tg_deg(F(45)))
    expression(f, "COTG(180)", cotg_deg(F(180)))
    expression(f, "COTG(360)", cotg_deg(F(360)))
    # the hyperbolic functions and their inverses
    expression(f, "COSH(1)", cosh(F(1)))
    expression(f, "SINH(-2)", sinh(F(-2)))
    expression(f, "TGH(0.5)", tgh(half))
    expression(f, "COTGH(0.5)", cotgh(half))
    expression(f, "ARGCOSH(1.5)", argcosh(F(3, 2)))
    expression(f, "ARGSINH(2)", argsinh(F(2)))
    expression(f, "ARGSINH(-1~10)", argsinh(-power_of_ten(F(10))))
    expression(f, "ARGSINH(-1~2000)", argsinh(-big))
    expression(f, "ARGTGH(0.5)", argtgh(half))
    expression(f, "ARGCOTGH(2)", argcotgh(F(2)))
    # a negative argument is taken as -ARGSINH(-x) whatever its size: in the formula's own order
    # ARGSINH(-2) would be one unit higher (area_sine(F(-2)) gives ...7C)
    expression(f, "ARGSINH(-2)", argsinh(F(-2)))


def eval_rows():
    f = "eval_test.cpp"
    expression(f, "0.1", parse_number("0.1"))
    # the 21st digit is rounded away while the digits accumulate: one unit below the nearest
    expression(f, "3.14159265358979323846", parse_number("3.14159265358979323846"))
    # the stepped powers of ten lie a unit away from the nearest 1.5e-3, 1e-4 and 1e-28
    expression(f, "1.5~-3", mul(parse_number("1.5"), power_of_ten(F(-3))))
    expression(f, "1~-4", mul(F(1), power_of_ten(F(-4))))
    expression(f, "1~-28", mul(F(1), power_of_ten(F(-28))))
    expression(f, "2~0.5", mul(F(2), power_of_ten(F(1, 2))))
    expression(f, "1.2.3~2", mul(parse_number("1.23"), power_of_ten(F(2))))
    expression(f, "2pi", mul(F(2), PI80))
    expression(f, ".5pi", mul(parse_number("0.5"), PI80))
    expression(f, "1.2.3pi", mul(parse_number("1.23"), PI80))
    expression(f, "3kilo", mul(F(3), F(1000)))
    expression(f, "2e", mul(F(2), EULER))
    expression(f, "2_c", mul(F(2), F(299792458)))
    expression(f, "2^.5", power(F(2), parse_number("0.5")))


def api_rows():
    f = "api_test.cpp"
    # a glued name times a function, as the library's first example computes it
    expression(f, "2pi*sin(30)", mul(mul(F(2), PI80), sin_deg(F(30))))


def numtext_rows():
    f = "numtext_test.cpp"
    for k in range(10):
        row(f, str(8 << k), DECIMAL_POWERS_LARGE[k])
    # at 3 x 10^82, 10^118 and 3 x 10^-3997 the products taken highest first and the nearest value
    # of the true power give two other patterns
    for key, x, n in [("3", 3, 82), ("1", 1, 118), ("3", 3, -3997), ("3", 3, 840), ("3", 3, -840),
                      ("1", 1, 4095), ("1", 1, -4095), ("1", 1, 4100), ("1", 1, -4100), ("1.5L", F(3, 2), 4400),
                      ("1", 1, 4932), ("1", 1, -4940), ("7", 7, -19), ("123", 123, -2)]:
        row(f, f"{key}, {n}", scale_by_power_of_ten(F(x), n))


def mathlib_rows():
    f = "mathlib_test.cpp"
    for n in [-1, -2, -4, -27, -28, -127, -128, -129, -1000, -4931, -4950, 27, 28, 127, 128, 129,
              1000, 4932]:
        row(f, str(n), power_of_ten(F(n)))
    row(f, "2.5L", power_of_ten(F(5, 2)))
    row(f, "-0.5L", power_of_ten(F(-1, 2)))
    row(f, '"Exp10(0.5)", MathKernel::Exp10(0.5L)', f_exp10(F(1, 2)))
    row(f, '"Exp2(0.5)", MathKernel::Exp2(0.5L)', f_exp2(F(1, 2)))
    row(f, '"Exp2(-0.25)", MathKernel::Exp2(-0.25L)', f_exp2(F(-1, 4)))
    row(f, '"Power(10, -2)", MathKernel::Power(10, -2)', power(F(10), F(-2)))
    row(f, '"Power(10, 2.5)", MathKernel::Power(10, 2.5L)', power(F(10), F(5, 2)))
    row(f, '"Power(2, 0.5)", MathKernel::Power(2, 0.5L)', power(F(2), F(1, 2)))
    row(f, '"Power(11, 2.5)", MathKernel::Power(11, 2.5L)', power(F(11), F(5, 2)))


def constants_2018_rows():
    """The physical constants of the CODATA 2018 set: the published figures, each the nearest
    Real80; exact since the SI of 2019 are c, h, e, k and N_A, and so are F = N_A e, R = N_A k,
    hbar = h / (2 pi) and sigma = 2 pi^5 k^4 / (15 h^3 c^2), worked out here exactly (pi to
    210 digits) and rounded once."""
    f = "store_test.cpp"
    c, h, e = F(299792458), F("6.62607015e-34"), F("1.602176634e-19")
    k, n_a = F("1.380649e-23"), F("6.02214076e23")
    with decimal.localcontext(context()) as ctx:
        ctx.prec = 210
        pi_exact = Fraction(decimal_pi())
    published = [
        ("_mp", F("1.67262192369e-27")),  # proton mass
        ("_f", n_a * e),  # Faraday constant, exact
        ("_A0", F("5.29177210903e-11")),  # Bohr radius
        ("_c", c),
        ("_h", h),
        ("_gk", F("6.67430e-11")),  # Newtonian constant of gravitation
        ("_e", e),
        ("_me", F("9.1093837015e-31")),  # electron mass
        ("_u", F("1.66053906660e-27")),  # atomic mass constant
        ("_Na", n_a),
        ("_k", k),
        ("_g", F("9.80665")),  # standard acceleration of gravity, conventional
        ("_r", n_a * k),  # molar gas constant, exact
        ("_e0", F("8.8541878128e-12")),  # vacuum electric permittivity
        ("_u0", F("1.25663706212e-6")),  # vacuum magnetic permeability
        ("_uB", F("9.2740100783e-24")),  # Bohr magneton
        ("_hk", h / (2 * pi_exact)),  # reduced Planck constant, exact
        ("_mn", F("1.67492749804e-27")),  # neutron mass
        ("_R8", F("10973731.568160")),  # Rydberg constant
        ("_o", 2 * pi_exact**5 * k**4 / (15 * h**3 * c**2)),  # Stefan-Boltzmann constant, exact
    ]
    for name, value in published:
        row(f, '"' + name + '"', rounded(value, name))


def from_pattern(text):
    """The Real80 of a pattern "SEEE:MMMMMMMMMMMMMMMM"."""
    head, significand = int(text[:4], 16), int(text[5:], 16)
    return real80(head >> 15, head & 0x7FFF, significand)


def rounded_digits(x, count):
    """The digits of |x| rounded half away from zero to count significant digits, on its exact
    value, and the decimal exponent of the first."""
    a = abs(x)
    d = floor_log2(a) * 30103 // 100000 - 2  # below floor(log10 a), then up to it
    while F(10) ** (d + 1) <= a:
        d += 1
    scaled = a / F(10) ** (d - count + 1)
    digits = scaled.numerator // scaled.denominator
    if scaled - digits >= F(1, 2):
        digits += 1
    if digits == 10**count:
        digits, d = 10 ** (count - 1), d + 1
    return str(digits), d


def plain(digits, place):
    """The digits with the first at 10^place, as a plain decimal."""
    if place < 0:
        return "0." + "0" * (-place - 1) + digits
    if place + 1 >= len(digits):
        return digits + "0" * (place + 1 - len(digits))
    return digits[: place + 1] + "." + digits[place + 1 :]


def exponent_text(e):
    return "E" + ("-" if e < 0 else "+") + str(abs(e))


def significant_text(x, count):
    """FormatSignificant: count digits, zeros kept; fixed from 1e-10 to 1e9 where the digits reach
    the point, scientific otherwise."""
    count = min(max(count, 1), 21)
    if x == 0:
        return "0"
    digits, d = rounded_digits(x, count)
    sign = "-" if x < 0 else ""
    if -10 <= d < count and (d < 9 or (d == 9 and digits == "1" + "0" * (count - 1))):
        return sign + plain(digits, d)
    return sign + digits[0] + ("." + digits[1:] if count > 1 else "") + exponent_text(d)


PREFIXES = "yzafpnum kMGTPEZY"


def engineering_texts(x, count):
    """FormatEngineering with a count of digits: the exponent form and the prefix form."""
    digits, d = rounded_digits(x, count)
    sign = "-" if x < 0 else ""
    third = d // 3
    mantissa = sign + plain(digits, d - 3 * third)
    if third == 0:
        return mantissa, mantissa
    exponent = mantissa + exponent_text(3 * third)
    prefix = mantissa + " " + PREFIXES[third + 8] if -8 <= third <= 8 else exponent
    return exponent, prefix


def forms_rows():
    """The tables of FormatSignificant and FormatEngineering, from the values' exact expansions."""
    f = "num_forms_test.cpp"
    for bits, count in [("3FFC:8000000000000000", 2), ("BFFC:8000000000000000", 2), ("4000:A000000000000000", 1),
                        ("C000:A000000000000000", 1), ("4012:F423F80000000000", 6), ("4012:F423F80000000000", 7),
                        ("3FFF:8000000000000000", 3), ("4005:F000000000000000", 3), ("4005:F000000000000000", 2),
                        ("3FFB:CCCCCCCCCCCCCCCD", 21), ("3FFB:CCCCCCCCCCCCCCCD", 19), ("401C:EE6B280000000000", 10),
                        ("401C:EE6B280000000000", 9), ("0000:0000000000000001", 3), ("7FFE:FFFFFFFFFFFFFFFF", 5),
                        ("403E:8000000000000000", 21), ("4000:C90FDAA22168C235", 0), ("4000:C90FDAA22168C235", 99)]:
        ROWS.append((f, '"' + bits + '", ' + str(count), significant_text(from_pattern(bits), count)))
    for bits, count in [("400F:F120000000000000", 2), ("4002:C000000000000000", 4), ("3FF2:80F98FA376922D95", 3),
                        ("0000:0000000000000001", 2), ("BFE9:FC544EE1BA6FA804", 2)]:
        exponent, prefix = engineering_texts(from_pattern(bits), count)
        ROWS.append((f, '"' + bits + '", ' + str(count) + ', "' + exponent + '"', prefix))


def ln_by_rational_series(y):
    """ln y another way, in fractions alone: y = m 2^k with 1 <= m < 2, ln m = 2 atanh((m - 1) /
    (m + 1)) and ln 2 = 2 atanh(1/3), each series cut where its rest is below 2^-300."""

    def twice_atanh(t):
        total, power, k = Fraction(0), t, 0
        while abs(power) > pow2(-300):
            total += power / (2 * k + 1)
            power *= t * t
            k += 1
        return 2 * total

    k = floor_log2(y)
    m = y / pow2(k)
    return round_real80(k * twice_atanh(Fraction(1, 3)) + twice_atanh((m - 1) / (m + 1)))


def cross_check():
    """Where glibc's logl and this script part, a second way to the same logarithms."""
    for y in [F(3), add(f_sqrt(F(3)), 2), add(f_sqrt(add(mul(F(10**9), F(10**9)), 1)), F(10**9))]:
        assert ln_by_rational_series(y) == f_ln(y), y


def main():
    cross_check()
    builtins_rows()
    eval_rows()
    api_rows()
    numtext_rows()
    mathlib_rows()
    constants_2018_rows()
    forms_rows()
    for file, key, bits in ROWS:
        print(f"{file:20} {key:48} {bits}")
    if "--check" in sys.argv[1:]:
        here = os.path.dirname(os.path.abspath(__file__))
        missing = 0
        for file, key, bits in ROWS:
            with open(os.path.join(here, "..", file), encoding="utf-8") as source:
                text = source.read()
            # {key, "pattern"} as one row of a table, blanks and line breaks aside
            spelled = r"\s*".join(re.escape(word) for word in key.split())
            wanted = re.compile(r"\{\s*" + spelled + r"\s*,\s*\"" + re.escape(bits) + r"\"\s*\}")
            if not wanted.search(text):
                print(f"missing in {file}: {{{key}, \"{bits}\"}}", file=sys.stderr)
                missing += 1
        if missing:
            sys.exit(1)
        print(f"all {len(ROWS)} rows found in the test files")


if __name__ == "__main__":
    main()
