#!/usr/bin/env python3
"""Goes through a collection of CUT pictures on a Dask cluster: the size and
the share of white pixels of every picture and, with --png, each picture as
a 1-bit PNG file. The same code runs on this machine's cores and on a
cluster of many machines:

    python3 cut_archive.py ARCHIVE                       # worker processes on this machine
    python3 cut_archive.py ARCHIVE --scheduler tcp://scheduler.example:8786 --png OUT

ARCHIVE is a folder, searched with its subfolders for files named *.cut (in
any case). On a cluster, every worker needs the cutload package (and Pillow
for --png), and must see ARCHIVE and OUT under the same paths. Prints a line
per picture, and to stderr a line per picture that could not be read, with
the library's reason; exits with 1 when there was one.
"""
import argparse
import pathlib
import sys

import cutload


def examine(path):
    """The picture's width, height and share of white pixels."""
    pixels = cutload.decode_array(pathlib.Path(path).read_bytes())
    return pixels.shape[1], pixels.shape[0], float(pixels.mean())


def convert(path, out_folder):
    """The picture as a PNG file in out_folder: the file's path."""
    import cutload.pillow  # noqa: F401  (Pillow opens CUT pictures in this worker)
    from PIL import Image

    target = pathlib.Path(out_folder, pathlib.Path(path).stem + ".png")
    with Image.open(path) as picture:
        picture.save(target)
    return str(target)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("archive", help="the folder of CUT pictures")
    parser.add_argument("--scheduler", help="the Dask scheduler's address (default: a cluster on this machine)")
    parser.add_argument("--png", metavar="OUT", help="write each picture as OUT/NAME.png")
    args = parser.parse_args()

    from distributed import Client, LocalCluster

    paths = sorted(str(path) for path in pathlib.Path(args.archive).rglob("*")
                   if path.suffix.lower() == ".cut" and path.is_file())
    cluster = None if args.scheduler else LocalCluster(processes=True, dashboard_address=None)
    failed = 0
    with Client(args.scheduler or cluster) as client:
        examined = client.map(examine, paths)
        converted = client.map(convert, paths, out_folder=args.png) if args.png else [None] * len(paths)
        for path, picture, png in zip(paths, examined, converted):
            try:
                width, height, white = picture.result()
                line = f"{path}: {width} x {height}, {white:.1%} white"
                if png is not None:
                    line += f", {png.result()}"
                print(line)
            except cutload.CutError as error:  # it crosses from the worker with its status and row
                failed += 1
                print(f"{path}: {error.status}: {error}", file=sys.stderr)
    if cluster is not None:
        cluster.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
