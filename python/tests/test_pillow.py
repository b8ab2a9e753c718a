"""The Pillow plug-in: open with the exact pixels, save and reopen, the
files it leaves to Pillow's other plug-ins, refusals at open, broken records
at load, and how much of a file it reads."""
import importlib
import io
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image, ImageFile

import cutload
import cutload.pillow
from cut_pictures import cut_data, random_pixels, random_records


def opened(data):
    picture = Image.open(io.BytesIO(data))
    picture.load()
    return picture


def test_open_gives_mode_1_and_the_exact_pixels(reference, tmp_path):
    rng = np.random.default_rng(1)
    for width, height in [(1, 1), (13, 7), (64, 3), (1000, 40), (2048, 9)]:
        data = random_records(rng, width, height).data
        path = tmp_path / f"{width}x{height}.cut"
        path.write_bytes(data)
        with Image.open(path) as picture:
            assert (picture.format, picture.mode, picture.size) == ("MONOCUT", "1", (width, height))
            assert picture.get_format_mimetype() == "image/x-monochrome-cut"
            assert np.array_equal(np.asarray(picture), cutload.decode_array(data))
            rows = np.frombuffer(reference.decode(data).rows, np.uint8).reshape(height, -1)
            assert np.array_equal(np.asarray(picture), np.unpackbits(rows, axis=1, count=width).astype(bool))
        with open(path, "rb") as file:
            assert np.array_equal(np.asarray(Image.open(file)), cutload.decode_array(data))


def test_the_format_has_a_name_of_its_own():
    assert Image.EXTENSION[".cut"] == "MONOCUT"
    assert Image.MIME["MONOCUT"] == "image/x-monochrome-cut"
    assert "MONOCUT" in Image.SAVE and "CUT" not in Image.SAVE


def test_save_and_reopen(tmp_path):
    rng = np.random.default_rng(2)
    pixels = random_pixels(rng, 333, 45)
    picture = Image.fromarray(pixels)
    assert picture.mode == "1"
    picture.save(tmp_path / "a.cut")
    picture.save(tmp_path / "B.CUT")
    written = io.BytesIO()
    picture.save(written, format="MONOCUT")
    assert (tmp_path / "a.cut").read_bytes() == (tmp_path / "B.CUT").read_bytes() == written.getvalue() \
        == cutload.encode_array(pixels)
    with Image.open(tmp_path / "a.cut") as reopened:
        assert np.array_equal(np.asarray(reopened), pixels)
        reopened.save(tmp_path / "c.cut")
    assert (tmp_path / "c.cut").read_bytes() == cutload.encode_array(pixels)


@pytest.mark.parametrize("mode", ["L", "RGB", "RGBA", "P", "I"])
def test_other_modes_are_asked_to_convert(tmp_path, mode):
    picture = Image.new(mode, (20, 10))
    with pytest.raises(OSError, match=rf"cannot write mode {mode} as MONOCUT: .*convert\('1'\)"):
        picture.save(tmp_path / "grey.cut")
    assert not (tmp_path / "grey.cut").exists()
    picture.convert("1").save(tmp_path / "converted.cut")
    assert np.array_equal(np.asarray(Image.open(tmp_path / "converted.cut")), np.asarray(picture.convert("1")))


def test_a_picture_cut_cannot_hold_is_not_written(tmp_path):
    with pytest.raises(cutload.CutError) as caught:
        Image.new("1", (2049, 4)).save(tmp_path / "wide.cut")
    assert caught.value.status == "TOO_WIDE"
    pixels = np.zeros((3, 2048), bool)
    pixels[2, ::8] = True
    with pytest.raises(cutload.CutError) as caught:
        Image.fromarray(pixels).save(tmp_path / "busy.cut")
    assert (caught.value.status, caught.value.row) == ("RECORD_TOO_LONG", 2)
    assert not (tmp_path / "wide.cut").exists() and not (tmp_path / "busy.cut").exists()


@pytest.mark.parametrize("format_name", ["PNG", "BMP", "GIF", "PPM"])
def test_other_files_go_to_pillows_other_plugins(tmp_path, format_name):
    picture = Image.fromarray(random_pixels(np.random.default_rng(3), 40, 30))
    path = tmp_path / "picture.cut"  # the name says CUT; the bytes decide
    picture.save(path, format=format_name)
    with Image.open(path) as reopened:
        assert reopened.format == format_name
        assert np.array_equal(np.asarray(reopened.convert("1")), np.asarray(picture))


REFUSED = [("too short", b"CUT_V" + bytes(40), "TOO_SHORT"),
           ("too wide", cut_data(2049, 3, bytes([1, 1, 1])), "TOO_WIDE"),
           ("no pixels", cut_data(0, 3), "EMPTY")]


@pytest.mark.parametrize("name, data, status", REFUSED, ids=[case[0] for case in REFUSED])
def test_a_cut_file_the_library_refuses_raises_at_open(name, data, status):
    with pytest.raises(OSError) as caught:
        Image.open(io.BytesIO(data))
    cause = caught.value.__cause__
    assert isinstance(cause, cutload.CutError) and cause.status == status
    assert str(caught.value) == f"cannot open this CUT picture: {cause}"


