"""What the tests share: kalk itself, run on lines, as the reference for values, bits and errors,
and the raw bits of a numpy.longdouble, read from its memory."""

import json
import os
import subprocess

import numpy as np
import pytest


def kalk_program() -> str:
    return os.path.join(os.environ["KALK_BIN_DIR"], "kalk")


def kalk_json(lines, *options):
    """kalk --json on the lines given on its standard input: one object for each line."""
    done = subprocess.run([kalk_program(), "--json", *options], input="\n".join(lines) + "\n", capture_output=True,
                          text=True, timeout=60)
    answers = [json.loads(line) for line in done.stdout.splitlines()]
    assert len(answers) == len(lines), done.stdout
    return answers


def kalk_error_report(line: str) -> str:
    """What kalk shows on its standard error for a line that fails, without the last line feed."""
    done = subprocess.run([kalk_program()], input=line.encode() + b"\n", capture_output=True, timeout=60)
    assert done.returncode != 0
    return done.stderr.decode("utf-8", "replace").rstrip("\n")


def raw_bits(value) -> str:
    """The bits of an x87 extended real as kalk --json writes them ("SEEE:MMMMMMMMMMMMMMMM"),
    from the 10 bytes that numpy keeps of a longdouble (little-endian: the significand, then
    the sign and the exponent)."""
    raw = np.asarray(value, dtype=np.longdouble).tobytes()[:10]
    return f"{int.from_bytes(raw[8:10], 'little'):04X}:{int.from_bytes(raw[:8], 'little'):016X}"


def element_bits(array) -> list:
    return [raw_bits(v) for v in np.asarray(array, dtype=np.longdouble).ravel()]


def value_bytes(array) -> bytes:
    """The 10 bytes of each element of an array of longdouble, without the 6 of padding that
    numpy keeps beside them and nothing writes."""
    flat = np.ascontiguousarray(array, dtype=np.longdouble).ravel()
    return flat.view(np.uint8).reshape(-1, 16)[:, :10].tobytes()


@pytest.fixture
def engine():
    import kalk

    return kalk.Engine()
