#!/bin/sh
# Redraws every image in images/ from src/ and checks the results.
# The images are committed, so a normal build never needs this.
#
#   ./regenerate.sh          redraw images/ in place
#   ./regenerate.sh --check  draw into a scratch folder and fail if anything
#                            differs from the committed images
#   ./regenerate.sh --mock DIR   also compose preview pages into DIR
set -eu

here=$(cd "$(dirname "$0")" && pwd)
# Debian's own interpreter: the drawing libraries come from Debian packages.
py=/usr/bin/python3

need=""
for pkg in python3 python3-pil python3-numpy fonts-liberation; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need="$need $pkg"
done
if [ -n "$need" ]; then
    echo "installing:$need"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    # shellcheck disable=SC2086  # the list is meant to split
    $sudo apt-get install -y --no-install-recommends $need ||
        { $sudo apt-get update && $sudo apt-get install -y --no-install-recommends $need; }
fi

mode=${1:-}
case "$mode" in
"")
    PYTHONDONTWRITEBYTECODE=1 "$py" "$here/src/build.py"
    ;;
--check)
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    PYTHONDONTWRITEBYTECODE=1 PENDRAVINE_IMAGES="$scratch" "$py" "$here/src/build.py"
    if diff -r "$here/images" "$scratch" >/dev/null; then
        echo "images/ matches its sources"
    else
        diff -rq "$here/images" "$scratch" || true
        echo "images/ is out of date: run regenerate.sh and commit" >&2
        exit 1
    fi
    ;;
--mock)
    [ $# -eq 2 ] || { echo "usage: $0 --mock DIR" >&2; exit 2; }
    PYTHONDONTWRITEBYTECODE=1 "$py" "$here/src/build.py"
    PYTHONDONTWRITEBYTECODE=1 "$py" "$here/src/mock.py" "$2"
    ;;
*)
    echo "usage: $0 [--check | --mock DIR]" >&2
    exit 2
    ;;
esac
