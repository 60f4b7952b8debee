"""Applet icon (300): a small metal-framed display with a rising graph line.
Each size is drawn on its own grid rather than scaled: 16 and 24 are placed
pixel by pixel below, the larger ones are shapes laid out for their size."""
import struct

import numpy as np
from PIL import Image

from common import GREEN, Canvas, compose, inter, minus, out, union

SIZES = (16, 24, 32, 48, 256)

# Graph in screen-relative units (0..1, y down): a rising, slightly jagged load line.
GRAPH = [(0.0, 0.80), (0.25, 0.55), (0.42, 0.66), (0.66, 0.30), (0.80, 0.40), (1.0, 0.08)]

# Pixel maps for the sizes where anti-aliasing would only blur the line.
# O outline, M metal (shaded by row), S screen, L graph line, A area under it.
PIXELS = {
    16: [
        "................",
        "................",
        ".OOOOOOOOOOOOOO.",
        "OMMMMMMMMMMMMMMO",
        "OMSSSSSSSSSSSSMO",
        "OMSSSSSSSSSLLLMO",
        "OMSSSSSSSSLAAAMO",
        "OMSSSLSSSLAAAAMO",
        "OMSSLALSLAAAAAMO",
        "OMSLAAALAAAAAAMO",
        "OMLAAAAAAAAAAAMO",
        "OMAAAAAAAAAAAAMO",
        "OMMMMMMMMMMMMMMO",
        ".OOOOOOOOOOOOOO.",
        "................",
        "................",
    ],
    24: [
        "........................",
        "........................",
        "........................",
        ".OOOOOOOOOOOOOOOOOOOOOO.",
        "OMMMMMMMMMMMMMMMMMMMMMMO",
        "OMMMMMMMMMMMMMMMMMMMMMMO",
        "OMMSSSSSSSSSSSSSSSSSSMMO",
        "OMMSSSSSSSSSSSSSSSSLLMMO",
        "OMMSSSSSSSSSSSSSSSLLLMMO",
        "OMMSSSSSSSSSSSLLSLLAAMMO",
        "OMMSSSSSSSSSSLLLLLAAAMMO",
        "OMMSSSSLLSSSLLAALAAAAMMO",
        "OMMSSSLLLLSLLAAAAAAAAMMO",
        "OMMSSLLAALLLAAAAAAAAAMMO",
        "OMMSLLAAAALAAAAAAAAAAMMO",
        "OMMLLAAAAAAAAAAAAAAAAMMO",
        "OMMLAAAAAAAAAAAAAAAAAMMO",
        "OMMAAAAAAAAAAAAAAAAAAMMO",
        "OMMMMMMMMMMMMMMMMMMMMMMO",
        "OMMMMMMMMMMMMMMMMMMMMMMO",
        ".OOOOOOOOOOOOOOOOOOOOOO.",
        "........................",
        "........................",
        "........................",
    ],
}

# Per size: display box (pixel edges), outline and metal widths, corner radius,
# line width. Hand tuned so the outline and screen edges land on whole pixels.
LAYOUT = {
    32: dict(box=(1, 4, 31, 28), outline=1, metal=2, r=3.5, line=2.0),
    48: dict(box=(1, 6, 47, 42), outline=1, metal=3, r=5.0, line=2.8),
    256: dict(box=(6, 34, 250, 222), outline=5, metal=14, r=24.0, line=12.0),
}

AREA = (30, 92, 40)
OUTLINE = (44, 44, 44)
METAL_TOP, METAL_BOTTOM = 228, 140   # same light-to-dark fall as the page background
SCREEN = (16, 20, 24)
GRID = (40, 48, 56)


def draw_pixels(rows):
    size = len(rows)
    assert all(len(r) == size for r in rows), "pixel map must be square"
    ys = [y for y, r in enumerate(rows) if r.strip(".")]
    top, bottom = ys[0], ys[-1]
    a = np.zeros((size, size, 4), np.uint8)
    colours = {"O": OUTLINE, "S": SCREEN, "L": GREEN, "A": AREA}
    for y, r in enumerate(rows):
        v = round(METAL_TOP + (METAL_BOTTOM - METAL_TOP) * (y - top) / (bottom - top))
        for x, ch in enumerate(r):
            if ch == ".":
                continue
            a[y, x, :3] = (v, v, v) if ch == "M" else colours[ch]
            a[y, x, 3] = 255
    return Image.fromarray(a, "RGBA")


