"""Helpers shared by the image generators: file writers, palette, shape maths."""
import os
import struct

import numpy as np
from PIL import Image

SRC = os.path.dirname(os.path.abspath(__file__))
RES = os.path.dirname(SRC)
# PENDRAVINE_IMAGES lets a check build into a scratch folder and compare.
OUT = os.environ.get("PENDRAVINE_IMAGES") or os.path.join(RES, "images")

FONT_SANS = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"

LCD_W, LCD_H = 320, 240

# One palette for every glyph, so icons match each other on the dark status panel.
GREY = (200, 200, 200)     # bright enough to read on a panel at ~64/255 of the metal
RED = (236, 52, 44)        # muted / empty
ORANGE = (255, 150, 28)    # low
GREEN = (96, 224, 96)      # graph line in the app icon

# Samples per pixel edge when rendering shapes; edges placed on whole pixels stay crisp.
SS = 8


def out(name):
    return os.path.join(OUT, name)


# ---------------------------------------------------------------- BMP

def write_bmp(path, img):
    """Plain 24-bit BI_RGB, bottom-up, BITMAPINFOHEADER: the form every GDI loader takes."""
    a = np.asarray(img.convert("RGB"), dtype=np.uint8)
    h, w, _ = a.shape
    stride = (w * 3 + 3) & ~3
    rows = np.zeros((h, stride), np.uint8)
    rows[:, : w * 3] = a[::-1, :, ::-1].reshape(h, w * 3)
    data = rows.tobytes()
    file_hdr = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    info_hdr = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(file_hdr + info_hdr + data)


def read_bmp(path):
    """Reads back only the form write_bmp makes; anything else is an error."""
    with open(path, "rb") as f:
        raw = f.read()
    magic, size, _, _, offset = struct.unpack_from("<2sIHHI", raw, 0)
    hsize, w, h, planes, bpp, comp = struct.unpack_from("<IiiHHI", raw, 14)
    assert magic == b"BM" and size == len(raw), path
    assert hsize == 40 and planes == 1 and bpp == 24 and comp == 0 and h > 0, path
    stride = (w * 3 + 3) & ~3
    rows = np.frombuffer(raw, np.uint8, stride * h, offset).reshape(h, stride)
    return rows[::-1, : w * 3].reshape(h, w, 3)[:, :, ::-1].copy()


# ---------------------------------------------------------------- PNG

def save_png(path, img):
    assert img.mode == "RGBA"
    img.save(path, format="PNG", compress_level=9)


# ---------------------------------------------------------------- shapes
# Shapes are signed distance fields (negative inside) sampled SS x SS times
# per pixel; coverage is the box average, so a straight edge on a pixel
# boundary gives a hard 1 px edge and curves get a light anti-alias.

class Canvas:
    def __init__(self, w, h, ss=SS):
        self.w, self.h, self.ss = w, h, ss
        ys = (np.arange(h * ss) + 0.5) / ss
        xs = (np.arange(w * ss) + 0.5) / ss
        self.X, self.Y = np.meshgrid(xs, ys)

    def cover(self, d):
        """Pixel coverage 0..1 of the region d <= 0."""
        inside = (d <= 0).astype(np.float64)
        return inside.reshape(self.h, self.ss, self.w, self.ss).mean(axis=(1, 3))

    # primitives, all in pixel units; (x0, y0, x1, y1) are pixel edges
    def box(self, x0, y0, x1, y1, r=0.0):
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        bx, by = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
        qx, qy = np.abs(self.X - cx) - bx, np.abs(self.Y - cy) - by
        outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
        return outside + np.minimum(np.maximum(qx, qy), 0) - r

    def circle(self, cx, cy, r):
        return np.hypot(self.X - cx, self.Y - cy) - r

    def segment(self, ax, ay, bx, by, w):
        """Stroke of width w from a to b with round caps."""
        px, py = self.X - ax, self.Y - ay
        dx, dy = bx - ax, by - ay
        t = np.clip((px * dx + py * dy) / (dx * dx + dy * dy), 0, 1)
        return np.hypot(px - t * dx, py - t * dy) - w / 2

    def polygon(self, pts):
        X, Y = self.X, self.Y
        n = len(pts)
        d = np.full(X.shape, np.inf)
        inside = np.zeros(X.shape, bool)
        for i in range(n):
            (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            wx, wy = X - ax, Y - ay
            t = np.clip((wx * ex + wy * ey) / (ex * ex + ey * ey), 0, 1)
            d = np.minimum(d, np.hypot(wx - t * ex, wy - t * ey))
            crosses = (ay > Y) != (by > Y)
            xint = ax + (Y - ay) * ex / (ey if ey != 0 else 1e-12)
            inside ^= crosses & (X < xint)
        return np.where(inside, -d, d)

    def below(self, y):
        """Everything under the line y (screen y grows downward)."""
        return y - self.Y

    def above(self, y):
        return self.Y - y


def union(*ds):
    return np.minimum.reduce(ds)


def inter(*ds):
    return np.maximum.reduce(ds)


def minus(a, b):
    return np.maximum(a, -b)


def inner_stroke(d, w):
    """Band of width w just inside the outline of d."""
    return np.maximum(d, -(d + w))


def compose(w, h, layers, clear_rgb=None):
    """Paints (rgb, coverage) layers in order with 'over'; returns straight-alpha RGBA."""
    acc = np.zeros((h, w, 3))
    alpha = np.zeros((h, w))
    for rgb, cov in layers:
        c = np.asarray(rgb, float)[None, None, :]
        acc = acc * (1 - cov[..., None]) + c * cov[..., None]
        alpha = alpha * (1 - cov) + cov
    rgb = np.where(alpha[..., None] > 0, acc / np.maximum(alpha[..., None], 1e-9), 0)
    if clear_rgb is not None:
        # fully clear pixels keep the ink colour so any filtered scaling has no dark fringe
        rgb = np.where(alpha[..., None] > 0, rgb, np.asarray(clear_rgb, float))
    a8 = np.round(alpha * 255).astype(np.uint8)
    out = np.dstack([np.clip(np.round(rgb), 0, 255).astype(np.uint8), a8])
    return Image.fromarray(out, "RGBA")
