"""kalk.dask on a distributed.LocalCluster of worker processes and on Dask's local schedulers:
every element against the local call, bit for bit."""

import dask
import dask.array as da
import numpy as np
import pytest
from conftest import value_bytes
from distributed import Client, LocalCluster, wait

import kalk
import kalk.dask

TEXT = "2pi*sin(x)*k + twice(y) - sqrt(x) + _h*1~34"


def configured_engine():
    engine = kalk.Engine()
    engine["k"] = np.nextafter(np.longdouble(3), np.longdouble(4))  # no double holds it
    engine.angle_unit = "rad"
    engine.constants_set = 2018  # _h is 6.62607015E-34 in it
    engine.define_function("twice", lambda v: v * 2)  # pickled by value for the workers
    return engine


def columns(rows):
    rng = np.random.default_rng(22)
    x = np.abs(rng.standard_normal(rows) * 100).astype(np.longdouble)
    x[::97] = -1  # the square root's error in some rows
    y = np.longdouble(1) / rng.integers(1, 9, rows)
    return x, y


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=3, threads_per_worker=2, processes=True, dashboard_address=None) as cluster:
        with Client(cluster) as client:
            yield client


def test_a_cluster_gives_every_element_the_bits_of_the_local_call(client):
    engine = configured_engine()
    x, y = columns(120_000)
    values, codes = kalk.dask.evaluate(TEXT, ["x", "y"], engine=engine, errors="mask",
                                       x=da.from_array(x, chunks=8_000), y=da.from_array(y, chunks=8_000))
    values, codes = client.persist([values, codes])
    wait([values, codes])
    holders = {worker for worker, keys in client.has_what().items() if keys}
    assert len(holders) >= 2  # the blocks were computed in more than one worker process
    values, codes = dask.compute(values, codes)
    expected_values, expected_codes = engine.compile(TEXT, ["x", "y"])(x=x, y=y, errors="mask")
    assert values.dtype == np.longdouble and codes.dtype == np.int32
    assert (codes == expected_codes).all() and (codes == 14).sum() == len(x[::97])
    assert value_bytes(values) == value_bytes(expected_values)


def test_a_failed_element_raises_its_error_with_its_index_in_the_whole_array(client):
    engine = configured_engine()
    x, y = columns(50_000)[0], np.ones(50_000, dtype=np.longdouble)
    x[x < 0] = 1
    x[43_210] = -2.5
    lazy = kalk.dask.evaluate(TEXT, ["x", "y"], engine=engine, x=da.from_array(x, chunks=5_000), y=y)
    with pytest.raises(kalk.Error) as remote:
        lazy.compute()
    with pytest.raises(kalk.Error) as local:
        engine.compile(TEXT, ["x", "y"])(x=x, y=y)
    fields = ("code", "position", "text", "message", "hint", "line", "index")
    assert [getattr(remote.value, f) for f in fields] == [getattr(local.value, f) for f in fields]
    assert remote.value.index == (43_210,)


@pytest.mark.filterwarnings("ignore:Running on a single-machine scheduler")
@pytest.mark.parametrize("scheduler", ["threads", "sync"])
def test_local_schedulers_broadcast_as_the_local_call(scheduler):
    engine = configured_engine()
    x = np.linspace(-5, 700, 600, dtype=np.longdouble).reshape(60, 10)
    y = np.arange(1, 11, dtype=np.longdouble)
    lazy = kalk.dask.evaluate(TEXT, ["x", "y"], engine=engine, errors="nan", threads=2,
                              x=da.from_array(x, chunks=(7, 4)), y=da.from_array(y, chunks=3))
    engine["k"] = 0  # a later change of the engine is not seen: each block has the engine as it was
    got = lazy.compute(scheduler=scheduler)
    engine["k"] = np.nextafter(np.longdouble(3), np.longdouble(4))
    expected = engine.compile(TEXT, ["x", "y"])(x=x, y=y, errors="nan")
    assert got.shape == (60, 10) and value_bytes(got) == value_bytes(expected)
    number = kalk.dask.evaluate("x*y", ["x", "y"], x=da.from_array(x, chunks=20), y=2**65 + 3).compute(scheduler=scheduler)
    assert value_bytes(number) == value_bytes(x * np.longdouble(2**65 + 4))


def test_wrong_calls_are_refused_before_anything_runs():
    x = da.ones(10, chunks=5)
    with pytest.raises(kalk.Error):
        kalk.dask.evaluate("x", ["x", "X"], x=x)
    with pytest.raises(TypeError):
        kalk.dask.evaluate("x+y", ["x", "y"], x=x)
    with pytest.raises(TypeError):
        kalk.dask.evaluate("x", ["x"], x=x, z=x)
    with pytest.raises(ValueError):
        kalk.dask.evaluate("x", ["x"], x=x, errors="ignore")
    assert kalk.dask.evaluate("2+2", []).compute() == 4
