"""kalk.Engine against kalk itself: values and bits, errors with every field and kalk's report,
variables, the line syntax, host functions, angle units, the default engine and threads."""

import decimal
import fractions
import math
import os
import threading
import time

import numpy as np
import pytest
from conftest import kalk_error_report, kalk_json, raw_bits

import kalk

VALUE_TEXTS = [
    "2pi*sin(30)", "1/3", "0.1+0.2", "2^0.5", "-2^2", "7%2", "7\\2", "10!", "3.5!", "1.2.3", "1.5~ -3",
    "1~4000", "1~-4940", "1~-4950", "2^-1074", "e^700", "123456789012345678901234567890", "2kilo", "2e",
    "2_c", "cos(60)", "tg(45)", "arccos(-1)", "arctg(1)", "argsinh(1)", "log(2,1024)", "ln(2)", "comb(5, 52)",
    "grad(100)", "rad(1)", "sqrt(2)*sqrt(2)", "(1+2)*3-4/5", "pi",
]

ERROR_TEXTS = [
    "1/0", "sqrt(-2)", "tan(45)", "log 5", "log(0)", "(2+q7", "(2+q7)", "2 3", "x", "(-3)!", "1~", "1~2~3", "12$4",
    "arcsin(2)", "cotg(0)", "comb(5,2)", "var(5,2)", ")", "2*)", "(1/0", "1+", "log(1,5)", "cotgh(0)", "argcosh(0)",
    "argtgh(1)", "argcotgh(0)", "sin", "2+\u017elu\u0165", "1" * 240, "e^20000",
]


def test_values_have_the_bits_and_display_of_kalk_json(engine):
    for text, expected in zip(VALUE_TEXTS, kalk_json(VALUE_TEXTS)):
        value = engine.evaluate(text)
        assert type(value) is np.longdouble, text
        assert raw_bits(value) == expected["bits"], text
        assert kalk.bits(value) == expected["bits"], text
        assert kalk.display(value) == expected["value"], text


def test_errors_carry_kalk_json_code_position_text_and_message(engine):
    for text, expected in zip(ERROR_TEXTS, kalk_json(ERROR_TEXTS)):
        with pytest.raises(kalk.Error) as raised:
            engine.evaluate(text)
        error = raised.value
        assert isinstance(error, ValueError)
        assert (error.code, error.position, error.text) == (expected["error"]["code"], expected["error"]["pos"],
                                                             expected["error"]["text"]), text
        assert error.message == kalk.error_message(error.code)
        # kalk --json's message is the code's message with the hint in brackets
        shown = error.message + (f" (napoveda: {error.hint})" if error.hint else "")
        assert shown == expected["message"], text
        assert error.line == text


def test_an_error_shows_the_line_and_caret_that_kalk_shows(engine):
    long_middle = "1+" * 30 + "q7" + "+1" * 30
    lines = ["tan(45)", "sqrt(-2)\tx", "sqrt(-2)\x01", "2+\u017elu\u0165+1", long_middle, "2+" * 50 + "(", "9" * 30 + "/0",
             "x = 1/0", "(2+q7"]
    for line in lines:
        with pytest.raises(kalk.Error) as raised:
            engine.run(line)
        report = str(raised.value)
        # kalk shows the line, the caret, then the message; the exception's first line is the message
        shown, caret, message = kalk_error_report(line).split("\n")
        assert report == "\n".join([message, shown, caret]), line


def test_errors_pickle_with_every_field():
    import pickle

    error = kalk.Error(9, 3, "", "Deleni nulou", "", "1/0", (2, 1))
    copy = pickle.loads(pickle.dumps(error))
    assert (copy.code, copy.position, copy.text, copy.message, copy.hint, copy.line, copy.index) == \
        (9, 3, "", "Deleni nulou", "", "1/0", (2, 1))
    assert str(copy) == str(error)


