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

The runs go to WORK_FOLDER (a disk), then, where /dev/shm is a tmpfs with
room, to memory, where nothing waits for a disk: there cutconv and Pillow
run REPEATS times each (default 3), in turn, and the median and the range
of their times are printed, with cutconv's scaling from one core to all.
Prints files per second, MB/s of 1-bit pixels (10^6 bytes of
ceil(width / 8) x height), the total output of each, the ratios, and the
machine's load average before and after (the figures are only as good as
the machine was idle). Run it with Debian's /usr/bin/python3, which has
python3-pil.
"""
import multiprocessing
import os
import shutil
import statistics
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


def load_average():
    return "%.1f %.1f %.1f" % os.getloadavg()


class Runs:
    """Timed runs of one collection: cutconv, and the others it is measured against."""

    def __init__(self, cutconv, cut_files, pbm_files, png_files, cores, share, out):
        self.cutconv, self.cores, self.share, self.out = cutconv, cores, share, out
        self.files = {"cut": cut_files, "pbm": pbm_files, "png": png_files}
        self.megabytes = {n: pixel_bytes(self.picked(cut_files, n)) / 1e6 for n in (1, cores)}
        self.rows = []  # direction, tool, cores, files, MB, seconds (median), lowest, highest, output bytes

    def picked(self, files, core_count):
        # One core runs on every share-th picture, so that the slow tools keep
        # the run short; its figures are rates, comparable with the others.
        return files if core_count == self.cores else files[::self.share]

    def action(self, direction, tool, core_count, target):
        inputs = self.picked(self.files["cut" if direction == "CUT->PNG" and tool == "cutconv" else
                                        "pbm" if direction == "CUT->PNG" else "png"], core_count)
        if tool == "cutconv":
            output_format = "png" if direction == "CUT->PNG" else "cut"
            return inputs, lambda: run_cutconv(self.cutconv, inputs, fresh(target), output_format, core_count)
        extension = ".png" if direction == "CUT->PNG" else ".pbm"
        if tool == "netpbm":
            program = "pnmtopng" if direction == "CUT->PNG" else "pngtopnm"
            return inputs, lambda: run_netpbm(program, inputs, fresh(target), extension, core_count)
        return inputs, lambda: run_pillow(inputs, fresh(target), extension, core_count)

    def measure(self, direction, tools, core_count, repeats):
        """Each tool `repeats` times, in turn, so that a drift of the machine touches them alike."""
        seconds = {tool: [] for tool in tools}
        produced = {}
        for _ in range(repeats):
            for tool in tools:
                inputs, action = self.action(direction, tool, core_count, self.out)
                seconds[tool].append(timed(action))
                written = len(os.listdir(self.out))
                if written != len(inputs):
                    sys.exit("batch_bench: %s %s on %d cores wrote %d of %d files" %
                             (tool, direction, core_count, written, len(inputs)))
                produced[tool] = (len(inputs), folder_bytes(self.out))
        for tool in tools:
            times = seconds[tool]
            self.rows.append((direction if tool == "cutconv" or direction == "CUT->PNG" else "PNG->PBM", tool,
                              core_count, produced[tool][0], self.megabytes[core_count],
                              statistics.median(times), min(times), max(times), produced[tool][1]))

    def print_table(self, title, repeats):
        print(title)
        spread = repeats > 1
        print("%-9s %-8s %5s %6s %9s %9s %8s %11s%s" % ("direction", "tool", "cores", "files", "seconds", "files/s",
                                                        "MB/s", "output MB", "   (seconds: lowest-highest)" if spread else ""))
        for direction, tool, core_count, files, mb, seconds, lowest, highest, output in self.rows:
            print("%-9s %-8s %5d %6d %9.3f %9.1f %8.1f %11.2f%s" %
                  (direction, tool, core_count, files, seconds, files / seconds, mb / seconds, output / 1e6,
                   "   (%.3f-%.3f)" % (lowest, highest) if spread else ""))

    def rate(self, direction, tool, core_count):
        for row in self.rows:
            if row[0][:3] == direction and row[1] == tool and row[2] == core_count:
                return row[3] / row[5], row[8], (row[3] / row[7], row[3] / row[6])
        return None

    def print_ratios(self, others):
        for direction, name in (("CUT", "CUT->PNG"), ("PNG", "PNG->CUT (the others PNG->PBM)")):
            ours = self.rate(direction, "cutconv", self.cores)
            for other in others:
                theirs = self.rate(direction, other, self.cores)
                print("%s, %d cores: cutconv %.2fx the throughput of %s (its time %.3f of theirs), output %.4fx its size" %
                      (name, self.cores, ours[0] / theirs[0], other, theirs[0] / ours[0], ours[1] / theirs[1]))
            one = self.rate(direction, "cutconv", 1)
            print("%s: cutconv on %d cores %.2fx its throughput on 1 core (from %.2fx to %.2fx over the runs)" %
                  (name, self.cores, ours[0] / one[0], ours[2][0] / one[2][1], ours[2][1] / one[2][0]))


def main():
    cutconv, make_collection, work = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 2000
    repeats = int(os.environ.get("REPEATS", "3"))
    share = int(os.environ.get("ONE_CORE_SHARE", "5"))
    cores = len(os.sched_getaffinity(0))
    collection = os.path.join(work, "collection-%d" % count)
    os.makedirs(work, exist_ok=True)
    if not os.path.isdir(os.path.join(collection, "pbm")):
        subprocess.run([make_collection, collection, str(count)], check=True, stdout=subprocess.DEVNULL)
    cut_files = files_in(os.path.join(collection, "cut"), ".cut")
    pbm_files = files_in(os.path.join(collection, "pbm"), ".pbm")
    png_inputs = os.path.join(work, "png-inputs")
    if len(files_in(png_inputs, ".png") if os.path.isdir(png_inputs) else []) != count:
        run_netpbm("pnmtopng", pbm_files, fresh(png_inputs), ".png", cores)  # the PNGs every tool reads
    png_files = files_in(png_inputs, ".png")
    loads = [load_average()]

    disk = Runs(cutconv, cut_files, pbm_files, png_files, cores, share, os.path.join(work, "out"))
    for core_count in (cores, 1):
        disk.measure("CUT->PNG", ("cutconv", "netpbm", "Pillow"), core_count, 1)
    for core_count in (cores, 1):
        disk.measure("PNG->CUT", ("cutconv", "netpbm", "Pillow"), core_count, 1)
    shutil.rmtree(disk.out, ignore_errors=True)
    loads.append(load_average())

    memory = None
    shm = "/dev/shm"
    if os.path.isdir(shm) and shutil.disk_usage(shm).free > 4 * (folder_bytes(os.path.dirname(cut_files[0])) +
                                                                folder_bytes(png_inputs)):
        root = fresh(os.path.join(shm, "cutload-batch-%d" % os.getpid()))
        try:
            copied = {}
            for kind, files in (("cut", cut_files), ("pbm", pbm_files), ("png", png_files)):
                os.makedirs(os.path.join(root, kind))
                copied[kind] = [shutil.copy(path, os.path.join(root, kind)) for path in files]
            memory = Runs(cutconv, copied["cut"], copied["pbm"], copied["png"], cores, share, os.path.join(root, "out"))
            for direction in ("CUT->PNG", "PNG->CUT"):
                for core_count in (cores, 1):
                    memory.measure(direction, ("cutconv", "Pillow"), core_count, repeats)
        finally:
            shutil.rmtree(root, ignore_errors=True)
        loads.append(load_average())

    kinds = "640x400 to 2048x2048, line art and dithered noise"
    disk.print_table("Batch conversion: %d pictures (%s), %.1f MB of 1-bit pixels; %d cores (one core: every %d%s "
                     "picture); to %s" % (count, kinds, disk.megabytes[cores], cores, share,
                                          "th" if share > 3 else "nd" if share == 2 else "rd", work), 1)
    disk.print_ratios(("Pillow", "netpbm"))
    if memory is not None:
        print()
        memory.print_table("The same in memory (tmpfs), cutconv and Pillow, %d runs each: median seconds" % repeats,
                           repeats)
        memory.print_ratios(("Pillow",))
    else:
        print("(no tmpfs with room at /dev/shm: the runs in memory were skipped)")
    print("Load average (1, 5, 15 minutes) before, after the disk runs%s: %s" %
          (", after the memory runs" if memory is not None else "", "; ".join(loads)))


if __name__ == "__main__":
    main()
