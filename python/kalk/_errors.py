"""kalk.Error, the exception of every error that the engine reports."""

from __future__ import annotations

from typing import Optional, Tuple


class Error(ValueError):
    """An error of kalk's engine: what kalk reports as "Chyba CODE: MESSAGE".

    code      the error code, 1 to 39 (kalk's table of codes)
    position  where it was found: 1-based, counting bytes of the UTF-8 text, as kalk
              --json counts them (a position past the end: the text ended)
    text      the error's text: a name, a number in display form, a host function's
              refusal; or ""
    message   the Czech message of the code ("Deleni nulou")
    hint      the library's hint for what other calculators spell differently, or ""
    line      the text, line or name that the call read
    index     for an element of an array: its index (a tuple); else None

    str() is kalk's report: the message line, then the line with a caret under the
    position, as kalk shows an error.
    """

    def __init__(self, code: int, position: int, text: str, message: str, hint: str, line: str,
                 index: Optional[Tuple[int, ...]] = None) -> None:
        super().__init__(code, position, text, message, hint, line, index)
        self.code = code
        self.position = position
        self.text = text
        self.message = message
        self.hint = hint
        self.line = line
        self.index = index

    def __str__(self) -> str:
        from ._kalk import _report

        report = _report(self.line, self.code, self.position, self.text, self.hint)
        if self.index is not None:
            first, rest = report.split("\n", 1)
            report = f"{first} (prvek {list(self.index)})\n{rest}"
        return report


Error.__module__ = "kalk"  # raised and pickled as kalk.Error
