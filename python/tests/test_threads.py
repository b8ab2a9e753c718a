"""Threads: the library works with the GIL released, so threads decode and
encode at once, each its own picture."""
import subprocess
import sys
import threading
import time
from multiprocessing import shared_memory

import numpy as np
import pytest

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




# Writes the height's high byte (byte 50) of the shared memory named by argv[1]
# as fast as it can, counting rounds in bytes 0-7 of a second block, until
# that counter's block holds a 1 in byte 8.
FLIPPER = """
import sys
from multiprocessing import shared_memory
picture, control = (shared_memory.SharedMemory(name=name) for name in sys.argv[1:3])
view, counter = picture.buf, control.buf
rounds = 0
while counter[8] == 0:
    for _ in range(1000):
        view[50] = 0xFF
        view[50] = 0x00
    rounds += 1
    counter[0:8] = rounds.to_bytes(8, "little")
del view, counter
picture.close()
control.close()
"""



def decoded_height(decode, view, width):
    try:
        return len(decode(view)) // ((width + 7) // 8) if decode is cutload.decode else decode(view).shape[0]
    except cutload.CutError:
        raise
    except ValueError:  # decode_array: the header changed between the binding's two looks at it
        return None


@pytest.mark.parametrize("decode, width", [(cutload.decode, 2048), (cutload.decode_array, 64)])
def test_a_buffer_another_process_writes_never_overruns_the_rows(decode, width):
    # Another process flips the height between 1 row and 0xFF01 while the
    # library works without the GIL. A decode must see one header: rows for
    # one height or the other, never rows sized by one look at the header and
    # decoded by another, which would write far past their end.
    data = b"CUT_V" + bytes(43) + width.to_bytes(2, "big") + (1).to_bytes(2, "big") + b"\x01" * 0xFF01
    picture = shared_memory.SharedMemory(create=True, size=len(data))
    control = shared_memory.SharedMemory(create=True, size=9)
    try:
        picture.buf[:len(data)] = data
        control.buf[:9] = bytes(9)
        flipper = subprocess.Popen([sys.executable, "-c", FLIPPER, picture.name, control.name])
        try:
            while int.from_bytes(control.buf[0:8], "little") == 0:
                time.sleep(0.001)
            view = picture.buf[:len(data)]
            for _ in range(200):
                assert decoded_height(decode, view, width) in (1, 0xFF01, None)
            view.release()
            assert int.from_bytes(control.buf[0:8], "little") > 1
        finally:
            control.buf[8] = 1
            flipper.wait(timeout=30)
    finally:
        picture.close()
        picture.unlink()
        control.close()
        control.unlink()