def test_values_go_in_and_out_exactly(engine):
    above_one = np.nextafter(np.longdouble(1), np.longdouble(2))  # no double holds it
    cases = [
        (above_one, raw_bits(above_one)),
        (0.1, raw_bits(np.longdouble(0.1))),  # the double 0.1 exactly, not the decimal 0.1
        (np.float32(0.1), raw_bits(np.longdouble(np.float32(0.1)))),
        (2**63 - 1, "403D:FFFFFFFFFFFFFFFE"),
        (-(2**64) + 1, "C03E:FFFFFFFFFFFFFFFF"),
        (2**64 + 2**63, "403F:C000000000000000"),
        (2**65 + 1, "4040:8000000000000000"),  # below the half: down
        (2**65 + 2, "4040:8000000000000000"),  # a tie to the even significand
        (2**65 + 6, "4040:8000000000000002"),  # a tie to the even significand, up
        (2**65 + 3, "4040:8000000000000001"),  # above the half: up
        (2**128 - 1, "407F:8000000000000000"),  # up to the next power of two
        (np.int64(-7), "C001:E000000000000000"),
        (np.uint64(2**64 - 1), "403E:FFFFFFFFFFFFFFFF"),
        (True, "3FFF:8000000000000000"),
        (np.array(above_one), raw_bits(above_one)),
    ]
    for given, bits in cases:
        engine["v"] = given
        assert raw_bits(engine["v"]) == bits, repr(given)
        assert raw_bits(engine.evaluate("v")) == bits, repr(given)
    for refused in ["1.5", decimal.Decimal("0.1"), fractions.Fraction(1, 3), 1j, np.complex128(1), None]:
        with pytest.raises(TypeError):
            engine["v"] = refused
    with pytest.raises(OverflowError):
        engine["v"] = 2**20000


def test_display_fixed_and_bits_take_values_exactly():
    rows = [
        ("1/3", None), ("2.5", 2), ("2/3", 18), ("1~36", 2), ("-0.125", 2), ("1~-20", 5), ("1~300", 0)
    ]
    lines = [text for text, _ in rows]
    answers = kalk_json(lines)
    for (text, decimals), expected in zip(rows, answers):
        value = kalk.evaluate(text)
        assert kalk.display(value) == expected["value"]
        assert kalk.bits(value) == expected["bits"]
        if decimals is not None:
            assert kalk.fixed(value, decimals) == kalk_json([text], "--fixed", str(decimals))[0]["fixed"], text
    assert kalk.display(float("inf")) == "INF"
    assert kalk.fixed(2.5, 2) == "2.50"


FORM_TEXTS = ["12345.678", "1/3", "-0.000470", "0", "1~-4950", "2^64-1", "-5", "255", "0.5", "1~300", "7e", "2/3~-7",
              "-(2^63)", "999.9996"]


def test_the_further_display_forms_are_those_of_kalk_json():
    values = [kalk.evaluate(text) for text in FORM_TEXTS]

    def in_base_or_display(base):
        def form(value):
            try:
                return kalk.in_base(value, base)
            except ValueError:
                return kalk.display(value)  # kalk shows the other values as without --base
        return form

    for options, field, form in [
        (["--sig", "3"], "sig", lambda v: kalk.significant(v, 3)),
        (["--sig", "21"], "sig", lambda v: kalk.significant(v, 21)),
        (["--eng"], "eng", kalk.engineering),
        (["--eng=si"], "eng", lambda v: kalk.engineering(v, si_prefix=True)),
        (["--eng", "--sig", "2"], "eng", lambda v: kalk.engineering(v, 2)),
        (["--exact"], "exact", kalk.exact),
        (["--base", "16"], "base", in_base_or_display(16)),
        (["--base", "8"], "base", in_base_or_display(8)),
        (["--base", "2"], "base", in_base_or_display(2)),
    ]:
        expected = [answer[field] for answer in kalk_json(FORM_TEXTS, *options)]
        assert [form(v) for v in values] == expected, options
    for value, base in [(0.5, 16), (2.0**64, 16), (255, 10)]:
        with pytest.raises(ValueError):
            kalk.in_base(value, base)


def test_the_exact_form_reads_back_into_the_same_bits():
    rng = np.random.default_rng(7)
    raw = bytearray()
    for _ in range(2000):
        significand = int(rng.integers(0, 2**63, dtype=np.uint64)) | (1 << 63)
        exponent = int(rng.integers(1, 32767)) | (int(rng.integers(0, 2)) << 15)
        raw += significand.to_bytes(8, "little") + exponent.to_bytes(2, "little") + bytes(6)
    values = list(np.frombuffer(bytes(raw), dtype=np.longdouble))
    values += [np.longdouble(0.1), -np.longdouble(0), np.nextafter(np.longdouble(0), np.longdouble(1))]
    engine = kalk.Engine()
    for value in values:
        if np.isfinite(value):
            assert raw_bits(engine.evaluate(kalk.exact(value))) == raw_bits(value), kalk.exact(value)


