"""The fixtures of the package's tests: the installed package (never the
source folder beside them), the project's reference decoder through ctypes,
and pictures made to measure."""
import ctypes
import pathlib
import subprocess
import sys
from typing import NamedTuple, Optional

import pytest

# Pillow carries a reader of another format also called CUT: none of it runs
# in these tests (Pillow skips a plug-in it cannot import).
sys.modules.setdefault("PIL.CutImagePlugin", None)

import cutload  # noqa: E402

PROJECT_ROOT = pathlib.Path(__file__).resolve().parents[2]


def pytest_configure(config):
    installed = pathlib.Path(cutload.__file__).resolve()
    if not installed.is_relative_to(pathlib.Path(sys.prefix).resolve()):
        pytest.exit(f"cutload comes from {installed}, not from the environment under test ({sys.prefix})")


class Reference(NamedTuple):
    status: str
    width: int
    height: int
    rows: bytes                    # all rows on OK, those above the broken one on BROKEN
    broken_row: Optional[int]      # BROKEN: the row whose record is broken
    broken_offset: Optional[int]   # BROKEN: where that record starts


class ReferenceDecoder:
    """tests/support/reference_decoder.cpp, compiled here for these tests."""

    def __init__(self, folder):
        library = folder / "reference_decoder.so"
        subprocess.run(["g++", "-std=c++17", "-O2", "-shared", "-fPIC", "-fvisibility=hidden",
                        f"-I{PROJECT_ROOT}", f"-I{PROJECT_ROOT / 'include'}",
                        str(PROJECT_ROOT / "tests/support/reference_decoder.cpp"),
                        str(pathlib.Path(__file__).with_name("reference_shim.cpp")), "-o", str(library)],
                       check=True)
        self._decode = ctypes.CDLL(str(library)).reference_decode
        self._decode.restype = ctypes.c_char_p
        self._decode.argtypes = [ctypes.c_char_p, ctypes.c_size_t] + [ctypes.c_void_p] * 4 + \
            [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p]

    def decode(self, data):
        data = bytes(data)
        numbers = [ctypes.c_uint32(), ctypes.c_uint32(), ctypes.c_uint32(), ctypes.c_size_t()]
        rows_size = ctypes.c_size_t()
        pointers = [ctypes.byref(number) for number in numbers]
        self._decode(data, len(data), *pointers, None, 0, ctypes.byref(rows_size))
        rows = ctypes.create_string_buffer(max(rows_size.value, 1))
        status = self._decode(data, len(data), *pointers, rows, len(rows), ctypes.byref(rows_size)).decode()
        width, height, broken_row, broken_offset = (number.value for number in numbers)
        broken = status == "BROKEN"
        return Reference(status, width, height, rows.raw[:rows_size.value],
                         broken_row if broken else None, broken_offset if broken else None)


@pytest.fixture(scope="session")
def reference(tmp_path_factory):
    return ReferenceDecoder(tmp_path_factory.mktemp("reference"))
