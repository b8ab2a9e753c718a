#!/usr/bin/python3
"""The batch benchmark: cutconv beside netpbm and Pillow on one collection.

    batch_bench.py CUTCONV COLLECTION_TOOL WORK_FOLDER [COUNT]

Writes COUNT pictures (default 2000) with our encoder, as CUT and as the
same pictures in PBM, then times, on all cores and on one core (one core
on every fifth picture, ONE_CORE_SHARE=n changes it):
  CUT -> PNG: cutconv -d (CUT in), pnmtopng under xargs -P, Pillow in a
              process pool (PBM in);
  PNG -> CUT: cutconv -d --format cut, and the nearest the others do,
              PNG -> PBM (pngtopnm; Pillow). All three read the same PNGs:
              those pnmtopng wrote.
Every run writes into a fresh folder; the page cache is written back
(sync) before each, so that no run pays for the one before. cutconv also
makes its outputs durable (one syncfs per batch); the others do not.
Prints files per second, MB/s of 1-bit pixels (10^6 bytes of
ceil(width / 8) x height), the total output of each, and the ratios.
Run it with Debian's /usr/bin/python3, which has python3-pil.
"""
import multiprocessing
import os
import shutil
import struct
import subprocess
import sys
import time

from PIL import Image


def pillow_convert(job):
    source, target = job
    picture = Image.open(source)
    if target.endswith(".pbm") and picture.mode != "1":
        picture = picture.convert("1")
    picture.save(target)  # PNG at Pillow's default level (zlib 6)


def files_in(folder, extension):
    return sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(extension))


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder))


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def timed(action):
    os.sync()
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def run_cutconv(cutconv, inputs, target, output_format, cores):
    subprocess.run([cutconv, "-j", str(cores), "-d", target, "--format", output_format] + inputs,
                   check=True, stdout=subprocess.DEVNULL)


def run_netpbm(program, inputs, target, extension, cores):
    script = 'for f; do b=${f##*/}; %s "$f" > "%s/${b%%.*}%s" || exit 1; done' % (program, target, extension)
    subprocess.run(["xargs", "-0", "-P", str(cores), "-n", "16", "sh", "-c", script, "sh"],
                   input="\0".join(inputs).encode(), check=True, stderr=subprocess.DEVNULL)


def run_pillow(inputs, target, extension, cores):
    jobs = [(path, os.path.join(target, os.path.splitext(os.path.basename(path))[0] + extension)) for path in inputs]
    with multiprocessing.Pool(cores) as pool:
        pool.map(pillow_convert, jobs, chunksize=8)


def pixel_bytes(cut_files):
    total = 0
    for path in cut_files:
        with open(path, "rb") as cut:
            header = cut.read(52)
        width, height = struct.unpack(">HH", header[48:52])
        total += (width + 7) // 8 * height
    return total


def main():
    cutconv, make_collection, work = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 2000
    cores = len(os.sched_getaffinity(0))
    collection = os.path.join(work, "collection-%d" % count)
    os.makedirs(work, exist_ok=True)
    if not os.path.isdir(os.path.join(collection, "pbm")):
        subprocess.run([make_collection, collection, str(count)], check=True, stdout=subprocess.DEVNULL)
    cut_files = files_in(os.path.join(collection, "cut"), ".cut")
    pbm_files = files_in(os.path.join(collection, "pbm"), ".pbm")
    png_inputs = os.path.join(work, "png-inputs")
    # One core runs on every ONE_CORE_SHARE-th picture, so that the slow
    # tools keep the run short; its figures are rates, comparable with the others.
    share = int(os.environ.get("ONE_CORE_SHARE", "5"))
    picked = lambda files, core_count: files if core_count == cores else files[::share]
    megabytes = {core_count: pixel_bytes(picked(cut_files, core_count)) / 1e6 for core_count in (1, cores)}
    rows = []

    def measure(direction, tool, core_count, files, action, target):
        seconds = timed(action)
        produced = len(os.listdir(target))
        if produced != len(files):
            sys.exit("batch_bench: %s %s on %d cores wrote %d of %d files" %
                     (tool, direction, core_count, produced, len(files)))
        rows.append((direction, tool, core_count, len(files), megabytes[core_count], seconds, folder_bytes(target)))

    out = os.path.join(work, "out")
    for core_count in (cores, 1):  # all cores first: their pnmtopng output is the PNG input
        cuts, pbms = picked(cut_files, core_count), picked(pbm_files, core_count)
        measure("CUT->PNG", "cutconv", core_count, cuts,
                lambda: run_cutconv(cutconv, cuts, fresh(out), "png", core_count), out)
        measure("CUT->PNG", "netpbm", core_count, pbms,
                lambda: run_netpbm("pnmtopng", pbms, fresh(out), ".png", core_count), out)
        if core_count == cores:
            shutil.rmtree(png_inputs, ignore_errors=True)
            os.rename(out, png_inputs)
        measure("CUT->PNG", "Pillow", core_count, pbms, lambda: run_pillow(pbms, fresh(out), ".png", core_count), out)
    png_files = files_in(png_inputs, ".png")
    for core_count in (cores, 1):
        pngs = picked(png_files, core_count)
        measure("PNG->CUT", "cutconv", core_count, pngs,
                lambda: run_cutconv(cutconv, pngs, fresh(out), "cut", core_count), out)
        measure("PNG->PBM", "netpbm", core_count, pngs,
                lambda: run_netpbm("pngtopnm", pngs, fresh(out), ".pbm", core_count), out)
        measure("PNG->PBM", "Pillow", core_count, pngs, lambda: run_pillow(pngs, fresh(out), ".pbm", core_count), out)
    shutil.rmtree(out, ignore_errors=True)

    print("Batch conversion: %d pictures (640x400 to 2048x2048, line art and dithered), %.1f MB of 1-bit pixels;"
          " %d cores (one core: every %d%s picture)" % (count, megabytes[cores], cores, share,
                                                        "th" if share > 3 else "nd" if share == 2 else "rd"))
    print("%-9s %-8s %5s %6s %9s %9s %8s %11s" %
          ("direction", "tool", "cores", "files", "seconds", "files/s", "MB/s", "output MB"))
    rate = {}
    size = {}
    for direction, tool, core_count, files, mb, seconds, output in rows:
        rate[(direction[:3], tool, core_count)] = files / seconds
        size[(direction[:3], tool, core_count)] = output
        print("%-9s %-8s %5d %6d %9.2f %9.1f %8.1f %11.2f" %
              (direction, tool, core_count, files, seconds, files / seconds, mb / seconds, output / 1e6))
    for direction, name in (("CUT", "CUT->PNG"), ("PNG", "PNG->CUT (the others PNG->PBM)")):
        for other in ("Pillow", "netpbm"):
            print("%s, %d cores: cutconv %.2fx the throughput of %s, output %.4fx its size" %
                  (name, cores, rate[(direction, "cutconv", cores)] / rate[(direction, other, cores)], other,
                   size[(direction, "cutconv", cores)] / size[(direction, other, cores)]))
        print("%s: cutconv on %d cores %.2fx its throughput on 1 core" %
              (name, cores, rate[(direction, "cutconv", cores)] / rate[(direction, "cutconv", 1)]))


if __name__ == "__main__":
    main()