def test_the_constants_set_chooses_the_physical_constants_values():
    names = [c.name for c in kalk.Engine().constants() if c.name.startswith("_")]
    assert len(names) == 20
    for chosen in [1986, 2018]:
        engine = kalk.Engine()
        engine.constants_set = chosen
        assert engine.constants_set == chosen
        expected = kalk_json(names, "--constants", str(chosen))
        assert [raw_bits(engine[name]) for name in names] == [answer["bits"] for answer in expected], chosen
        program = engine.compile("_c*x", ["x"])
        assert raw_bits(program(1)) == expected[names.index("_C")]["bits"]
    engine.constants_set = 1986
    assert raw_bits(program(1)) == kalk_json(["_c"])[0]["bits"]  # a program reads the new values
    engine.constants_set = 2018
    for copy in [engine.clone(), __import__("pickle").loads(__import__("pickle").dumps(engine))]:
        assert copy.constants_set == 2018
    with pytest.raises(kalk.Error) as raised:
        engine.constants_set = 2010
    assert raised.value.code == 39 and engine.constants_set == 2018


def test_the_library_texts_in_both_languages():
    texts = ["1/0", "sqrt(-2)", "arcsin(2)"]
    for language in ["cs", "en"]:
        expected = kalk_json(texts, "--lang", language)
        for text, answer in zip(texts, expected):
            assert kalk.error_message(answer["error"]["code"], language) == answer["message"], text
    assert kalk.error_message(9, "en") == "Division by zero"
    czech, english = kalk.describe_function("log"), kalk.describe_function("LOG", "en")
    assert czech.description != english.description and czech.example == english.example
    with pytest.raises(ValueError):
        kalk.error_message(9, "de")


def test_variables_hide_constants_and_keep_their_order(engine):
    assert engine["pi"] == engine.evaluate("pi")
    engine["Pi"] = 3
    engine["b"] = 1
    engine["a"] = 2
    assert engine.evaluate("pi") == 3 and engine["PI"] == 3
    assert [v.name for v in engine.variables()] == ["PI", "B", "A"]
    assert [(v.value, v.description) for v in engine.variables()] == [(3, ""), (1, ""), (2, "")]
    del engine["pi"]
    assert raw_bits(engine["pi"]) == "4000:C90FDAA22168C235"
    assert "pi" in engine and "a" in engine and "nothing" not in engine
    with pytest.raises(KeyError):
        engine["nothing"]
    with pytest.raises(KeyError):
        del engine["nothing"]


def test_constants_are_those_that_lister_shows(engine):
    golden = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data", "lister.golden")
    shown = open(golden, encoding="utf-8").read().splitlines()[1:]  # after the heading
    constants = engine.constants()
    assert len(constants) == 42 == len(shown)
    for constant, line in zip(constants, shown):
        assert line.startswith(f"{constant.name}= {kalk.display(constant.value).strip()}"), line
        assert line.endswith(f"({constant.description})"), line
    assert list(engine)[:42] == constants
    engine["x"] = 1
    assert list(engine)[42:] == engine.variables() and len(engine) == 43


@pytest.mark.parametrize("name, code, position", [
    ("1x", 29, 1), ("a-b", 29, 2), ("x" * 41, 30, 41), ("sin", 31, 1), ("ans", 34, 1),
])
def test_a_name_that_no_variable_may_have_is_refused_with_its_error(engine, name, code, position):
    with pytest.raises(kalk.Error) as raised:
        engine[name] = 1
    assert (raised.value.code, raised.value.position, raised.value.line) == (code, position, name)
    if code != 29:
        with pytest.raises(kalk.Error):
            del engine[name]


def test_run_reads_kalk_lines_and_keeps_ans(engine):
    line = engine.run("x = 5")
    assert (line.kind, line.value, line.name, line.message) == ("assigned", 5, "X", "Nova promenna X= 5")
    assert engine.last_result == 5
    assert engine.run("x*2") == kalk.Line("value", 10, None, None)
    assert engine.evaluate("ans+1") == 11
    assert engine.run("  \t ").kind == "blank" and engine.last_result == 10
    assert engine.run("x =") == kalk.Line("deleted", None, "X", "Zrusena promenna X")
    with pytest.raises(kalk.Error) as raised:
        engine.run("y = 2+q")
    assert (raised.value.code, raised.value.position) == (18, 7)
    engine.last_result = np.nextafter(np.longdouble(2), np.longdouble(3))
    assert raw_bits(engine.evaluate("ans")) == "4000:8000000000000001"


