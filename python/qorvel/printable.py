"""Names as it is safe to print them."""

from __future__ import annotations

import os


def readable(text: str) -> str:
    """The text as it is safe to print: a file name's byte that is not UTF-8 (which a str holds as os.listdir
    gives it) shown as \\xNN, as the converter shows it."""
    return os.fsencode(text).decode("utf-8", "backslashreplace")
