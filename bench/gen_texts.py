#!/usr/bin/env python3
"""Writes evaluator texts, one a line, for comparing two builds of kalk bit for bit.

Usage: gen_texts.py COUNT [SEED] > texts.txt

The texts are valid and invalid alike: numbers of every shape (long digit runs, surplus points,
"~" exponents with and without a sign, blanks around the sign, refused exponents), glued names,
variables, constants and the 36 functions in every calling form, every operator with and without
blanks, deep brackets, errors of every code, stray bytes (tabs, "#", high bytes, control bytes),
assignments and deletions, and long texts up to and over 239 characters. The same COUNT and SEED
always give the same lines. No line holds a line feed or a carriage return, which would split it.
"""

import random
import sys

FUNCTIONS_ONE = ["COS", "SIN", "TG", "COTG", "EXP", "LN", "LOG10", "LOG2", "ARCCOS", "ARCSIN",
                 "ARCTG", "ARCCOTG", "SQRT", "SQR", "TRUNC", "ROUND", "ABS", "POWER2", "POWER10",
                 "FRAC", "COSH", "SINH", "TGH", "COTGH", "ARGCOSH", "ARGSINH", "ARGTGH",
                 "ARGCOTGH", "RAD", "DEG", "GRAD"]
FUNCTIONS_TWO = ["LOG", "POWER", "COMB", "VAR"]
CONSTANTS = ["ans", "e", "pi", "_mp", "_f", "_a0", "_c", "_h", "_gk", "_e", "_me", "_u", "_na",
             "_k", "_g", "_r", "_e0", "_u0", "_ub", "_hk", "_mn", "_r8", "_o", "zetta", "exa",
             "peta", "tera", "giga", "mega", "kilo", "hecta", "deca", "deci", "centi", "mili",
             "micro", "nano", "piko", "femto", "atto", "zepto", "yokto"]
VARIABLES = ["x", "y", "abc", "_v1", "Q7", "sin2", "long_variable_name_12345"]
UNKNOWN = ["q7", "zz", "E5", "SIN2", "sin!", "pix", "_", "a.b", "x~2", "LOG1O", "ABCDEFGHIJK"]
STRAY = ["#", "\t", ",", ";", "=", "$", "&", "'", "\"", "?", "@", "[", "]", "{", "}", "|", "`",
         "<", ">", ":", "\x01", "\x7f", "\x80", "\xe9", "\xff", "\x00", "~", "_", "."]
