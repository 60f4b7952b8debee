"""Reads every generated image back and checks what the program relies on:
resource form, exact size, real alpha, and the pixel-exact frame."""
import struct
import sys

import numpy as np
from PIL import Image

import appicon
import frame107
from common import out, read_bmp

# resource id, file, size
BMPS = [
    (104, "mail104.bmp", (34, 22)),
    (105, "quiet105.bmp", (320, 240)),
    (107, "frame107.bmp", (320, 240)),
    (108, "bg108.bmp", (320, 240)),
    (304, "menu304.bmp", (320, 240)),
]
PNGS = [
    (106, "labels106.png", (320, 240)),
    (130, "mic130.png", (25, 37)),
    (131, "speaker131.png", (18, 37)),
    (132, "pad132.png", (42, 37)),
    (133, "pad133.png", (42, 37)),
    (134, "pad134.png", (42, 37)),
    (135, "pad135.png", (42, 37)),
    (136, "micmuted136.png", (25, 37)),
    (137, "speakermuted137.png", (18, 37)),
]
ICOS = [(300, "app300.ico", appicon.SIZES)]

# Where labels106 may have ink: the three captions and the date band.
LABEL_AREAS = [(233, 5, 275, 29), (234, 90, 272, 99), (234, 195, 313, 204), (4, 212, 315, 239)]


def check_bmp(name, size):
    a = read_bmp(out(name))          # asserts 24-bit, BI_RGB, 40-byte header, bottom-up
    assert (a.shape[1], a.shape[0]) == size, (name, a.shape)


def check_png(name, size):
    with open(out(name), "rb") as f:
        raw = f.read()
    assert raw[:8] == b"\x89PNG\r\n\x1a\n", name
    w, h, depth, ctype = struct.unpack(">IIBB", raw[16:26])
    assert (w, h) == size and depth == 8 and ctype == 6, (name, w, h, depth, ctype)
    a = np.asarray(Image.open(out(name)))
    alpha = a[:, :, 3]
    assert alpha.min() == 0 and alpha.max() == 255, (name, "alpha not used")
    return a


def check_labels(a):
    alpha = a[:, :, 3]
    band = a[212:240, 4:316]
    assert (band[:, :, 3] == 255).all() and (band[:, :, :3] == 0).all(), "date band not opaque black"
    allowed = np.zeros(alpha.shape, bool)
    for x0, y0, x1, y1 in LABEL_AREAS:
        allowed[y0:y1 + 1, x0:x1 + 1] = True
        assert alpha[y0:y1 + 1, x0:x1 + 1].any(), ("empty label area", x0, y0)
    assert not alpha[~allowed].any(), "ink outside the label areas"
    assert (a[alpha > 0][:, :3] == 0).all(), "labels must be black"


def check_ico(name, sizes):
    with open(out(name), "rb") as f:
        raw = f.read()
    zero, kind, n = struct.unpack_from("<HHH", raw, 0)
    assert zero == 0 and kind == 1 and n == len(sizes), name
    for i, s in enumerate(sizes):
        w, h, _, _, planes, bpp, length, offset = struct.unpack_from("<BBBBHHII", raw, 6 + 16 * i)
        assert (w or 256) == s and (h or 256) == s and planes == 1 and bpp == 32, (name, s)
        blob = raw[offset: offset + length]
        if blob[:8] == b"\x89PNG\r\n\x1a\n":
            assert struct.unpack(">IIBB", blob[16:26]) == (s, s, 8, 6), (name, s)
        else:
            hsize, bw, bh, _, dbpp, comp = struct.unpack_from("<IiiHHI", blob, 0)
            assert (hsize, bw, bh, dbpp, comp) == (40, s, 2 * s, 32, 0), (name, s)
            px = np.frombuffer(blob, np.uint8, s * s * 4, 40).reshape(s, s, 4)
            assert px[:, :, 3].max() == 255 and px[:, :, 3].min() == 0, (name, s, "alpha")
    got = sorted(Image.open(out(name)).info["sizes"])
    assert got == [(s, s) for s in sizes], (name, got)


def main():
    for _, name, size in BMPS:
        check_bmp(name, size)
    frame107.verify(out("frame107.bmp"))
    for _, name, size in PNGS:
        a = check_png(name, size)
        if name == "labels106.png":
            check_labels(a)
    for _, name, sizes in ICOS:
        check_ico(name, sizes)
    n = len(BMPS) + len(PNGS) + len(ICOS)
    print("verify: %d images ok" % n)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        sys.exit("verify failed: %s" % (e,))
