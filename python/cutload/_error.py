"""The one error of the cutload package (the binding's C side raises it)."""


class CutError(ValueError):
    """Data the library refuses, or a picture it cannot read or write whole.

    ``status`` is the library's name for what happened: ``"TOO_SHORT"``,
    ``"NOT_CUT"``, ``"TOO_WIDE"`` and ``"EMPTY"`` for a header it refuses,
    ``"BROKEN"`` for a row record that is malformed or runs past the end,
    and, when writing, ``"TOO_WIDE"``, ``"TOO_TALL"``, ``"EMPTY"`` and
    ``"RECORD_TOO_LONG"``. ``row`` is the row (0 = top) whose record is
    broken or that cannot be written, else None. ``str(error)`` is the
    library's one-line reason, e.g. "row 21: the record runs past the end of
    the data (needs 11 bytes, 5 left); the record starts at byte 295".
    It pickles with both, so that it crosses to another process whole.
    """

    __module__ = "cutload"

    def __init__(self, message, status, row=None):
        super().__init__(message)
        self.status = status
        self.row = row

    def __reduce__(self):
        return type(self), (str(self), self.status, self.row)