OPERATORS = ["+", "-", "*", "/", "%", "\\", "^"]


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def chance(self, p):
        return self.r.random() < p

    def pick(self, items):
        return items[self.r.randrange(len(items))]

    def blanks(self):
        if self.chance(0.8):
            return ""
        return " " * self.pick([1, 1, 1, 2, 3])

    def case(self, name):
        mode = self.r.randrange(4)
        if mode == 0:
            return name.upper()
        if mode == 1:
            return name.lower()
        if mode == 2:
            return name.capitalize()
        return "".join(c.upper() if self.chance(0.5) else c.lower() for c in name)

    def digits(self, count):
        return "".join(self.pick("0123456789") for _ in range(count))

    def mantissa(self):
        shape = self.r.randrange(14)
        if shape == 0:
            return self.digits(self.r.randint(1, 3))
        if shape == 1:
            return self.digits(self.r.randint(15, 22))  # around the exact 64-bit range
        if shape == 2:
            return self.digits(self.r.randint(23, 60))
        if shape == 3:
            return "." + self.digits(self.r.randint(1, 30))
        if shape == 4:
            return self.digits(self.r.randint(1, 5)) + "."
        if shape == 5:
            return "."
        if shape == 6:  # surplus points
            parts = [self.digits(self.r.randint(0, 4)) for _ in range(self.r.randint(2, 5))]
            return ".".join(parts) or "."
        if shape == 7:
            return "0" * self.r.randint(1, 25) + self.digits(self.r.randint(1, 5))
        if shape == 8:
            return "0." + "0" * self.r.randint(0, 30) + self.digits(self.r.randint(1, 20))
        if shape == 9:
            return self.pick(["18446744073709551615", "18446744073709551616", "18446744073709551617",
                              "9223372036854775807", "9223372036854775808", "3.14159265358979323846",
                              "0.1", "0.000000000000000000000000001", "1" + "0" * 30])
        whole = self.digits(self.r.randint(1, 12))
        frac = self.digits(self.r.randint(1, 20))
        return whole + "." + frac

    def exponent(self):
        shape = self.r.randrange(6)
        if shape == 0:
            return str(self.r.randint(0, 40))
        if shape == 1:
            return str(self.r.randint(0, 5000))
        if shape == 2:
            return self.digits(self.r.randint(1, 3)) + "." + self.digits(self.r.randint(0, 3))
        if shape == 3:
            return self.pick(["4931", "4932", "4933", "4951", "4950", "127", "128", "0", "00"])
        if shape == 4:
            return self.digits(self.r.randint(1, 25))
        return self.pick(["", "x", "3#", "1.2.3", "2~3", "+3", "e", "\t"])

    def number(self):
        m = self.mantissa()
        shape = self.r.randrange(12)
        if shape < 6:
            return m
        if shape == 6:
            return m + "~" + self.exponent()
        if shape == 7:
            return m + "~" + self.blanks() + self.pick("+-") + self.blanks() + self.exponent()
        if shape == 8:  # a glued name
            return m + self.case(self.pick(CONSTANTS + VARIABLES + UNKNOWN))
        if shape == 9:  # a glued function
            return m + self.case(self.pick(FUNCTIONS_ONE)) + self.argument(1)
        if shape == 10:  # refused characters in the literal
            return m + self.pick(STRAY + ["x~+2", "~", "~ ", "~#", "E5", "!", "~~"]) + self.pick(["", "3", "x"])
        return self.pick(["1~", "1.5~", "1.5~ 3", "1~2~3", "1x~+2", "12#4", ".5#", "1.5~+3#",
                          "1.5~ + 3", "2~0.5", "1E5", "2e", "2pi", ".5pi", "3kilo", "2_c", "1~-",
                          "1~+", "0~-5000", "9~4932", "1.1~-4951"])

    def name_call(self, depth):
        kind = self.r.randrange(10)
        if kind < 5:
            return self.case(self.pick(FUNCTIONS_ONE)) + self.argument(depth)
        if kind < 7:
            name = self.case(self.pick(FUNCTIONS_TWO))
            return name + self.blanks() + self.two_arguments(depth)
        if kind == 7:
            return self.case(self.pick(CONSTANTS))
        if kind == 8:
            return self.case(self.pick(VARIABLES + UNKNOWN))
        return self.case("RANDOM") + self.pick(["", "(2)", " 2", "*2"])

    def argument(self, depth):
        form = self.r.randrange(6)
        if form < 3:
            return self.blanks() + "(" + self.expr(depth + 1) + ")" + self.pick(["", "", "!", "!!"])
        if form == 3:
            return " " + self.pick(["", "-", "+"]) + self.blanks() + self.operand(depth + 1)
        if form == 4:
            return self.pick(["-", "+"]) + self.operand(depth + 1)
        return self.pick(["", " ", "!", "2", "(", "(1", "(1,2)", ")"])

    def two_arguments(self, depth):
        if self.chance(0.85):
            a = self.expr(depth + 1)
            b = self.expr(depth + 1)
            return ("(" + self.blanks() + a + self.blanks() + "," + self.blanks() + b +
                    self.blanks() + ")" + self.pick(["", "", "!"]))
        return self.pick(["", " 2,3", "(2 3)", "(2,3", "(2", "(", "(,)", "(2,)", "(,3)",
                          "2", "((2),(3))", "(2;3)"])

    def operand(self, depth):
        kind = self.r.randrange(10)
        if kind < 5 or depth > 6:
            return self.number()
        if kind < 8:
            return self.name_call(depth)
        if kind == 8:
            return "(" + self.blanks() + self.expr(depth + 1) + self.blanks() + self.pick([")", ")", ")", ""])
        return self.pick(STRAY) + self.pick(["", "5", "x"])

    def factor(self, depth):
        text = self.operand(depth)
        if self.chance(0.1):
            text += self.blanks() + "!" * self.r.randint(1, 3)
        if self.chance(0.15):
            text = self.pick(["-", "+", "--", "-+", "- "]) + self.blanks() + text
        if self.chance(0.05):
            text += "(" + self.expr(depth + 1) + ")"  # implicit multiplication
        return text

    def expr(self, depth=0):
        count = 1 if depth > 4 else self.r.randint(1, 4 if depth == 0 else 2)
        text = self.factor(depth)
        for _ in range(count - 1):
            text += self.blanks() + self.pick(OPERATORS) + self.blanks() + self.factor(depth)
        return text

    # --- mostly valid texts, with values near the domain edges of the functions ---

    def clean_number(self):
        shape = self.r.randrange(8)
        if shape < 3:
            return str(self.r.randint(0, 1000))
        if shape == 3:
            return self.digits(self.r.randint(1, 4)) + "." + self.digits(self.r.randint(1, 6))
        if shape == 4:
            return self.pick(["0", "1", "2", "0.5", "90", "180", "270", "360", "45", "30", "60",
                              "1~4000", "1~-4000", "0.1", "3", "10", "1.5", "100", "720", "1~10"])
        if shape == 5:
            return self.digits(self.r.randint(1, 3)) + "~" + self.pick(["", "+", "-"]) + str(self.r.randint(0, 30))
        if shape == 6:
            return self.mantissa()
        return str(self.r.randint(1, 9)) + self.case(self.pick(CONSTANTS[:8] + ["kilo", "mega", "mili"]))

    def clean_operand(self, depth):
        kind = self.r.randrange(10)
        if kind < 6 or depth > 3:
            return self.clean_number()
        if kind < 8:
            name = self.case(self.pick(FUNCTIONS_ONE))
            if self.chance(0.7):
                return name + "(" + self.clean_expr(depth + 1) + ")"
            return name + " " + self.pick(["", "-"]) + self.clean_number()
        if kind == 8:
            name = self.case(self.pick(FUNCTIONS_TWO))
            return name + "(" + self.clean_expr(depth + 1) + "," + self.blanks() + self.clean_expr(depth + 1) + ")"
        return "(" + self.clean_expr(depth + 1) + ")"

    def clean_expr(self, depth=0):
        count = 1 if depth > 2 else self.r.randint(1, 4 if depth == 0 else 2)
        text = ""
        for i in range(count):
            if i > 0:
                text += self.blanks() + self.pick(OPERATORS) + self.blanks()
            factor = self.clean_operand(depth)
            if self.chance(0.1):
                factor = self.pick(["-", "+"]) + factor
            if self.chance(0.05):
                factor += "!"
            text += factor
        return text

    def mutate(self, text):
        data = list(text)
        for _ in range(self.r.randint(1, 3)):
            where = self.r.randint(0, len(data))
            action = self.r.randrange(3)
            piece = self.pick(STRAY + OPERATORS + ["(", ")", "!", " ", "~", "1", "."])
            if action == 0 or not data:
                data.insert(where, piece)
            elif action == 1:
                del data[min(where, len(data) - 1)]
            else:
                data[min(where, len(data) - 1)] = piece
        return "".join(data)

    def long_text(self):
        target = self.pick([200, 230, 238, 239, 240, 241, 250, 300])
        shape = self.r.randrange(4)
        if shape == 0:
            depth = self.r.randint(50, 130)
            text = "(" * depth + "1" + ")" * self.r.randint(0, depth)
            return text[:target] if self.chance(0.5) else text
        if shape == 1:
            text = self.expr()
            while len(text) < target:
                text += self.pick(OPERATORS) + self.expr()
            return text[:target]
        if shape == 2:
            text = "1"
            while len(text) < target:
                text += self.pick(["+", "-", "*", "/"]) + self.digits(self.r.randint(1, 3))
            return text[:target]
        return self.pick(["2^", "SIN(", "-(", "POWER(2,"]) * (target // 4)

    def line(self):
        kind = self.r.randrange(100)
        if kind < 35:
            text = self.clean_expr()
        elif kind < 55:
            text = self.expr()
        elif kind < 70:
            text = self.mutate(self.expr())
        elif kind < 78:
            text = self.number()
        elif kind < 83:
            text = self.long_text()
        elif kind < 88:
            name = self.case(self.pick(VARIABLES + ["sin", "pi", "1x", "x y"]))
            text = name + self.blanks() + "=" + self.blanks() + (self.expr() if self.chance(0.85) else "")
        elif kind < 92:
            text = self.pick(["", " ", "  ", "\t", "-", "+", "2+", "2*", "2^", "(", ")", "2 3", "2 pi",
                              "--2", "#5", "(-3)!", "-3!", "3!!", "0^-1", "(-8)^(1/3)", "1/0", "1%0",
                              "1\\0", "1%0.5", "7%2", "7\\2", "-7\\2", "2(3)^2", "SIN", "POWER",
                              "POWER 2,3", "POWER(2 3)", "POWER(2,3", "1+\t2", "(1+2]", "TG(90)",
                              "TG 270", "COTG(180)", "COTG 0", "LOG(1,5)", "LOG(0,5)", "LOG(2,0)",
                              "COMB(5,3)", "VAR(5,3)", "COMB(3,5)", "ARGTGH(1)", "ARGCOTGH(1)",
                              "COTGH 0", "ARGCOSH 0.5", "SQRT(-4)", "ARCSIN 2", "ARCCOS -2", "LN 0",
                              "LOG10(-1)", "LOG2 0", "TG(-90)", "COTG(360)", "TG(1~30)"])
        else:
            text = self.factor(0)
        return text.replace("\n", " ").replace("\r", " ")


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    gen = Gen(seed)
    out = sys.stdout.buffer
    for _ in range(count):
        out.write(gen.line().encode("latin-1") + b"\n")


if __name__ == "__main__":
    main()
