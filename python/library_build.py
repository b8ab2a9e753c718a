"""libcutload as the Python package compiles it: the sources, read from the
library's folders themselves (so that every file added to, moved within or
renamed in cut/ and lib/ is compiled without a change here), and the flags
the C build gives them. setup.py builds the package's copy of the library
from this; the benchmark builds the C side it compares with from it too, so
that both sides are the same code compiled the same way."""
import pathlib
import re

PROJECT_ROOT = pathlib.Path(__file__).resolve().parent.parent
LIBRARY_FOLDERS = ("cut", "lib")
INCLUDE_DIRS = [str(PROJECT_ROOT / "include"), str(PROJECT_ROOT)]
# As the C build compiles the library: C++17 without exceptions or RTTI,
# optimised, only the cutload_* functions visible.
CXX_FLAGS = ["-std=c++17", "-O3", "-fno-exceptions", "-fno-rtti", "-fvisibility=hidden",
             "-fvisibility-inlines-hidden"]


def check_tree():
    """Refuses, in words, a tree without the library's sources (the package
    is built from a clone of the project, not on its own)."""
    if not (PROJECT_ROOT / "include" / "cutload.h").is_file():
        raise SystemExit(f"cutload: no include/cutload.h in {PROJECT_ROOT}: build the package from a "
                         "clone of the project (pip install ./python), which holds the library's sources")


def library_sources():
    """Every C++ source of the library, sorted, as absolute paths."""
    return sorted(str(path) for folder in LIBRARY_FOLDERS
                  for path in (PROJECT_ROOT / folder).rglob("*.cpp"))


def library_headers():
    """The headers a library source may include: a change to any of them
    rebuilds every object."""
    return sorted(str(path) for folder in LIBRARY_FOLDERS + ("include",)
                  for path in (PROJECT_ROOT / folder).rglob("*.h"))


def library_version():
    """The project's version, from the one line of the top CMakeLists.txt that sets it."""
    text = (PROJECT_ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*cutload\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)", text)
    if match is None:
        raise SystemExit("cutload: CMakeLists.txt does not state the project's version")
    return match.group(1)


def library_macros():
    return [("CUTLOAD_VERSION_TEXT", '"%s"' % library_version()), ("NDEBUG", None)]
