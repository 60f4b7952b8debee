"""Status-panel glyphs: microphone, loudspeaker, controller battery states, mail.
Straight edges sit on whole pixels and strokes are 2 px, so all of them share
one line weight and stay crisp on the LCD."""
import numpy as np
from PIL import Image

from common import (GREY, ORANGE, RED, Canvas, compose, inner_stroke, inter, minus,
                    out, read_bmp, save_png, union, write_bmp)

STROKE = 2.0


def microphone(colour):
    w, h = 25, 37
    c = Canvas(w, h)
    cx = w / 2                       # 12.5: odd widths centre on column 12
    capsule = c.box(7, 1, 18, 22, r=5.5)
    # holder: a U of 2 px around the lower capsule, opening upward
    ring_r = 8.5                     # mid-line radius: stroke spans x 3..5 and 20..22
    cy = 15.5                        # puts the U bottom on whole rows 23..24
    ring = np.abs(c.circle(cx, cy, ring_r)) - STROKE / 2
    u = union(inter(ring, c.below(cy)),
              c.box(3, 10, 5, cy), c.box(20, 10, 22, cy))
    stem = c.box(11, cy + ring_r + 0.5, 14, 33)
    base = c.box(6, 33, 19, 35)
    shape = union(capsule, u, stem, base)
    return compose(w, h, [(colour, c.cover(shape))], clear_rgb=colour)


def speaker(colour):
    w, h = 18, 37
    c = Canvas(w, h)
    box = c.box(1, 13, 6, 24)
    cone = c.polygon([(7, 13), (17, 3), (17, 34), (7, 24)])
    shape = union(box, cone)
    return compose(w, h, [(colour, c.cover(shape))], clear_rgb=colour)


def _pad_shapes(c):
    """Controller silhouette and its details (d-pad, four face buttons)."""
    body = c.box(2, 7, 40, 25, r=7)
    grips = union(c.circle(10.5, 24.5, 7.5), c.circle(31.5, 24.5, 7.5))
    shell = minus(union(body, grips, c.box(10, 18, 32, 26)), c.circle(21, 37.5, 9))
    dpad = union(c.box(7, 15, 15, 17), c.box(10, 12, 12, 20))
    buttons = union(c.circle(30.5, 12.5, 1.6), c.circle(30.5, 19.5, 1.6),
                    c.circle(27, 16, 1.6), c.circle(34, 16, 1.6))
    return shell, union(dpad, buttons)


def pad(level, colour):
    """level: 'full' solid, 'half' outline with the lower half filled, 'outline'."""
    w, h = 42, 37
    c = Canvas(w, h)
    shell, details = _pad_shapes(c)
    if level == "full":
        shape = minus(shell, details)
    else:
        outline = union(inner_stroke(shell, STROKE), details)
        if level == "half":
            # the lower half is filled like a gauge; details cut out of the fill
            fill = minus(inter(shell, c.below(21.0)), details)
            shape = union(outline, fill)
        else:
            shape = outline
    return compose(w, h, [(colour, c.cover(shape))], clear_rgb=colour)


def panel_colour():
    """Colour the status panel has under the envelope: metal times the 64/255 frame."""
    bg = read_bmp(out("bg108.bmp")).astype(float)
    m = bg[150:188, 230:316].mean(axis=(0, 1)) * 64 / 255
    return tuple(int(round(v)) for v in m)


def envelope():
    """Opaque (BMP), so the margin takes the panel's own colour to blend in."""
    w, h = 34, 22
    c = Canvas(w, h)
    bg = panel_colour()
    body = c.box(1, 1, 33, 21, r=1)
    # flap: one dark V from the top corners to just below the middle; the
    # lower folds are left out, at this size they only add noise
    fold = (72, 72, 72)
    flap = union(c.segment(2.5, 2.5, 17.0, 13.0, 2.0), c.segment(31.5, 2.5, 17.0, 13.0, 2.0))
    img = compose(w, h, [(bg, np.ones((h, w))), (GREY, c.cover(body)),
                         (fold, c.cover(inter(flap, body)))])
    return img.convert("RGB")


def main():
    save_png(out("mic130.png"), microphone(GREY))
    save_png(out("micmuted136.png"), microphone(RED))
    save_png(out("speaker131.png"), speaker(GREY))
    save_png(out("speakermuted137.png"), speaker(RED))
    save_png(out("pad133.png"), pad("full", GREY))
    save_png(out("pad135.png"), pad("half", GREY))
    save_png(out("pad134.png"), pad("outline", ORANGE))
    save_png(out("pad132.png"), pad("outline", RED))
    write_bmp(out("mail104.bmp"), envelope())


if __name__ == "__main__":
    main()
