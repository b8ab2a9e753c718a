"""Threads: the library works with the GIL released, so threads decode and
encode at once, each its own picture."""
import threading

import numpy as np

import cutload
from cut_pictures import packed, random_pixels

THREADS = 16
ROUNDS = 25


def test_threads_at_once_each_get_their_own_picture():
    rng = np.random.default_rng(7)
    pictures = [random_pixels(rng, 200 + 97 * n, 50 + 13 * n) for n in range(THREADS)]
    datas = [cutload.encode_array(pixels) for pixels in pictures]
    start = threading.Barrier(THREADS)
    wrong = []

    def work(n):
        start.wait()
        for _ in range(ROUNDS):
            if (cutload.decode(datas[n]) != packed(pictures[n])
                    or not np.array_equal(cutload.decode_array(datas[n]), pictures[n])
                    or cutload.encode_array(pictures[n]) != datas[n]):
                wrong.append(n)

    threads = [threading.Thread(target=work, args=(n,)) for n in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert wrong == []


def test_other_threads_run_while_the_library_reads_a_buffer():
    # A bytearray cannot be resized while a buffer of it is held. Another
    # thread finds it held only by running while the decode is under way,
    # which it can only when the decode has let go of the GIL.
    busy = random_pixels(np.random.default_rng(8), 2048, 4096)
    data = bytearray(cutload.encode_array(busy))
    expected = packed(busy)
    decoding, held, done = threading.Event(), threading.Event(), threading.Event()

    def resize_until_held():
        decoding.wait()
        while not done.is_set():
            try:
                data.append(0)
                data.pop()
            except BufferError:
                held.set()
                return

    other = threading.Thread(target=resize_until_held)
    other.start()
    decoding.set()
    for _ in range(1000):  # one core takes some tens of rounds, more cores one or a few
        assert cutload.decode(data) == expected
        if held.is_set():
            break
    done.set()
    other.join()
    assert held.is_set()