def broken_picture(reference):
    data = random_records(np.random.default_rng(4), 300, 50).data
    expected = reference.decode(data[:len(data) - 40])
    assert expected.status == "BROKEN" and expected.broken_row > 0
    return data[:len(data) - 40], expected


def test_a_broken_record_raises_from_load_with_its_row(reference):
    data, expected = broken_picture(reference)
    picture = Image.open(io.BytesIO(data))
    assert picture.size == (300, 50)
    with pytest.raises(OSError, match=rf"^cannot read this CUT picture: row {expected.broken_row}: ") as caught:
        picture.load()
    assert (caught.value.__cause__.status, caught.value.__cause__.row) == ("BROKEN", expected.broken_row)


def test_a_file_changed_since_it_was_opened_raises_from_load():
    file = io.BytesIO(cut_data(8, 2, bytes([3, 0x80, 0xF0, 1])))
    picture = Image.open(file)
    file.seek(0)
    file.write(b"GIF89a")
    with pytest.raises(OSError, match="^cannot read this CUT picture: not a CUT picture") as caught:
        picture.load()
    assert caught.value.__cause__.status == "NOT_CUT"


@pytest.mark.parametrize("width, height", [(80, 40), (37, 41), (36, 40), (40, 40)])
def test_a_file_now_holding_another_size_raises_from_load(width, height):
    file = io.BytesIO(cut_data(37, 40, bytes([1]) * 40))
    picture = Image.open(file)
    file.seek(0)
    file.truncate()
    file.write(cut_data(width, height, bytes([1]) * height))
    with pytest.raises(OSError, match="^cannot read this CUT picture: its size changed since it was opened$"):
        picture.load()


def test_truncated_loading_keeps_the_rows_above(reference, monkeypatch):
    data, expected = broken_picture(reference)
    monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)
    pixels = np.asarray(opened(data))
    above = np.frombuffer(expected.rows, np.uint8).reshape(expected.broken_row, -1)
    assert np.array_equal(pixels[:expected.broken_row], np.unpackbits(above, axis=1, count=300).astype(bool))
    assert not pixels[expected.broken_row:].any()  # black below
    with pytest.raises(OSError):  # a refusal stays one
        Image.open(io.BytesIO(REFUSED[1][1]))


class RecordingFile(io.BytesIO):
    def __init__(self, data):
        super().__init__(data)
        self.reads = []

    def read(self, size=-1):
        self.reads.append(size)
        return super().read(size)


def test_reads_only_what_the_file_holds():
    data = random_records(np.random.default_rng(5), 50, 20).data
    file = RecordingFile(data)
    picture = Image.open(file)
    picture.load()
    assert all(0 <= size <= len(data) for size in file.reads), file.reads
    # Bytes past the most any picture needs are never read.
    file = RecordingFile(data + bytes(cutload.MAX_DATA_SIZE))
    picture = Image.open(file)
    picture.load()
    assert np.array_equal(np.asarray(picture), cutload.decode_array(data))
    assert all(0 <= size <= cutload.MAX_DATA_SIZE for size in file.reads), file.reads


def test_importing_again_registers_nothing_again():
    importlib.reload(cutload.pillow)
    import cutload.pillow as again  # noqa: F401
    assert Image.ID.count("MONOCUT") == 1
    assert not hasattr(Image.init.__wrapped__, "__wrapped__")


def run_python(program, *arguments):
    result = subprocess.run([sys.executable, "-P", "-c", program, *map(str, arguments)],
                            capture_output=True, text=True)
    assert (result.returncode, result.stderr) == (0, "")
    return result.stdout


def test_the_signature_decides_before_plugins_loaded_earlier(tmp_path):
    (tmp_path / "picture.cut").write_bytes(cut_data(8, 2, bytes([3, 0x80, 0xF0, 1])))
    print(run_python("""
import sys
from PIL import Image, ImageFile
class TakesAnything(ImageFile.ImageFile):
    format = "ANYTHING"
    def _open(self):
        self.mode = "L"
        self._size = (1, 1)
Image.register_open("ANYTHING", TakesAnything)  # no check of the bytes at all
import cutload.pillow
picture = Image.open(sys.argv[1])
assert (picture.format, picture.tobytes()) == ("MONOCUT", bytes([0xF0, 0xF0])), picture.format
""", tmp_path / "picture.cut"))


def test_cut_names_this_format_after_pillow_loads_every_plugin(tmp_path):
    # A stand-in for Pillow's other CUT plug-in, which claims .cut when
    # Image.init loads it.
    (tmp_path / "StandInCutPlugin.py").write_text("from PIL import Image\n"
                                                  "Image.register_extension('STANDIN', '.cut')\n")
    run_python("""
import pathlib, sys
import PIL
sys.modules["PIL.CutImagePlugin"] = None
PIL.__path__.append(sys.argv[1])
from PIL import Image
import cutload.pillow
Image._plugins.append("StandInCutPlugin")
Image.init()
assert "PIL.StandInCutPlugin" in sys.modules
assert Image.EXTENSION[".cut"] == "MONOCUT", Image.EXTENSION[".cut"]
Image.new("1", (10, 3), 1).save(pathlib.Path(sys.argv[1], "white.cut"))
assert Image.open(pathlib.Path(sys.argv[1], "white.cut")).format == "MONOCUT"
""", tmp_path)