def test_evaluate_reads_from_its_start_and_counts_from_the_text_beginning(engine):
    assert engine.evaluate("1+2+3", start=3) == 5
    with pytest.raises(kalk.Error) as raised:
        engine.evaluate("xx1/0", start=3)
    assert raised.value.position == 5


def test_angle_units_match_kalk_in_each_unit(engine):
    texts = ["sin(pi/6)", "arctg(1)", "cos(100)", "rad(1)", "deg(1)", "grad(1)"]
    for unit in ["deg", "rad", "grad"]:
        engine.angle_unit = unit
        assert engine.angle_unit == unit
        expected = kalk_json(texts, "--angle", unit)
        assert [raw_bits(engine.evaluate(t)) for t in texts] == [e["bits"] for e in expected], unit
    engine.angle_unit = 0
    assert engine.angle_unit == "deg"
    for wrong in ["turn", 3, -1]:
        with pytest.raises(kalk.Error) as raised:
            engine.angle_unit = wrong
        assert raised.value.code == 39
    assert engine.angle_unit == "deg"


def test_host_functions_take_and_give_values_exactly(engine):
    def up(x):
        assert type(x) is np.longdouble
        return np.nextafter(x, np.longdouble("inf"))

    engine["hyp"] = 7  # hidden by the function of its name
    engine.define_function("up", up)
    engine.define_function("hyp", lambda a, b: np.sqrt(a * a + b * b))
    assert engine.functions() == {"UP": 1, "HYP": 2}
    assert raw_bits(engine.evaluate("up 1")) == "3FFF:8000000000000001"
    assert raw_bits(engine.evaluate("hyp(3, 4)")) == raw_bits(engine.evaluate("sqrt(3*3+4*4)"))
    engine.define_function("total", lambda *values: sum(values), arguments=3)
    assert engine.evaluate("total(1, 2, 3)") == 6
    with pytest.raises(kalk.Error) as raised:
        engine.evaluate("total(1, 2)")
    assert raised.value.code == 8  # the built-ins' comma error
    assert engine.evaluate("hyp(6, 8)") == 10
    with pytest.raises(kalk.Error) as raised:
        engine["hyp"] = 8
    assert raised.value.code == 31
    engine.undefine_function("hyp")
    assert engine.evaluate("hyp") == 7
    with pytest.raises(kalk.Error) as raised:
        engine.undefine_function("hyp")
    assert raised.value.code == 18
    with pytest.raises(kalk.Error) as raised:
        engine.define_function("sin", up)
    assert raised.value.code == 31
    with pytest.raises(TypeError):
        engine.define_function("many", lambda *values: 0)  # how many arguments: not said
    with pytest.raises(TypeError):
        engine.define_function("nothing", 5)


def test_a_host_function_refuses_by_value_and_arithmetic_errors(engine):
    engine.define_function("root", math.sqrt)
    engine.define_function("inverse", lambda x: 1 / float(x))
    for text, position, message in [("root(-1)", 5, "math domain error"), ("2*inverse(0)", 10, "float division by zero")]:
        with pytest.raises(kalk.Error) as raised:
            engine.evaluate(text)
        assert (raised.value.code, raised.value.position, raised.value.text) == (37, position, message)
    engine.define_function("long", lambda x: (_ for _ in ()).throw(ValueError("\u017e" * 200)))
    with pytest.raises(kalk.Error) as raised:
        engine.evaluate("long(1)")
    assert raised.value.text == "\u017e" * 127  # cut at a character, within 255 bytes


def test_other_exceptions_of_a_host_function_leave_the_call_as_they_are(engine):
    calls = []

    def broken(x):
        calls.append(x)
        raise KeyError("broken")

    engine.define_function("broken", broken)
    with pytest.raises(KeyError):
        engine.evaluate("broken(1) + broken(2)")
    assert calls == [1]  # nothing more is called once an exception waits
    engine.define_function("wrong", lambda x: "text")
    with pytest.raises(TypeError):
        engine.evaluate("wrong(1)")
    # a call of the engine that is calling: error 38 from the inner call, raised as it is
    engine.define_function("again", lambda x: engine.evaluate("1"))
    with pytest.raises(kalk.Error) as raised:
        engine.evaluate("again(1)")
    assert raised.value.code == 38
    other = kalk.Engine()
    engine.define_function("other", lambda x: other.evaluate("x*2") if other.run(f"x = {float(x)}") else 0)
    assert engine.evaluate("other(21)") == 42
    assert engine.evaluate("1+1") == 2


