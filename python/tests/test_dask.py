"""Dask: the functions, their results and their errors on the worker
processes of a LocalCluster (on loopback, without a dashboard), and the
collection example run against that cluster's address as against any
scheduler's."""
import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest
from distributed import Client, LocalCluster
from PIL import Image

import cutload
from cut_pictures import random_pixels

EXAMPLE = pathlib.Path(__file__).resolve().parents[1] / "examples" / "cut_archive.py"


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    with LocalCluster(n_workers=2, threads_per_worker=2, processes=True, host="127.0.0.1",
                      dashboard_address=None, local_directory=str(tmp_path_factory.mktemp("dask"))) as cluster:
        yield cluster


def test_the_functions_run_on_worker_processes(cluster, reference):
    rng = np.random.default_rng(9)
    pictures = [random_pixels(rng, 30 + 211 * n, 20 + 7 * n) for n in range(8)]
    broken = cutload.encode_array(pictures[3])[:-30]
    with Client(cluster) as client:
        assert os.getpid() not in client.run(os.getpid).values()
        datas = client.gather(client.map(cutload.encode_array, pictures))
        assert datas == [cutload.encode_array(pixels) for pixels in pictures]
        infos = client.gather(client.map(cutload.read_info, datas))
        assert infos == [cutload.Info(p.shape[1], p.shape[0], (p.shape[1] + 7) // 8) for p in pictures]
        for pixels, decoded in zip(pictures, client.gather(client.map(cutload.decode_array, datas))):
            assert np.array_equal(decoded, pixels)
        error = client.submit(cutload.decode, broken).exception()
    expected = reference.decode(broken)
    assert type(error) is cutload.CutError
    assert (error.status, error.row) == ("BROKEN", expected.broken_row)
    assert str(error).startswith(f"row {expected.broken_row}: ")


def test_the_collection_example_against_a_scheduler_address(cluster, tmp_path):
    rng = np.random.default_rng(10)
    archive = tmp_path / "archive"
    (archive / "box 2").mkdir(parents=True)
    pictures = {archive / "a.cut": random_pixels(rng, 120, 30), archive / "box 2" / "B.CUT": random_pixels(rng, 9, 4)}
    for path, pixels in pictures.items():
        path.write_bytes(cutload.encode_array(pixels))
    (archive / "broken.cut").write_bytes(cutload.encode_array(random_pixels(rng, 300, 40))[:-50])
    (archive / "notes.txt").write_text("not a picture")
    out = tmp_path / "png"
    out.mkdir()
    result = subprocess.run([sys.executable, "-P", str(EXAMPLE), str(archive), "--scheduler",
                             cluster.scheduler_address, "--png", str(out)],
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 1, result.stderr
    assert result.stdout.splitlines() == [
        f"{path}: {pixels.shape[1]} x {pixels.shape[0]}, {pixels.mean():.1%} white, {out / (path.stem + '.png')}"
        for path, pixels in sorted(pictures.items())]
    assert result.stderr.startswith(f"{archive / 'broken.cut'}: BROKEN: row ")
    for path, pixels in pictures.items():
        with Image.open(out / (path.stem + ".png")) as png:
            assert (png.format, png.mode) == ("PNG", "1")
            assert np.array_equal(np.asarray(png), pixels)
