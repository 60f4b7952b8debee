"""Brushed-metal backgrounds: the main page (108) and the menu pages (304)."""
import numpy as np
from PIL import Image

from common import LCD_H, LCD_W, out, write_bmp


def _hblur(a, n):
    """Box blur of odd length n along x, wrapping, applied twice (close to a Gaussian)."""
    for _ in range(2):
        c = np.cumsum(np.concatenate([a[:, -n:], a, a[:, :n]], axis=1), axis=1)
        a = (c[:, n + n // 2: n + n // 2 + a.shape[1]] - c[:, n // 2: n // 2 + a.shape[1]]) / n
    return a


def streaks(seed):
    """Zero-mean horizontal grain, unit-ish spread: long faint streaks plus a finer grain.
    Legacy RandomState keeps the numbers the same on every numpy."""
    rng = np.random.RandomState(seed)
    long_ = _hblur(rng.standard_normal((LCD_H, LCD_W)), 41)
    fine = _hblur(rng.standard_normal((LCD_H, LCD_W)), 7)
    rows = rng.standard_normal((LCD_H, 1))
    g = long_ / long_.std() + 0.6 * fine / fine.std() + 0.35 * rows
    return g / g.std()


def to_image(v):
    v = np.clip(np.round(v), 0, 255).astype(np.uint8)
    return Image.fromarray(np.dstack([v, v, v]), "RGB")


def main_page():
    # Stays light well into the lower half so the black labels over the GPU
    # panel (y ~200) still read; the last rows sit under the black date band.
    t = (np.arange(LCD_H) / (LCD_H - 1))[:, None]
    base = 16 + 200 * (1 - t ** 4)
    # a soft sheen a little above the middle, as light catches brushed steel
    x = (np.arange(LCD_W) / (LCD_W - 1))[None, :]
    sheen = 1 + 0.05 * np.exp(-((x - 0.35) / 0.35) ** 2)
    grain = streaks(108) * (2.2 + 0.012 * base)
    return to_image(base * sheen + grain)


def menu_page():
    # Darker metal so white item text stands out; a lighter header strip for the title.
    y = np.arange(LCD_H)[:, None].astype(float)
    x = np.arange(LCD_W)[None, :].astype(float)
    t = y / (LCD_H - 1)
    base = 74 - 46 * t
    header = y < 30
    base = np.where(header, 112 - 0.6 * y, base)
    grain = streaks(304) * np.where(header, 2.6, 1.8)
    v = base + grain
    # edges of the header: a highlight on top, a shadow line under it
    v = np.where(y == 0, 150, v)
    v = np.where(y == 30, 22, v)
    v = np.where(y == 31, v * 0.8, v)
    # faint vignette, only at the corners, so the item rows stay even
    cx, cy = (x - (LCD_W - 1) / 2) / (LCD_W / 2), (y - (LCD_H - 1) / 2) / (LCD_H / 2)
    vig = 1 - 0.22 * np.clip(np.hypot(cx, cy) - 0.75, 0, None) ** 1.5 / 0.6 ** 1.5
    return to_image(v * np.clip(vig, 0, 1))


def main():
    write_bmp(out("bg108.bmp"), main_page())
    write_bmp(out("menu304.bmp"), menu_page())


if __name__ == "__main__":
    main()
