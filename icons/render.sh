#!/bin/sh
# Renders the application's icons from kestrune.svg (and kestrune-small.svg for 16 and 24 pixels) into this
# folder.
# Needs: rsvg-convert (Debian: librsvg2-bin), ImageMagick's convert (imagemagick), png2icns (icnsutils).
# ImageMagick 6's own SVG renderer paints gradients black, so librsvg draws the vector at each exact size and
# ImageMagick writes the files: 8-bit RGBA PNGs without metadata, and the multi-size Windows icon.
set -eu
cd "$(dirname "$0")"

render() {  # render <pixels> <output.png> [source.svg]
    rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio --background-color none "${3:-kestrune.svg}" |
        convert -background none png:- -depth 8 -strip -define png:exclude-chunks=date,time "PNG32:$2"
}

# The smallest sizes use the bolder small form, whose four bars still cover whole pixels.
for size in 16 24; do
    render "$size" "${size}x${size}.png" kestrune-small.svg
done
for size in 32 48 64 128 256; do
    render "$size" "${size}x${size}.png"
done
render 256 "128x128@2x.png"
render 512 "512x512.png"

# Windows icon: six 32-bit images, 256 down to 16, each drawn at its own size.
convert 256x256.png 64x64.png 48x48.png 32x32.png 24x24.png 16x16.png -depth 8 icon.ico

# macOS icon set.
if command -v png2icns >/dev/null 2>&1; then
    png2icns icon.icns 512x512.png 256x256.png 128x128.png 48x48.png 32x32.png 16x16.png >/dev/null
else
    echo "png2icns not found (Debian package icnsutils): icon.icns left as it was" >&2
fi
