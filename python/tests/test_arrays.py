"""kalk.Program over numpy arrays: every element as Engine.evaluate gives it with the element's
values in variables, bit for bit, whatever the shapes, types, layouts, threads and error modes."""

import gc

import numpy as np
import pytest
from conftest import element_bits, raw_bits, value_bytes

import kalk

EDGES = np.array([0, 1, -1, 0.5, -2.5, 3, 7, 45, 90, 1e-300, 1e300, 2**63, -1e4000, 1 / 3], dtype=np.longdouble)

TEXTS = [
    "2pi*sin(x) + y", "x^y", "sqrt(x) - y/3", "x%y", "x\\y", "log(x, y)", "arcsin(x/y)", "x! + y", "comb(x, y)",
    "1/(x-y)", "tg(x)*cotg(y)", "x*y*1~4000",
]


def reference(engine, text, names, columns):
    """Each element evaluated on its own, with its values in variables of the parameters' names:
    the value bits and the error code."""
    bits, codes = [], []
    for row in zip(*(np.asarray(c, dtype=np.longdouble).ravel() for c in columns)):
        for name, value in zip(names, row):
            engine[name] = value
        try:
            bits.append(raw_bits(engine.evaluate(text)))
            codes.append(0)
        except kalk.Error as error:
            bits.append(None)
            codes.append(error.code)
    return bits, codes


@pytest.mark.parametrize("text", TEXTS)
def test_every_element_is_what_evaluate_gives(text):
    engine = kalk.Engine()
    program = engine.compile(text, ["x", "y"])
    x = EDGES.reshape(-1, 1)
    y = EDGES[::-1].reshape(1, -1)
    values, codes = program(x=x, y=y, errors="mask")
    assert values.shape == codes.shape == (len(EDGES), len(EDGES))
    assert values.dtype == np.longdouble and codes.dtype == np.int32
    columns = np.broadcast_arrays(x, y)
    bits, expected_codes = reference(kalk.Engine(), text, ["x", "y"], columns)
    assert codes.ravel().tolist() == expected_codes
    got = element_bits(values)
    assert [g if c == 0 else None for g, c in zip(got, expected_codes)] == bits
    assert np.isnan(values.ravel()[np.array(expected_codes) != 0]).all()
    nan_values = program(x, y, errors="nan")
    assert element_bits(nan_values) == got


def test_raise_gives_the_first_failed_element_in_c_order_with_the_error_of_evaluate():
    engine = kalk.Engine()
    program = engine.compile("sqrt(x)+1/y", ["x", "y"])
    x = np.array([[4, 9, -2], [1, -3, 0]], dtype=np.longdouble)
    y = np.array([1, 0, 5], dtype=np.longdouble)
    with pytest.raises(kalk.Error) as raised:
        program(x, y)
    error = raised.value
    assert error.index == (0, 1)
    engine["x"], engine["y"] = 9, 0
    with pytest.raises(kalk.Error) as alone:
        engine.evaluate("sqrt(x)+1/y")
    assert (error.code, error.position, error.text, error.line) == (alone.value.code, alone.value.position,
                                                                    alone.value.text, "sqrt(x)+1/y")
    assert "(prvek [0, 1])" in str(error).split("\n")[0]
    with pytest.raises(kalk.Error) as raised:
        program(x=np.array([4, -2.5]), y=1)
    assert (raised.value.code, raised.value.text, raised.value.index) == (14, " -2.5", (1,))


def test_broadcasting_follows_numpy():
    program = kalk.Engine().compile("x*10+y", ["x", "y"])
    x = np.arange(3).reshape(3, 1, 1)
    y = np.arange(4).reshape(1, 4)
    out = program(x=x, y=y)
    assert out.shape == (3, 1, 4) and out.dtype == np.longdouble
    assert (out == (x * 10 + y).astype(np.longdouble)).all()
    assert program(x=np.arange(3), y=5).tolist() == [5, 15, 25]
    with pytest.raises(ValueError):
        program(x=np.arange(3), y=np.arange(4))
    empty = program(x=np.zeros((0, 3)), y=1)
    assert empty.shape == (0, 3) and empty.dtype == np.longdouble


def test_inputs_of_every_numeric_type_go_in_exactly():
    program = kalk.Engine().compile("x*3", ["x"])
    doubles = np.array([0.1, -1 / 3, 1e-310, 2.0**-1074, 1e308])
    expected = element_bits(program(x=doubles.astype(np.longdouble)))
    assert element_bits(program(x=doubles)) == expected
    assert element_bits(program(x=list(doubles))) == expected
    assert element_bits(program(x=np.float32([0.1, 3]))) == element_bits(
        program(x=np.float32([0.1, 3]).astype(np.longdouble)))
    big = np.array([2**63 - 1, -(2**63)], dtype=np.int64)
    assert element_bits(program(x=big)) == element_bits(program(x=big.astype(np.longdouble)))
    assert raw_bits(program(x=2**65 + 3)) == raw_bits(program(x=np.longdouble(2**65 + 4)))
    for refused in [np.array([1j]), np.array(["1"]), np.array([object()]), np.array([2**70])]:
        with pytest.raises(TypeError):
            program(x=refused)


