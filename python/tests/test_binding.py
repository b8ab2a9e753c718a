"""cutload's functions against the project's reference decoder, on
generated pictures; every refusal with its status, row and reason; the
bytes-like objects it reads; what crosses to other processes."""
import array
import importlib.metadata
import mmap
import pickle
import re
import subprocess
import sys

import numpy as np
import pytest

import cutload
from cut_pictures import broken_variants, cut_data, packed, random_pixels, random_records

WIDTHS = [1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 255, 256, 257, 1000, 1776, 1777, 2047, 2048]


@pytest.mark.parametrize("width", WIDTHS)
def test_every_function_agrees_with_the_reference(reference, width):
    rng = np.random.default_rng(width)
    for height in (1, 2, 3, 40):
        pixels = random_pixels(rng, width, height)
        data = cutload.encode_array(pixels)
        expected = reference.decode(data)
        assert (expected.status, expected.width, expected.height) == ("OK", width, height)
        assert expected.rows == packed(pixels)
        assert cutload.read_info(data) == (width, height, (width + 7) // 8)
        assert cutload.decode(data) == expected.rows
        decoded = cutload.decode_array(data)
        assert decoded.dtype == np.bool_ and decoded.shape == (height, width)
        assert np.array_equal(decoded, pixels)


@pytest.mark.parametrize("width", WIDTHS)
def test_records_in_every_form_decode_as_the_reference_decodes_them(reference, width):
    rng = np.random.default_rng(10_000 + width)
    for height in (1, 5, 60):
        data = random_records(rng, width, height).data
        expected = reference.decode(data)
        assert expected.status == "OK"
        # The bits past the width are kept as decoded; the array has none.
        assert cutload.decode(data) == expected.rows
        rows = np.frombuffer(expected.rows, np.uint8).reshape(height, -1)
        assert np.array_equal(cutload.decode_array(data), np.unpackbits(rows, axis=1, count=width).astype(bool))


@pytest.mark.parametrize("width", [1, 9, 64, 65, 700, 2048])
def test_a_broken_record_names_its_row_and_where_it_starts(reference, width):
    rng = np.random.default_rng(20_000 + width)
    seen = set()
    for _ in range(12):
        picture = random_records(rng, width, int(rng.integers(2, 40)))
        for fault, data in broken_variants(rng, picture, width).items():
            expected = reference.decode(data)
            assert expected.status == "BROKEN", fault
            assert cutload.read_info(data) == (width, expected.height, (width + 7) // 8)
            for decode in (cutload.decode, cutload.decode_array):
                with pytest.raises(cutload.CutError) as caught:
                    decode(data)
                error = caught.value
                assert (error.status, error.row) == ("BROKEN", expected.broken_row), fault
                assert str(error).startswith(f"row {expected.broken_row}: the ")
                assert str(error).endswith(f"; the record starts at byte {expected.broken_offset}")
            seen.add(fault)
    assert seen >= {"zero length", "missing literals", "no length byte", "past end"}


# Each fault in the smallest picture that shows it, with the words of its reason.
# Width 65: 9 row bytes, 2 flag bytes.
RECORD_FAULTS = [
    ("the data ends before a length byte", cut_data(8, 5, bytes([3, 0x80, 1] * 4)), 4, "length byte"),
    ("a length byte of 0", cut_data(8, 3, bytes([1, 0])), 1, "length byte is 0"),
    ("a record past the end", cut_data(8, 1, bytes([20])), 0, "past the end of the data (needs 20 bytes, 12 left)"),
    ("a record shorter than its flags", cut_data(65, 2, bytes([2, 0, 0])), 0, "flag bytes (needs 3 bytes"),
    ("flags calling for missing literals", cut_data(65, 1, bytes([4, 0xC0, 0x00, 7])), 0,
     "more literal bytes than the record holds (needs 5 bytes, its length byte says 4)"),
]


@pytest.mark.parametrize("name, data, row, words", RECORD_FAULTS, ids=[case[0] for case in RECORD_FAULTS])
def test_each_record_fault_in_words(reference, name, data, row, words):
    assert reference.decode(data).broken_row == row
    with pytest.raises(cutload.CutError, match=f"^row {row}: .*{re.escape(words)}") as caught:
        cutload.decode(data)
    assert (caught.value.status, caught.value.row) == ("BROKEN", row)


HEADER_REFUSALS = [
    ("63 bytes", cut_data(8, 1, bytes([1]))[:63], "TOO_SHORT", "64 bytes"),
    ("nothing", b"", "TOO_SHORT", "64 bytes"),
    ("a PNG", b"\x89PNG\r\n\x1a\n" + bytes(56), "NOT_CUT", "CUT_V"),
    ("a lower-case signature", b"cut_v" + cut_data(8, 1)[5:], "NOT_CUT", "CUT_V"),
    ("2049 pixels wide", cut_data(2049, 1, bytes([1])), "TOO_WIDE", "2048 pixels"),
    ("65535 pixels wide", cut_data(65535, 65535), "TOO_WIDE", "2048 pixels"),
    ("width 0", cut_data(0, 4), "EMPTY", "width or height 0"),
    ("height 0", cut_data(8, 0), "EMPTY", "width or height 0"),
]


@pytest.mark.parametrize("name, data, status, words", HEADER_REFUSALS, ids=[case[0] for case in HEADER_REFUSALS])
def test_a_refused_header_says_why(reference, name, data, status, words):
    assert reference.decode(data).status == status
    for function in (cutload.read_info, cutload.decode, cutload.decode_array):
        with pytest.raises(cutload.CutError) as caught:
            function(data)
        assert (caught.value.status, caught.value.row) == (status, None)
        assert words in str(caught.value) and "\n" not in str(caught.value)


def test_the_tallest_picture_and_one_row_more():
    tallest = np.zeros((65535, 1), bool)
    tallest[::3] = True
    assert np.array_equal(cutload.decode_array(cutload.encode_array(tallest)), tallest)
    with pytest.raises(cutload.CutError, match="65535 rows") as caught:
        cutload.encode_array(np.zeros((65536, 1), bool))
    assert (caught.value.status, caught.value.row) == ("TOO_TALL", None)


@pytest.mark.parametrize("shape, status", [((1, 2049), "TOO_WIDE"), ((3, 100_000), "TOO_WIDE"),
                                           ((0, 5), "EMPTY"), ((5, 0), "EMPTY")])
def test_encode_refuses_what_cut_cannot_hold(shape, status):
    with pytest.raises(cutload.CutError) as caught:
        cutload.encode_array(np.zeros(shape, bool))
    assert (caught.value.status, caught.value.row) == (status, None)


def test_a_row_that_one_record_cannot_hold():
    pixels = np.zeros((6, 2048), bool)
    pixels[4, ::8] = True  # row 4 differs from row 3 in every one of its 256 bytes
    with pytest.raises(cutload.CutError) as caught:
        cutload.encode_array(pixels)
    assert (caught.value.status, caught.value.row) == ("RECORD_TOO_LONG", 4)
    assert str(caught.value) == ("row 4: the row differs from the one above in more bytes than one record "
                                 "holds (256 bytes differ, a record of this width holds 222)")
    pixels[4, ::8][:34] = False  # 222 bytes differ: one record holds them
    assert np.array_equal(cutload.decode_array(cutload.encode_array(pixels)), pixels)


@pytest.mark.parametrize("pixels", [np.zeros(8, bool), np.zeros((2, 2, 2), bool), np.zeros((4, 4), np.uint8),
                                    [[0, 1]]], ids=["1-D", "3-D", "uint8", "a list of ints"])
def test_encode_takes_two_dimensional_booleans_only(pixels):
    with pytest.raises(TypeError, match="2-D boolean array"):
        cutload.encode_array(pixels)


def test_encode_takes_any_layout_of_booleans():
    rng = np.random.default_rng(5)
    pixels = random_pixels(rng, 90, 70)
    data = cutload.encode_array(pixels)
    assert cutload.encode_array(np.asfortranarray(pixels)) == data
    assert cutload.encode_array(pixels.T.copy().T) == data
    assert cutload.encode_array(pixels.tolist()) == data
    wider = np.zeros((140, 180), bool)
    wider[::2, ::2] = pixels
    assert cutload.encode_array(wider[::2, ::2]) == data


def test_data_is_any_bytes_like_object(tmp_path):
    rng = np.random.default_rng(6)
    pixels = random_pixels(rng, 77, 33)
    data = cutload.encode_array(pixels)
    path = tmp_path / "picture.cut"
    path.write_bytes(data)
    with open(path, "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        inputs = [data, bytearray(data), memoryview(b"xyz" + data + b"abc")[3:-3], array.array("B", data),
                  np.frombuffer(data, np.uint8), memoryview(bytearray(data)).toreadonly(), mapped]
        for given in inputs:
            assert cutload.read_info(given) == (77, 33, 10)
            assert cutload.decode(given) == packed(pixels)
            assert np.array_equal(cutload.decode_array(given), pixels)


def test_data_that_is_not_bytes_like():
    for wrong in ("CUT_V" + "\0" * 60, 42, None, [67, 85, 84]):
        for function in (cutload.read_info, cutload.decode, cutload.decode_array):
            with pytest.raises(TypeError):
                function(wrong)
    scattered = memoryview(cut_data(8, 1, bytes([1])) * 2)[::2]
    with pytest.raises(BufferError):
        cutload.decode(scattered)


def test_the_error_is_a_value_error_that_crosses_processes_whole():
    with pytest.raises(ValueError) as caught:
        cutload.decode(cut_data(8, 3, bytes([1, 0])))
    error = caught.value
    assert isinstance(error, cutload.CutError)
    copy = pickle.loads(pickle.dumps(error))
    assert (type(copy), str(copy), copy.status, copy.row) == (cutload.CutError, str(error), "BROKEN", 1)
    assert repr(copy) == repr(error)
    made = cutload.CutError("a reason", "NOT_CUT")
    assert (str(made), made.status, made.row) == ("a reason", "NOT_CUT", None)


def test_the_functions_and_their_results_pickle():
    for function in (cutload.read_info, cutload.decode, cutload.decode_array, cutload.encode_array):
        assert pickle.loads(pickle.dumps(function)) is function
    info = cutload.read_info(cut_data(300, 2, bytes([1, 1])))
    assert pickle.loads(pickle.dumps(info)) == info == (300, 2, 38)
    assert (info.width, info.height, info.row_bytes) == (300, 2, 38)


def test_the_module_shows_nothing_of_the_library_inside():
    symbols = subprocess.run(["nm", "-D", "--defined-only", cutload._cutload.__file__], capture_output=True,
                             text=True, check=True).stdout.split()
    assert symbols[2::3] == ["PyInit__cutload"]


def test_version_and_limits():
    assert cutload.__version__ == importlib.metadata.version("cutload")
    assert cutload.MAX_DATA_SIZE == 52 + 65535 * 255


def test_numpy_is_needed_by_the_array_functions_alone():
    program = f"""
import sys
sys.modules["numpy"] = None  # as if NumPy were not installed
import cutload
data = {cut_data(8, 2, bytes([3, 0x80, 0xF0, 1]))!r}
assert cutload.decode(data) == bytes([0xF0, 0xF0]), cutload.decode(data)
assert cutload.read_info(data).width == 8
try:
    cutload.decode_array(data)
except ImportError:
    print("no NumPy")
"""
    result = subprocess.run([sys.executable, "-P", "-c", program], capture_output=True, text=True)
    assert (result.returncode, result.stdout, result.stderr) == (0, "no NumPy\n", "")
