#!/usr/bin/env bash
# Makes the desktop icons in packaging/icons/ (committed, so that a release build needs no ImageMagick):
# the "M" of the show's logo (data/logo.png) cut square, opaque white on black so that it reads on a
# light panel and a dark one alike, in the hicolor sizes that desktops and software centres take.
# Run it again when the logo changes; the same logo gives the same bytes (no dates in the files).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --these imagemagick
for size in 48 64 128 256; do
  # ImageMagick's own program by its Debian name, whatever else is called convert on the PATH.
  convert-im6.q16 data/logo.png -crop 146x146+153+284 +repage -alpha off -colorspace Gray -resize "${size}x${size}" \
    -strip -define png:exclude-chunks=date,time "packaging/icons/${size}.png"
done
ls -l packaging/icons
