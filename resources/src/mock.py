"""Composes a rough main page and menu page from the generated images, to judge
how they work together. Writes only where told: mock.py OUT_DIR."""
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

from common import FONT_SANS, out, read_bmp


def over(base, png, xy):
    base.alpha_composite(Image.open(out(png)).convert("RGBA"), xy)


def main_page():
    bg = read_bmp(out("bg108.bmp")).astype(np.uint32)
    frame = read_bmp(out("frame107.bmp")).astype(np.uint32)
    page = Image.fromarray((bg * frame // 255).astype(np.uint8), "RGB").convert("RGBA")
    over(page, "labels106.png", (0, 0))
    d = ImageDraw.Draw(page)
    f15, f20, f24 = (ImageFont.truetype(FONT_SANS, s) for s in (15, 20, 24))
    # stand-ins for what the program draws live
    pts = [(4 + i * 10, 90 - int(30 + 25 * np.sin(i * 0.7) + i)) for i in range(21)]
    d.line(pts, fill=(0, 255, 0), width=1)
    d.text((8, 6), "CPU 37%", fill=(255, 255, 255), font=f20)
    d.text((8, 111), "GPU 12%  54\u00b0C", fill=(255, 255, 0), font=f15)
    d.rectangle((211, 40, 224, 101), fill=(0, 200, 0))
    d.rectangle((282, 60, 294, 101), fill=(0, 200, 0))
    d.rectangle((302, 30, 314, 101), fill=(0, 200, 0))
    d.rectangle((211, 150, 224, 206), fill=(0, 200, 0))
    over(page, "mic130.png", (230, 112))
    over(page, "speaker131.png", (255, 112))
    over(page, "pad133.png", (273, 112))
    env = Image.fromarray(read_bmp(out("mail104.bmp")), "RGB")
    page.paste(env, (238, 158))
    d.text((278, 157), "3", fill=(255, 255, 255), font=f20)
    d.text((10, 214), "Tue 18 Dec  09:58", fill=(255, 255, 255), font=f24)
    return page.convert("RGB")


def alt_status(page, names):
    """Same page with another set of status icons, to compare the states."""
    p = page.copy().convert("RGBA")
    panel = Image.fromarray((read_bmp(out("bg108.bmp")).astype(np.uint32) * 64 // 255)
                            .astype(np.uint8)[112:149, 230:316], "RGB")
    p.paste(panel, (230, 112))
    for n, x in zip(names, (230, 255, 273)):
        over(p, n, (x, 112))
    return p.convert("RGB")


def menu_page():
    page = Image.fromarray(read_bmp(out("menu304.bmp")), "RGB")
    d = ImageDraw.Draw(page)
    f20 = ImageFont.truetype(FONT_SANS, 20)
    d.text((10, 5), "Options", fill=(255, 255, 0), font=f20)
    d.rectangle((4, 72, 315, 98), outline=(0, 200, 255))
    for i, t in enumerate(("About", "Settings", "Exit Applet")):
        d.text((12, 44 + 30 * i), t, fill=(255, 255, 255), font=f20)
    return page


def main(dst):
    os.makedirs(dst, exist_ok=True)
    page = main_page()
    page.save(os.path.join(dst, "mock_main.png"))
    alt_status(page, ["micmuted136.png", "speakermuted137.png", "pad135.png"]).save(
        os.path.join(dst, "mock_main_muted.png"))
    alt_status(page, ["mic130.png", "speaker131.png", "pad134.png"]).save(
        os.path.join(dst, "mock_main_low.png"))
    alt_status(page, ["mic130.png", "speaker131.png", "pad132.png"]).save(
        os.path.join(dst, "mock_main_empty.png"))
    menu_page().save(os.path.join(dst, "mock_menu.png"))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: mock.py OUT_DIR")
    main(sys.argv[1])
