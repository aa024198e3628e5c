#!/usr/bin/env bash
# Makes the web edition's icons in web/page/icons/ (committed, so that building the site needs no
# ImageMagick): the "M" of the show's logo (data/logo.png) cut square, as packaging/make-icons.sh cuts it
# for the desktop, white on black, in the sizes that phones ask a web app for: 192 and 512 for Android's
# launcher and install prompt, a 512 "maskable" one whose M keeps inside the middle 70 % (Android crops
# such icons to a circle or a rounded square) and the 180 apple-touch-icon of an iPhone's home screen
# (opaque: iOS rounds its corners itself). Run it again when the logo changes; the same logo gives the
# same bytes (no dates in the files).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup.sh --these imagemagick
# ImageMagick's own program by its Debian name, whatever else is called convert on the PATH.
cut=(convert-im6.q16 data/logo.png -crop 146x146+153+284 +repage -alpha off -colorspace Gray)
png=(-strip -define png:exclude-chunks=date,time)
for size in 180 192 512; do
  "${cut[@]}" -resize "${size}x${size}" "${png[@]}" "web/page/icons/icon-${size}.png"
done
"${cut[@]}" -background black -gravity center -extent 208x208 -resize 512x512 "${png[@]}" \
  web/page/icons/icon-maskable-512.png
ls -l web/page/icons
