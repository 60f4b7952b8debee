"""Panel frame (107): multiplied into the background, so white keeps the metal
and dark grey turns it into a panel. Pixel exact, no anti-aliasing."""
import numpy as np
from PIL import Image

from common import LCD_H, LCD_W, out, read_bmp, write_bmp

COLOURS = {"W": (255, 255, 255), "G": (160, 160, 160), "D": (64, 64, 64)}

# (first row, last row): [(first x, last x, colour), ...], both ends included.
# Panels: CPU graph 4..204 x 4..103, RAM bar 209..226, channel bars 280..296
# and 300..316, GPU graph rows 109..208, status panel 230..315 x 109..187.
_TOP = [(0, 0, "W"), (1, 3, "G"), (4, 204, "D"), (205, 208, "G"), (209, 226, "D"), (227, 229, "G")]
BANDS = [
    ((0, 0), [(0, 319, "W")]),
    ((1, 3), [(0, 0, "W"), (1, 229, "G"), (230, 276, "W"), (277, 318, "G"), (319, 319, "W")]),
    ((4, 103), _TOP + [(230, 276, "W"), (277, 279, "G"), (280, 296, "D"), (297, 299, "G"),
                       (300, 316, "D"), (317, 318, "G"), (319, 319, "W")]),
    ((104, 108), [(0, 0, "W"), (1, 318, "G"), (319, 319, "W")]),
    ((109, 187), _TOP + [(230, 315, "D"), (316, 318, "G"), (319, 319, "W")]),
    ((188, 190), _TOP[:-1] + [(227, 318, "G"), (319, 319, "W")]),
    ((191, 208), _TOP + [(230, 319, "W")]),
    ((209, 211), [(0, 0, "W"), (1, 318, "G"), (319, 319, "W")]),
    ((212, 212), [(0, 0, "W"), (1, 4, "G"), (5, 229, "W"), (230, 318, "G"), (319, 319, "W")]),
    ((213, 239), [(0, 0, "W"), (1, 4, "G"), (5, 315, "W"), (316, 318, "G"), (319, 319, "W")]),
]


def check_table():
    """Bands must tile all rows and each band's runs must tile all columns."""
    row = 0
    for (y0, y1), runs in BANDS:
        assert y0 == row and y1 >= y0, (y0, y1)
        row = y1 + 1
        x = 0
        for x0, x1, c in runs:
            assert x0 == x and x1 >= x0 and c in COLOURS, (y0, x0, x1, c)
            x = x1 + 1
        assert x == LCD_W, (y0, x)
    assert row == LCD_H, row


def build():
    check_table()
    a = np.zeros((LCD_H, LCD_W, 3), np.uint8)
    for (y0, y1), runs in BANDS:
        for y in range(y0, y1 + 1):
            for x0, x1, c in runs:
                for x in range(x0, x1 + 1):
                    a[y, x] = COLOURS[c]
    return Image.fromarray(a, "RGB")


def runs_of(row):
    """Run-length encodes one row into [(first x, last x, colour letter)]."""
    names = {v: k for k, v in COLOURS.items()}
    runs = []
    for x, px in enumerate(row):
        c = names.get(tuple(int(v) for v in px))
        assert c is not None, ("stray colour", x, tuple(px))
        if runs and runs[-1][2] == c:
            runs[-1] = (runs[-1][0], x, c)
        else:
            runs.append((x, x, c))
    return runs


def verify(path):
    a = read_bmp(path)
    assert a.shape == (LCD_H, LCD_W, 3), a.shape
    for (y0, y1), runs in BANDS:
        for y in range(y0, y1 + 1):
            got = runs_of(a[y])
            assert got == runs, "frame row %d: %r != %r" % (y, got, runs)
    # and independently of our own reader
    b = np.asarray(Image.open(path).convert("RGB"))
    assert (a == b).all(), "Pillow reads the frame differently"


def main():
    path = out("frame107.bmp")
    write_bmp(path, build())
    verify(path)


if __name__ == "__main__":
    main()