def test_clones_and_pickles_keep_the_engine(engine):
    import pickle

    engine["r"] = np.nextafter(np.longdouble(1), np.longdouble(0))
    engine.angle_unit = "rad"
    engine.last_result = 7
    engine.define_function("twice", _twice)
    for copy in [engine.clone(), pickle.loads(pickle.dumps(engine))]:
        assert raw_bits(copy["r"]) == raw_bits(engine["r"])
        assert copy.angle_unit == "rad" and copy.last_result == 7 and copy.evaluate("twice(r)") == engine.evaluate("2r")
        copy["r"] = 1
        assert engine["r"] != 1


def _twice(x):
    return 2 * x


def test_look_up_says_what_a_name_means(engine):
    engine["x"] = 2
    engine.define_function("f", _twice)
    assert engine.look_up("sin") == kalk.Meaning("function", "SIN", None, None)
    assert engine.look_up("f") == kalk.Meaning("host function", "F", None, None)
    assert engine.look_up("x") == kalk.Meaning("variable", "X", 2, None)
    assert engine.look_up("e").kind == "constant" and engine.look_up("e").description
    assert engine.look_up("nothing") is None


def test_the_built_in_functions_and_their_help():
    names = kalk.function_names()
    assert len(names) == 36 and "SIN" in names and "RANDOM" in names
    help = kalk.describe_function("log")
    assert (help.name, help.arguments, help.example, help.example_value) == ("LOG", "(a, b)", "LOG(2, 1024)", "10")
    assert kalk.display(kalk.evaluate(help.example)) == help.example_value
    with pytest.raises(KeyError):
        kalk.describe_function("tan")


def test_the_default_engine_serves_the_module_functions():
    assert kalk.evaluate("2+2") == 4
    kalk.run("module_test = 3")
    try:
        assert kalk.default_engine["module_test"] == 3
        program = kalk.compile("module_test*x", ["x"])
        assert program(x=2) == 6
    finally:
        del kalk.default_engine["module_test"]


def test_the_gil_is_released_while_the_engine_computes():
    # While the main thread runs a long batch with no host function (so that nothing of Python
    # runs on its thread meanwhile), another thread counts in Python, noting the time of each
    # count: with the GIL held through the batch, no count could fall within it.
    program = kalk.Engine().compile("sin(x)*cos(x) + sqrt(x)", ["x"])
    x = np.arange(1_500_000, dtype=np.longdouble)
    stamps = []
    running, stop = threading.Event(), threading.Event()

    def counter():
        running.set()
        while not stop.is_set():
            stamps.append(time.perf_counter())
            sum(range(200))

    thread = threading.Thread(target=counter)
    thread.start()
    running.wait()
    try:
        start = time.perf_counter()
        program(x=x)
        end = time.perf_counter()
    finally:
        stop.set()
        thread.join()
    margin = (end - start) / 10
    assert any(start + margin < t < end - margin for t in stamps)


def test_a_thread_waiting_for_the_engine_lets_other_threads_run():
    # One thread holds the engine in a host function that waits for the main thread; a second
    # thread's call waits for the engine without the GIL, so that the main thread gets to answer.
    engine = kalk.Engine()
    inside, answer = threading.Event(), threading.Event()
    engine.define_function("hold", lambda x: inside.set() or answer.wait(60) and x)
    results = {}
    first = threading.Thread(target=lambda: results.setdefault("first", engine.evaluate("hold(1)")))
    first.start()
    inside.wait(60)
    entering = threading.Event()
    second = threading.Thread(target=lambda: entering.set() or results.setdefault("second", engine.evaluate("2")))
    second.start()
    entering.wait(60)
    answer.set()  # (a second thread that held the GIL while it waits for the engine would stop this)
    first.join(60)
    second.join(60)
    assert results == {"first": 1, "second": 2}


def test_one_engine_shared_by_threads_gives_every_thread_its_bits():
    engine = kalk.Engine()
    texts = [f"sqrt({n})*sin({n})" for n in range(1, 41)]
    expected = [raw_bits(engine.evaluate(t)) for t in texts]
    failures = []

    def worker(offset):
        for i in range(400):
            k = (i + offset) % len(texts)
            if raw_bits(engine.evaluate(texts[k])) != expected[k]:
                failures.append(texts[k])

    threads = [threading.Thread(target=worker, args=(t,)) for t in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
