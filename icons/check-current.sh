#!/bin/sh
# Checks that every icon file in this folder is what render.sh makes from the SVG sources as they are now:
# renders them afresh into a scratch folder and compares. Files that differ only in bytes (another version
# of a tool) but not in pixels count as current.
# Needs what render.sh needs, png2icns included, and icns2png (icnsutils) to compare macOS icon sets.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
for tool in rsvg-convert convert compare png2icns icns2png; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "icons: $tool is missing (scripts/install-deps installs it)" >&2
        exit 2
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/made" "$work/frames"
cp "$here"/*.svg "$here/render.sh" "$work/made/"
sh "$work/made/render.sh"

# same_pixels <a.png> <b.png>: same size and not one pixel different.
same_pixels() {
    [ "$(identify -format '%wx%h' "$1")" = "$(identify -format '%wx%h' "$2")" ] || return 1
    [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = "0" ]
}

# same_frames <kind> <a> <b>: every image of two multi-image files, in order, has the same pixels.
same_frames() {
    rm -rf "$work/frames/a" "$work/frames/b"
    mkdir "$work/frames/a" "$work/frames/b"
    if [ "$1" = ico ]; then
        convert "$2" "$work/frames/a/%d.png" && convert "$3" "$work/frames/b/%d.png" || return 1
    else
        icns2png -x -o "$work/frames/a" "$2" >/dev/null && icns2png -x -o "$work/frames/b" "$3" >/dev/null || return 1
    fi
    [ "$(ls "$work/frames/a")" = "$(ls "$work/frames/b")" ] || return 1
    for frame in "$work/frames/a"/*.png; do
        same_pixels "$frame" "$work/frames/b/$(basename "$frame")" || return 1
    done
}

stale=""
for made in "$work/made"/*.png "$work/made/icon.ico" "$work/made/icon.icns"; do
    name=$(basename "$made")
    kept="$here/$name"
    if [ ! -f "$kept" ]; then
        stale="$stale $name (missing)"
    elif ! cmp -s "$made" "$kept"; then
        case "$name" in
            *.png) same_pixels "$made" "$kept" || stale="$stale $name" ;;
            icon.ico) same_frames ico "$made" "$kept" || stale="$stale $name" ;;
            icon.icns) same_frames icns "$made" "$kept" || stale="$stale $name" ;;
        esac
    fi
done
if [ -n "$stale" ]; then
    echo "icons: not what render.sh makes from the SVG sources now:$stale" >&2
    echo "icons: run icons/render.sh, look at the results and commit them" >&2
    exit 1
fi
echo "icons: all $(ls "$work/made" | grep -c -v -e '\.svg$' -e '\.sh$') rendered files are current"