def test_layouts_that_need_copies_give_what_contiguous_arrays_give():
    program = kalk.Engine().compile("sin(x)*y - x", ["x", "y"])
    rng = np.random.default_rng(22)
    base = (rng.standard_normal((301, 407)) * 1000).astype(np.longdouble)
    y = (rng.standard_normal(407) * 10).astype(np.longdouble)
    expected = program(x=np.ascontiguousarray(base), y=np.broadcast_to(y, base.shape).copy())
    for x in [base, np.asfortranarray(base), base.T.copy().T]:
        assert element_bits(program(x=x, y=y)) == element_bits(expected)
    strided = base[::2, ::3]
    assert element_bits(program(x=strided, y=y[::3])) == element_bits(expected[::2, ::3])
    # rows beyond one buffer of the iterator, with a number broadcast over them
    long = rng.standard_normal(300_007).astype(np.longdouble)
    assert element_bits(program(x=long, y=2.5, threads=3)) == element_bits(
        program(x=long, y=np.full(long.shape, 2.5, dtype=np.longdouble)))


def test_numbers_give_a_longdouble_as_evaluate_does():
    engine = kalk.Engine()
    program = engine.compile("2pi*sin(x) + y", ["x", "y"])
    engine["x"], engine["y"] = 30, 0.25
    value = program(30, 0.25)
    assert type(value) is np.longdouble and raw_bits(value) == raw_bits(engine.evaluate("2pi*sin(x) + y"))
    assert type(program(np.array(30), np.array(0.25))) is np.longdouble
    assert program(x=1, y=2, errors="mask")[1] == 0
    divide = engine.compile("1/x", ["x"])
    value, code = divide(0, errors="mask")
    assert np.isnan(value) and code == 9
    assert np.isnan(divide(0, errors="nan"))
    with pytest.raises(kalk.Error) as raised:
        divide(0)
    assert (raised.value.code, raised.value.index) == (9, None)
    assert kalk.Engine().compile("2+2")() == 4


@pytest.mark.parametrize("threads", [0, 2, 3, 8])
def test_threads_split_the_rows_without_changing_a_bit(threads):
    program = kalk.Engine().compile("sqrt(x)*ln(x+2)/y", ["x", "y"])
    rng = np.random.default_rng(threads)
    x = (rng.standard_normal(200_001) * 100).astype(np.longdouble)
    y = rng.integers(-3, 3, 200_001)
    one_values, one_codes = program(x=x, y=y, errors="mask", threads=1)
    values, codes = program(x=x, y=y, errors="mask", threads=threads)
    assert (codes == one_codes).all() and (codes != 0).any()
    assert value_bytes(values) == value_bytes(one_values)


def test_random_draws_in_the_order_of_the_elements_whatever_the_threads():
    engine = kalk.Engine()
    twin = engine.clone()  # the same place in the random sequence
    program = engine.compile("random*x", ["x"])
    x = np.arange(1, 201, dtype=np.longdouble).reshape(20, 10)
    drawn = program(x=x, threads=8)
    expected = []
    for value in x.ravel():
        twin["x"] = value
        expected.append(raw_bits(twin.evaluate("random*x")))
    assert element_bits(drawn) == expected


def test_host_functions_run_in_batches_as_in_evaluate():
    engine = kalk.Engine()
    engine.define_function("half", lambda v: v / 2 if v >= 0 else (_ for _ in ()).throw(ValueError("zaporne")))
    program = engine.compile("half(x)+1", ["x"])
    x = np.array([4, -1, 3], dtype=np.longdouble)
    values, codes = program(x=x, errors="mask", threads=4)
    assert codes.tolist() == [0, 37, 0] and values[0] == 3 and values[2] == np.longdouble(2.5)
    with pytest.raises(kalk.Error) as raised:
        program(x=x)
    assert (raised.value.code, raised.value.text, raised.value.index) == (37, "zaporne", (1,))
    calls = []

    def broken(v):
        calls.append(v)
        raise RuntimeError("broken")

    engine.define_function("half", broken)
    with pytest.raises(RuntimeError):
        program(x=x, errors="nan")
    assert calls == [4]


def test_values_are_given_by_position_or_by_name():
    program = kalk.Engine().compile("a-b", ["a", "B"])
    assert program(5, 3) == program(a=5, b=3) == program(5, B=3) == 2
    assert program.parameters == ("a", "B") and program.text == "a-b"
    for call in [lambda: program(1), lambda: program(1, 2, 3), lambda: program(1, c=2), lambda: program(1, 2, A=3)]:
        with pytest.raises(TypeError):
            call()
    for options in [{"threads": -1}, {"errors": "ignore"}]:
        with pytest.raises(ValueError):
            program(1, 2, **options)
    named = kalk.Engine().compile("threads+errors", ["threads", "errors"])
    assert named(1, 2) == 3


@pytest.mark.parametrize("parameters, code", [(["1x"], 29), (["x", "X"], 39), (["sin"], 31), (["ans"], 34),
                                               ([f"p{i}" for i in range(65)], 39)])
def test_a_bad_parameter_list_is_refused_at_compile(parameters, code):
    with pytest.raises(kalk.Error) as raised:
        kalk.Engine().compile("1", parameters)
    assert raised.value.code == code


def test_a_program_reads_the_engine_as_it_is_at_each_call():
    engine = kalk.Engine()
    program = engine.compile("x*k", ["x"])
    with pytest.raises(kalk.Error) as raised:
        program(x=np.arange(3))
    assert (raised.value.code, raised.value.text, raised.value.index) == (18, "K", (0,))
    engine["k"] = 10
    assert program(x=np.arange(3)).tolist() == [0, 10, 20]
    engine.define_function("k", lambda v: v + 1)
    with pytest.raises(kalk.Error):
        program(x=np.arange(3))  # K is now a function: "k" alone lacks its argument
    del engine
    gc.collect()
    assert program.engine.functions() == {"K": 1}
