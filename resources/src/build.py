"""Draws every image the applet loads, then checks them. Run via ../regenerate.sh."""
import os

import appicon
import frame107
import icons
import metal
import texts
import verify
from common import OUT


def main():
    os.makedirs(OUT, exist_ok=True)
    metal.main()      # first: the envelope takes its margin colour from the background
    frame107.main()
    texts.main()
    icons.main()
    appicon.main()
    verify.main()


if __name__ == "__main__":
    main()
