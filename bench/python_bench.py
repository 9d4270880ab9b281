"""kalk for Python against numpy's longdouble and numexpr's float64 on one formula over a
million elements, on one thread and on several, and the cost of one evaluate from Python beside
the C++ call. Prints its figures and the targets beside them; asserts nothing.

    make bench-python        (or: PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py)

Every figure is the least of several runs, so that a burst of the machine's load counts less;
the load is printed before and after.
"""

import datetime
import os
import platform
import threading
import time

import numpy as np

import kalk

try:
    import numexpr
except ImportError:  # the numexpr rows are left out
    numexpr = None

ROWS = 1_000_000
REPEATS = 7
THREADS = [n for n in (2, 4, 8) if n <= (os.cpu_count() or 1)]
TEXT = "2pi*sin(x) + y"


def least(run, repeats=REPEATS):
    """The least wall time of repeats runs, in seconds."""
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def on_threads(count, work):
    """Runs work(k) for k < count on count threads at once; numpy's operations give up the GIL."""
    threads = [threading.Thread(target=work, args=(k,)) for k in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def machine():
    model = platform.processor() or "?"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} CPUs"


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def ns(seconds, rows=ROWS):
    return f"{seconds / rows * 1e9:8.1f} ns"


def main():
    print(f"kalk {kalk.version()} for Python {platform.python_version()}, numpy {np.__version__}"
          + (f", numexpr {numexpr.__version__}" if numexpr else ", no numexpr"))
    print(f"{datetime.date.today()}, {machine()}; {load()}")
    print()
    rng = np.random.default_rng(22)
    x = (rng.random(ROWS) * 360).astype(np.longdouble)
    y = rng.standard_normal(ROWS).astype(np.longdouble)
    engine = kalk.Engine()
    program = engine.compile(TEXT, ["x", "y"])

    # the same values from both, within a few units in the last place of the longdouble
    ours = program(x=x, y=y)
    theirs = 2 * np.pi * np.sin(np.deg2rad(x)) + y
    worst = float(np.max(np.abs(ours - theirs) / np.maximum(np.abs(ours), 1)))
    print(f"{TEXT} over {ROWS:,} elements (x in degrees, 0 to 360); kalk against numpy: "
          f"at most {worst:.1e} apart (numpy's pi is a double)")
    print()

    numpy_time = least(lambda: 2 * np.pi * np.sin(np.deg2rad(x)) + y)
    one = least(lambda: program(x=x, y=y))
    radians = np.deg2rad(x)
    sinl = least(lambda: np.sin(radians))
    print("one thread                                   a row      ratio     target")
    print(f"  numpy longdouble 2*np.pi*np.sin(np.deg2rad(x)) + y  {ns(numpy_time)}")
    print(f"  kalk program(x=x, y=y)                      {ns(one)}   {numpy_time / one:5.2f}x numpy's speed"
          f"   2x: {'met' if numpy_time / one >= 2 else 'missed'}")
    print(f"  of which glibc's sinl, which both call: np.sin(radians) in longdouble {ns(sinl)}")
    arithmetic = engine.compile("x*y+1", ["x", "y"])
    print(f"  without libm: kalk x*y+1 {ns(least(lambda: arithmetic(x=x, y=y)))}, "
          f"numpy longdouble x*y+1 {ns(least(lambda: x * y + 1))}")
    if numexpr:
        x64, y64 = x.astype(np.float64), y.astype(np.float64)
        expression = "2*3.141592653589793*sin(x64*0.017453292519943295) + y64"
        numexpr.set_num_threads(1)
        ne_time = least(lambda: numexpr.evaluate(expression, local_dict={"x64": x64, "y64": y64}))
        print(f"  numexpr float64 {expression} {ns(ne_time)}   kalk takes {one / ne_time:5.2f}x its time"
              f"   3x: {'met' if one / ne_time <= 3 else 'missed'}")
        radians64 = np.deg2rad(x64)
        sin64 = least(lambda: np.sin(radians64))
        print(f"  of which glibc's sin in float64: np.sin(radians) {ns(sin64)}")
    print()

    # the machine's own gain on N threads: a share-nothing loop of the same libm calls, each
    # thread with its own part of the rows
    parts = {}
    print("threads   kalk a row   kalk's gain   the machine's gain (np.sin, share-nothing)   kalk's/the machine's"
          "   target 0.8")
    control_one = least(lambda: on_threads(1, lambda k: np.sin(radians)))
    for count in THREADS:
        parts[count] = np.array_split(radians, count)
        many = least(lambda: program(x=x, y=y, threads=count))
        control = least(lambda: on_threads(count, lambda k: np.sin(parts[count][k])))
        gain, machine_gain = one / many, control_one / control
        line = f"  {count:2d}     {ns(many)}     {gain:5.2f}x        {machine_gain:5.2f}x"
        line += f"                                       {gain / machine_gain:5.2f}"
        print(line + f"             {'met' if gain >= 0.8 * machine_gain else 'missed'}")
        if numexpr:
            numexpr.set_num_threads(count)
            ne_many = least(lambda: numexpr.evaluate(expression, local_dict={"x64": x64, "y64": y64}))
            print(f"         numexpr float64 on {count} threads {ns(ne_many)}: kalk takes {many / ne_many:5.2f}x its time")
    print()

    # one evaluate from Python against the same call in C++
    calls = 200_000
    text = "2pi*sin(30)"
    python_call = least(lambda: [engine.evaluate(text) for _ in range(calls)], 5) / calls
    cpp_call = min(kalk._kalk._time_evaluate(engine, text, calls) for _ in range(5)) / calls
    overhead = python_call - cpp_call
    print(f"engine.evaluate({text!r}) from Python {python_call * 1e9:6.0f} ns, Engine::Evaluate in C++ "
          f"{cpp_call * 1e9:6.0f} ns: {overhead * 1e9:4.0f} ns beyond the C++ call   target 1000 ns: "
          f"{'met' if overhead < 1e-6 else 'missed'}")
    print(f"scalar program(30, 1) from Python {least(lambda: [program(30, 1) for _ in range(calls)], 5) / calls * 1e9:6.0f} ns")
    print()
    print(load())


if __name__ == "__main__":
    main()
