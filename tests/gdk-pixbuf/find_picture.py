# Finds a picture in a screenshot, pixel for pixel: the picture as netpbm P4
# (1 = black), the screenshot as P6 (xwdtopnm's output). Prints where its top
# left corner is and exits 0 when every pixel of it is there, else exits 1.
#
#   /usr/bin/python3 find_picture.py PICTURE.pbm SCREENSHOT.ppm
import sys


def read_netpbm(path, magic):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < (3 if magic == b"P4" else 4):
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != magic:
        sys.exit("%s is not %s" % (path, magic.decode()))
    if magic == b"P6" and fields[3] != b"255":
        sys.exit("%s: only 8-bit channels are read" % path)
    return int(fields[1]), int(fields[2]), data[at + 1:]


width, height, bits = read_netpbm(sys.argv[1], b"P4")
screen_width, screen_height, screen = read_netpbm(sys.argv[2], b"P6")
row_bytes = (width + 7) // 8


def picture_row(y):
    row = bytearray()
    for x in range(width):
        black = bits[y * row_bytes + x // 8] & (0x80 >> (x % 8))
        row += b"\x00\x00\x00" if black else b"\xff\xff\xff"
    return bytes(row)


rows = [picture_row(y) for y in range(height)]
stride = screen_width * 3
for top in range(screen_height - height + 1):
    line = screen[top * stride:(top + 1) * stride]
    at = line.find(rows[0])
    while at != -1:
        if at % 3 == 0:
            left = at // 3
            if all(screen[(top + y) * stride + at:(top + y) * stride + at + width * 3] == rows[y] for y in range(height)):
                print("found at %d, %d" % (left, top))
                sys.exit(0)
        at = line.find(rows[0], at + 1)
print("not in the screenshot")
sys.exit(1)
