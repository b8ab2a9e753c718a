"""Monochrome CUT pictures in Pillow: ``import cutload.pillow`` registers the
plug-in (once, however often it is imported), and then

    Image.open("scan.cut")       # mode "1", the exact pixels
    picture.save("scan.cut")     # mode "1" pictures; convert others first

The format is "MONOCUT" (Pillow's own "CUT" is another format that shares the
extension), the MIME type image/x-monochrome-cut. A file is taken by its
first bytes, "CUT_V", before any other plug-in looks at it; every other file
is left to Pillow's other plug-ins. Opening raises OSError for a CUT file the
library refuses, and load() raises OSError for a broken row record, with
the library's reason (and the CutError, with its status and row, as the
exception's __cause__); with ImageFile.LOAD_TRUNCATED_IMAGES set, the rows
above a broken record are kept and the rest stay black.
"""
import io

from PIL import Image, ImageFile

from . import MAX_DATA_SIZE, CutError, _cutload

FORMAT = "MONOCUT"
MIME_TYPE = "image/x-monochrome-cut"
EXTENSION = ".cut"


def _accept(prefix):
    return _cutload.has_signature(prefix)


def _read_to_end(fp):
    """The file from where it stands to its end, at most MAX_DATA_SIZE bytes:
    a read of what the file holds, never of a fixed size."""
    start = fp.tell()
    fp.seek(0, io.SEEK_END)
    end = fp.tell()
    fp.seek(start)
    return fp.read(min(max(end - start, 0), MAX_DATA_SIZE))


class MonochromeCutImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "monochrome CUT picture"

    def _open(self):
        # The header alone: the records are read by load().
        header = self.fp.read(_cutload.MIN_DATA_SIZE)
        try:
            width, height, _ = _cutload.read_info(header)
        except CutError as error:
            raise OSError(f"cannot open this CUT picture: {error}") from error
        self.mode = "1"
        self._size = (width, height)
        self.tile = [(FORMAT, (0, 0, width, height), 0, None)]


class _MonochromeCutDecoder(ImageFile.PyDecoder):
    _pulls_fd = True

    def decode(self, buffer):
        data = _read_to_end(self.fd)
        try:
            # The file may have changed since it was opened.
            if _cutload.read_info(data)[:2] != (self.state.xsize, self.state.ysize):
                raise OSError("cannot read this CUT picture: its size changed since it was opened")
            rows, error = _cutload.decode_partial(data)
        except CutError as refused:
            rows, error = None, refused
        if error is not None and (rows is None or not ImageFile.LOAD_TRUNCATED_IMAGES):
            raise OSError(f"cannot read this CUT picture: {error}") from error
        # Pillow's raw mode "1" is the library's layout: the leftmost pixel in
        # the most significant bit, a set bit white.
        self.set_as_raw(rows, "1")
        return -1, 0


def _save(picture, fp, filename):
    if picture.mode != "1":
        raise OSError(f"cannot write mode {picture.mode} as {FORMAT}: CUT pictures are black and white; "
                      "convert the picture first, e.g. picture.convert('1')")
    fp.write(_cutload.encode(picture.width, picture.height, picture.tobytes("raw", "1")))


def _register():
    if FORMAT in Image.OPEN:  # registered already: the module was loaded again
        return
    Image.register_open(FORMAT, MonochromeCutImageFile, _accept)
    Image.register_decoder(FORMAT, _MonochromeCutDecoder)
    Image.register_save(FORMAT, _save)
    Image.register_extension(FORMAT, EXTENSION)
    Image.register_mime(FORMAT, MIME_TYPE)
    # The signature decides, ahead of plug-ins that Pillow loaded before this
    # one and that may take any file to try it.
    Image.ID.remove(FORMAT)
    Image.ID.insert(0, FORMAT)
    # Pillow's own "CUT" plug-in also lists .cut, and loads only when Pillow
    # loads all its plug-ins (Image.init, the first time a file is not one of
    # the common formats): .cut names this format again after that.
    pillow_init = Image.init

    def init():
        loaded = pillow_init()
        Image.register_extension(FORMAT, EXTENSION)
        return loaded

    init.__doc__ = pillow_init.__doc__
    init.__wrapped__ = pillow_init
    Image.init = init


_register()
