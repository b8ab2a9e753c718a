"""The Python package's figures, beside the C library's, on the 2048 x 8192
benchmark pictures (bench/bench_pictures: dense and sparse):

  1. cutload.decode and cutload.decode_array against the library's own
     decode as a C program makes it (cutload_read_info, a fresh block,
     cutload_decode of the rows top-down into it); goal: within 1.2 times.
     decode_array writes a byte per pixel, 8 times the C decode's bytes, so
     its floor is printed beside it: the C decode plus NumPy filling an
     array of that size.
  2. Image.open(...).load() through the plug-in of each picture as a CUT
     file, against the same picture as a 1-bit PNG file (Pillow's own
     writer) through Pillow; goal: faster.

    bench_python.py WORK_FOLDER [ROUNDS]

The C side (library_side.cpp, with the library's sources compiled as the
package compiles them) is called through ctypes, in turns with the Python
side: every figure is a median of ROUNDS (default 51) paired rounds. Run by
scripts/run-benchmarks with the package installed in build/python/venv.
"""
import ctypes
import pathlib
import platform
import statistics
import subprocess
import sys
import time

import numpy
import PIL
from PIL import Image

import cutload
import cutload.pillow  # noqa: F401

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
import library_build as library  # noqa: E402

KINDS = ("dense", "sparse")


def build_library_side(folder):
    root = library.PROJECT_ROOT
    shared = folder / "library_side.so"
    sources = [HERE / "library_side.cpp", root / "bench" / "bench_pictures.cpp", *sorted((root / "dib").glob("*.cpp")),
               *library.library_sources()]
    macros = [f"-D{name}" if value is None else f"-D{name}={value}" for name, value in library.library_macros()]
    subprocess.run(["g++", "-shared", "-fPIC", *library.CXX_FLAGS, *macros, *(f"-I{d}" for d in library.INCLUDE_DIRS),
                    *map(str, sources), "-o", str(shared)], check=True)
    side = ctypes.CDLL(str(shared))
    side.bench_picture.restype = ctypes.c_size_t
    side.bench_picture.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t]
    side.bench_library_decode.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
    return side


def seconds(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def medians(actions, rounds):
    """The median time of each action, the actions taking turns in every round."""
    times = [[] for _ in actions]
    for _ in range(rounds):
        for action, kept in zip(actions, times):
            kept.append(seconds(action))
    return [statistics.median(kept) for kept in times]


def loaded(path):
    with Image.open(path) as picture:
        picture.load()


def main():
    work = pathlib.Path(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 51
    work.mkdir(parents=True, exist_ok=True)
    side = build_library_side(work)
    pictures = {}
    for number, kind in enumerate(KINDS):
        buffer = ctypes.create_string_buffer(cutload.MAX_DATA_SIZE)
        size = side.bench_picture(number, buffer, len(buffer))
        data = buffer.raw[:size]
        if side.bench_library_decode(data, len(data)) != 0:
            raise SystemExit(f"bench_python: the library refused the {kind} picture")
        # The same pixels from every decoder.
        assert numpy.array_equal(numpy.packbits(cutload.decode_array(data), axis=1).tobytes(), cutload.decode(data))
        pictures[kind] = data

    print(f"Python: cutload {cutload.__version__} on Python {platform.python_version()}, NumPy "
          f"{numpy.__version__}, Pillow {PIL.__version__}; medians of {rounds} paired rounds")
    print("  2048 x 8192   C decode    cutload.decode        cutload.decode_array   decode_array's floor")
    for kind, data in pictures.items():
        info = cutload.read_info(data)
        c, rows, pixels, fill = medians([
            lambda: side.bench_library_decode(data, len(data)),
            lambda: cutload.decode(data),
            lambda: cutload.decode_array(data),
            lambda: numpy.empty((info.height, info.width), numpy.bool_).fill(True),
        ], rounds)
        print(f"  {kind:<12}{c * 1e3:7.3f} ms  {rows * 1e3:7.3f} ms ({rows / c:4.2f} x)  "
              f"{pixels * 1e3:7.3f} ms ({pixels / c:4.2f} x)   {(c + fill) * 1e3:7.3f} ms: C decode + fill"
              f" ({pixels / (c + fill):4.2f} x)")
    print("  (goal: within 1.2 times the C decode)")

    print("  Image.open(...).load()   1-bit PNG    CUT          PNG / CUT (goal: above 1)")
    for kind, data in pictures.items():
        cut = work / f"{kind}.cut"
        png = work / f"{kind}.png"
        cut.write_bytes(data)
        with Image.open(cut) as picture:
            picture.save(png)
        png_time, cut_time = medians([lambda: loaded(png), lambda: loaded(cut)], rounds)
        print(f"  {kind:<12} {png.stat().st_size / 1e6:5.2f} MB  {png_time * 1e3:7.2f} ms   {cut_time * 1e3:7.2f} ms"
              f"   {png_time / cut_time:5.2f}   ({cut.stat().st_size / 1e6:.2f} MB CUT)")


if __name__ == "__main__":
    main()
