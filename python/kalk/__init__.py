"""kalk: the engine of the scientific calculator kalk, for Python.

Every value is the x87 80-bit extended real, numpy.longdouble on x86-64 Linux, and goes in
and out bit for bit: what kalk --json shows for a text, Engine.evaluate gives.

    >>> import kalk
    >>> kalk.evaluate("2pi*sin(30)")
    3.141592653589793239
    >>> kalk.bits(_)
    '4000:C90FDAA22168C237'

Engine is a calculator of its own (variables, constants, ANS, angle unit, host functions);
Engine.compile gives a Program, which runs over numpy arrays with numpy's broadcasting, on
threads. Errors raise kalk.Error, a ValueError with the engine's code, position, text,
message and hint. kalk.dask runs a program over Dask arrays.

The functions evaluate, run, compile, define_function and undefine_function work on the
module's default engine, default_engine: one engine for the whole process (the engine's
lock lets one thread at a time compute on it).
"""

from ._errors import Error
from ._kalk import (
    MAX_EXPRESSION_LENGTH,
    MAX_HOST_FUNCTION_ARGUMENTS,
    MAX_SIGNIFICANT_DIGITS,
    MAX_VARIABLE_NAME_LENGTH,
    Engine,
    FunctionHelp,
    Line,
    Meaning,
    NamedValue,
    Program,
    bits,
    describe_function,
    display,
    engineering,
    error_message,
    exact,
    fixed,
    function_names,
    in_base,
    significant,
    version,
)

__version__ = version()

#: The module's default engine, which the functions below use.
default_engine = Engine()

evaluate = default_engine.evaluate
run = default_engine.run
compile = default_engine.compile
define_function = default_engine.define_function
undefine_function = default_engine.undefine_function

__all__ = [
    "Engine",
    "Error",
    "FunctionHelp",
    "Line",
    "MAX_EXPRESSION_LENGTH",
    "MAX_HOST_FUNCTION_ARGUMENTS",
    "MAX_SIGNIFICANT_DIGITS",
    "MAX_VARIABLE_NAME_LENGTH",
    "Meaning",
    "NamedValue",
    "Program",
    "bits",
    "compile",
    "default_engine",
    "define_function",
    "describe_function",
    "display",
    "engineering",
    "error_message",
    "evaluate",
    "exact",
    "fixed",
    "function_names",
    "in_base",
    "run",
    "significant",
    "undefine_function",
    "version",
]
