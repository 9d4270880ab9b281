"""kalk over Dask arrays: a compiled text run block by block, on a local scheduler or a cluster.

    import dask.array as da
    import kalk.dask

    x = da.random.random(10**9, chunks=10**7).astype("longdouble")
    y = kalk.dask.evaluate("2pi*sin(x) + y", ["x", "y"], x=x, y=1.5)
    y.compute()          # or with a distributed.Client of a cluster's scheduler

Every element is what the local call gives, engine.compile(text, parameters)(x=..., y=...),
bit for bit: each block runs on a copy of the engine as it was when evaluate was called
(its angle unit, ANS, variables and host functions; a cluster gets them pickled). A text
that draws RANDOM is the exception: each block's copy starts the random sequence afresh.
"""

from __future__ import annotations

import threading
import uuid
from typing import Any, Dict, Iterable, Optional, Tuple, Union

import dask
import dask.array as da
import numpy as np

from . import Engine, Error, Program, default_engine

__all__ = ["evaluate"]

_local = threading.local()


def evaluate(text: str, parameters: Iterable[str], *, engine: Optional[Engine] = None, errors: str = "raise",
             threads: int = 1, **values: Any) -> Union[da.Array, Tuple[da.Array, da.Array]]:
    """The program of text with parameters, run over Dask arrays: a lazy Dask array of
    numpy.longdouble in the values' broadcast shape, in the blocks of the values.

    values gives each parameter by name (letter case does not matter): a Dask array, a
    numpy array or a number. engine (the module's default engine unless given) is copied as
    it is now. errors is "raise", "nan" or "mask", as for a Program: "raise" raises the
    kalk.Error of a failed element when the array is computed, with the element's index in
    the whole array; "mask" returns (values, codes). threads splits each block's rows on its
    worker.
    """
    names = tuple(parameters)
    if errors not in ("raise", "nan", "mask"):
        raise ValueError(f'errors is "raise", "nan" or "mask", not "{errors}"')
    snapshot = (engine if engine is not None else default_engine).clone()
    snapshot.compile(text, list(names))  # a bad parameter list is refused now, not on the workers
    given: Dict[str, Any] = {}
    for key, value in values.items():
        matches = [name for name in names if name.upper() == key.upper()]
        if not matches:
            raise TypeError(f"the program has no parameter {key}")
        if matches[0] in given:
            raise TypeError(f"the value of {matches[0]} is given twice")
        given[matches[0]] = value
    for name in names:
        if name not in given:
            raise TypeError(f"the value of {name} is missing")
    # the arrays go block by block; the numbers go to every block as they are
    arrayed = [name for name in names if isinstance(given[name], da.Array) or np.ndim(given[name]) > 0]
    numbers = {name: given[name] for name in names if name not in arrayed}
    arrays = da.broadcast_arrays(*(da.asarray(given[name]) for name in arrayed))
    if errors == "mask":
        dtype = np.dtype([("value", np.longdouble), ("code", np.int32)])
    else:
        dtype = np.dtype(np.longdouble)
    settings = dict(engine=snapshot, text=text, names=names, arrayed=tuple(arrayed), numbers=numbers, errors=errors,
                    threads=threads, call=uuid.uuid4().hex)
    if arrays:
        result = da.map_blocks(_run_block, *arrays, dtype=dtype, meta=np.empty((0,) * arrays[0].ndim, dtype=dtype),
                               **settings)
    else:
        result = da.from_delayed(dask.delayed(_run_block)(**settings), shape=(), dtype=dtype)
    if errors == "mask":
        return result["value"], result["code"]
    return result


def _program(engine: Engine, text: str, names: Tuple[str, ...], call: str) -> Program:
    """The program of one evaluate call for this thread, on a copy of the engine of the
    thread's own: an engine is used by one thread at a time."""
    programs = getattr(_local, "programs", None)
    if programs is None:
        programs = _local.programs = {}
    program = programs.get(call)
    if program is None:
        if len(programs) >= 8:
            programs.pop(next(iter(programs)))
        program = programs[call] = engine.clone().compile(text, list(names))
    return program


def _run_block(*blocks: np.ndarray, engine: Engine, text: str, names: Tuple[str, ...], arrayed: Tuple[str, ...],
               numbers: Dict[str, Any], errors: str, threads: int, call: str,
               block_info: Optional[dict] = None) -> np.ndarray:
    program = _program(engine, text, names, call)
    blocks_by_name = dict(zip(arrayed, blocks))
    values = [blocks_by_name[name] if name in blocks_by_name else numbers[name] for name in names]
    try:
        outcome = program(*values, errors=errors, threads=threads)
    except Error as error:
        if error.index is None or block_info is None:
            raise
        starts = [start for start, _ in block_info[None]["array-location"]]
        index = tuple(int(start + i) for start, i in zip(starts, error.index))
        raise Error(error.code, error.position, error.text, error.message, error.hint, error.line, index) from None
    if errors == "mask":
        values_out, codes = outcome
        answer = np.empty(np.shape(values_out), dtype=[("value", np.longdouble), ("code", np.int32)])
        answer["value"] = values_out
        answer["code"] = codes
        return answer
    return np.asarray(outcome, dtype=np.longdouble)
