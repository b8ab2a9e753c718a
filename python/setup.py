"""Builds the cutload package: the binding module over libcutload's C
interface, with the library compiled from the project's own sources (cut/
and lib/ beside this folder) and linked into it; no installed copy of the
library is needed or used. Everything the build writes goes below the
project's build/ folder."""
import os
import sys

from setuptools import Extension, setup
from setuptools.command.build_clib import build_clib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing of the build lands beside the sources
sys.path.insert(0, HERE)
import library_build as library  # noqa: E402

library.check_tree()
BUILD = library.PROJECT_ROOT / "build" / "python" / "setuptools"
ARCHIVE_FOLDER = BUILD / "library"
(BUILD / "egg-info").mkdir(parents=True, exist_ok=True)


class build_library(build_clib):
    """Compiles the library's sources (again only where a source or a header
    changed) and archives them afresh: `ar` adds to an old archive, where the
    object of a renamed or removed source would live on."""

    def build_libraries(self, libraries):
        for name, _ in libraries:
            archive = self.compiler.library_filename(name, output_dir=self.build_clib)
            if os.path.exists(archive):
                os.remove(archive)
        # The sources are named from here (setup() takes relative paths only)
        # and compiled by absolute path, so that their objects stay below
        # build_temp.
        super().build_libraries([(name, dict(info, sources=[os.path.normpath(os.path.join(HERE, s)) for s in info["sources"]]))
                                 for name, info in libraries])


setup(
    version=library.library_version(),
    packages=["cutload"],
    exclude_package_data={"cutload": ["*.c"]},
    libraries=[("cutload", {
        "sources": [os.path.relpath(source, HERE) for source in library.library_sources()],
        "include_dirs": library.INCLUDE_DIRS,
        "macros": library.library_macros(),
        "cflags": library.CXX_FLAGS,
        "obj_deps": {"": library.library_headers()},
    })],
    ext_modules=[Extension(
        "cutload._cutload",
        sources=["cutload/_cutload.c"],
        include_dirs=library.INCLUDE_DIRS[:1],
        extra_compile_args=["-std=c11", "-O3"],
        # The library inside shows nothing: the module exports its init alone.
        extra_link_args=["-Wl,--exclude-libs,ALL"],
        depends=[str(ARCHIVE_FOLDER / "libcutload.a"), str(library.PROJECT_ROOT / "include" / "cutload.h")],
    )],
    cmdclass={"build_clib": build_library},
    options={
        "build": {"build_base": str(BUILD)},
        "build_clib": {"build_clib": str(ARCHIVE_FOLDER), "build_temp": str(BUILD / "library-objects")},
        "egg_info": {"egg_base": str(BUILD / "egg-info")},
    },
)