def draw(size):
    if size in PIXELS:
        return draw_pixels(PIXELS[size])
    p = LAYOUT[size]
    c = Canvas(size, size)
    x0, y0, x1, y1 = p["box"]
    o, m, r = p["outline"], p["metal"], p["r"]
    frame = c.box(x0, y0, x1, y1, r)
    inner = c.box(x0 + o, y0 + o, x1 - o, y1 - o, max(r - o, 0))
    sx0, sy0, sx1, sy1 = x0 + o + m, y0 + o + m, x1 - o - m, y1 - o - m
    screen = c.box(sx0, sy0, sx1, sy1, max(r - o - m, 0) * 0.5)

    t = np.clip((c.Y - y0) / (y1 - y0), 0, 1)
    metal_v = METAL_TOP + (METAL_BOTTOM - METAL_TOP) * t
    layers = [(OUTLINE, c.cover(frame))]
    metal_cov = c.cover(minus(inner, screen))
    layers.append(("metal", metal_cov, metal_v))
    layers.append((SCREEN, c.cover(screen)))

    sw, sh = sx1 - sx0, sy1 - sy0
    pad = p["line"] / 2 + (0.5 if size <= 24 else 1.0)
    pts = [(sx0 + pad + u * (sw - 2 * pad), sy0 + pad + v * (sh - 2 * pad)) for u, v in GRAPH]
    if size >= 32:
        # faint grid, only where it can be more than a smudge
        n = 4
        lines = [c.box(sx0, round(sy0 + sh * k / n), sx1, round(sy0 + sh * k / n) + max(1, size // 128))
                 for k in range(1, n)]
        layers.append((GRID, c.cover(inter(union(*lines), screen))))
    # area under the line, a darker green, then the line itself
    area = c.polygon(pts + [(pts[-1][0], sy1), (pts[0][0], sy1)])
    layers.append((AREA, c.cover(inter(area, screen))))
    line = union(*[c.segment(*pts[i], *pts[i + 1], p["line"]) for i in range(len(pts) - 1)])
    layers.append((GREEN, c.cover(inter(line, screen))))
    return _compose(size, layers)


def _compose(size, layers):
    """Like common.compose, but the metal layer carries a per-pixel grey."""
    acc = np.zeros((size, size, 3))
    alpha = np.zeros((size, size))
    ss = Canvas(1, 1).ss
    for layer in layers:
        if layer[0] == "metal":
            _, cov, v = layer
            v = v.reshape(size, ss, size, ss).mean(axis=(1, 3))
            col = np.dstack([v, v, v])
        else:
            col = np.broadcast_to(np.asarray(layer[0], float), (size, size, 3))
            cov = layer[1]
        acc = acc * (1 - cov[..., None]) + col * cov[..., None]
        alpha = alpha * (1 - cov) + cov
    rgb = np.where(alpha[..., None] > 0, acc / np.maximum(alpha[..., None], 1e-9), 0)
    a8 = np.round(alpha * 255).astype(np.uint8)
    return Image.fromarray(np.dstack([np.clip(np.round(rgb), 0, 255).astype(np.uint8), a8]), "RGBA")


def _dib(img):
    """32-bit BGRA DIB as icons store it: doubled height, then a 1-bit AND mask."""
    a = np.asarray(img, np.uint8)
    h, w, _ = a.shape
    bgra = a[::-1][:, :, [2, 1, 0, 3]].tobytes()
    mask_stride = ((w + 31) // 32) * 4
    mask = np.zeros((h, mask_stride * 8), np.uint8)
    mask[:, :w] = (a[::-1, :, 3] == 0)
    mask_bytes = np.packbits(mask, axis=1).tobytes()
    hdr = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(bgra) + len(mask_bytes), 0, 0, 0, 0)
    return hdr + bgra + mask_bytes


def _png(img):
    import io
    b = io.BytesIO()
    img.save(b, format="PNG", compress_level=9)
    return b.getvalue()


def write_ico(path, images):
    """ICO with one entry per size: PNG for 256 (as Windows expects), DIBs below."""
    blobs = [(_png(im) if im.size[0] >= 256 else _dib(im)) for im in images]
    offset = 6 + 16 * len(images)
    head = struct.pack("<HHH", 0, 1, len(images))
    entries = b""
    for im, blob in zip(images, blobs):
        w = im.size[0]
        entries += struct.pack("<BBBBHHII", w % 256, w % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(head + entries + b"".join(blobs))


def main():
    write_ico(out("app300.ico"), [draw(s) for s in SIZES])


if __name__ == "__main__":
    main()
