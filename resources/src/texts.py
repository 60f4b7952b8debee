"""Images that carry words: the quiet-mode screen (105) and the page labels (106)."""
import numpy as np
from PIL import Image, ImageDraw, ImageFont

from common import FONT_SANS, LCD_H, LCD_W, compose, out, save_png, write_bmp


def _text_mask(mask, xy, text, size, anchor="ls"):
    """Draws text into an L mask; returns the ink box (x0, y0, x1, y1), ends included."""
    font = ImageFont.truetype(FONT_SANS, size)
    d = ImageDraw.Draw(mask)
    d.text(xy, text, fill=255, font=font, anchor=anchor)
    x0, y0, x1, y1 = d.textbbox(xy, text, font=font, anchor=anchor)
    return x0, y0, x1 - 1, y1 - 1


def _triangle(a, x0, y0, right):
    """Solid 5 x 9 pointer, hand stepped so it stays sharp: widths 1,2,3,4,5,4,3,2,1."""
    for i, wdt in enumerate((1, 2, 3, 4, 5, 4, 3, 2, 1)):
        if right:
            a[y0 + i, x0: x0 + wdt] = 255
        else:
            a[y0 + i, x0 + 5 - wdt: x0 + 5] = 255


def _inside(box, area, what):
    x0, y0, x1, y1 = box
    ax0, ay0, ax1, ay1 = area
    assert ax0 <= x0 and ay0 <= y0 and x1 <= ax1 and y1 <= ay1, (what, box, area)


def quiet():
    """Shown while the page is hidden: black, with a quiet hint along the bottom."""
    img = Image.new("RGB", (LCD_W, LCD_H), (0, 0, 0))
    d = ImageDraw.Draw(img)
    font = ImageFont.truetype(FONT_SANS, 13)
    grey = (128, 128, 128)
    d.text((5, 233), "quiet mode...", fill=grey, font=font, anchor="ls")
    d.text((315, 233), "press OK to unhide", fill=grey, font=font, anchor="rs")
    return img


def labels():
    """Black captions over the bright metal gaps, plus the opaque band under the clock."""
    m = Image.new("L", (LCD_W, LCD_H), 0)
    # Cap height of 14 px Liberation Sans is 10 rows; baseline y puts caps at y-10..y-1.
    audio = _text_mask(m, (233, 15), "Audio", 14)
    levels = _text_mask(m, (233, 30), "Levels", 14)
    ram = _text_mask(m, (241, 100), "RAM", 14)
    gpu = _text_mask(m, (241, 205), "GPU", 14)
    vram = _text_mask(m, (gpu[2] + 4, 205), "VRAM", 14)
    a = np.array(m)
    # pointers aim at what the caption names: the channel bars right, the memory bars left
    _triangle(a, audio[2] + 3, 6, right=True)
    _triangle(a, 234, 91, right=False)
    _triangle(a, 234, 196, right=False)
    a[212:240, 4:316] = 255

    _inside(audio, (233, 5, 275, 29), "Audio")
    _inside((audio[2] + 3, 6, audio[2] + 7, 14), (233, 5, 275, 29), "Audio pointer")
    _inside(levels, (233, 5, 275, 29), "Levels")
    _inside(ram, (234, 90, 272, 99), "RAM")
    _inside(vram, (234, 195, 313, 204), "GPU VRAM")
    return compose(LCD_W, LCD_H, [((0, 0, 0), a / 255.0)])


def main():
    write_bmp(out("quiet105.bmp"), quiet())
    save_png(out("labels106.png"), labels())


if __name__ == "__main__":
    main()
