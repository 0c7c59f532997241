#!/usr/bin/env bash
# Renders the logo (shell/icons/icon.mvg) into the committed icon files:
#   icon.ico      six PNG images, 32, 16, 24, 48, 64 and 256 px, 32-bit RGBA
#   icon-32.rgba  the 32 px image as straight RGBA rows, top to bottom
# Needs ImageMagick 6 and icoutils; the build itself uses only the outputs.
set -euo pipefail
cd "$(dirname "$0")/../shell/icons"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Drawn once at four times the largest size, then each size is an area
# average of it: small sizes stay even without per-size tuning.
{
  echo "viewbox 0 0 1024 1024"
  echo "affine 4 0 0 4 0 0"
  grep -v '^ *#' icon.mvg
} | convert -background none mvg:- PNG32:"$tmp/master.png"

raws=()
for n in 32 16 24 48 64 256; do
  convert "$tmp/master.png" -filter Box -resize "${n}x${n}" -strip PNG32:"$tmp/$n.png"
  raws+=("--raw=$tmp/$n.png")
done
# ImageMagick 6 would store only the 256 px image as PNG; icotool keeps each
# PNG as it is, in the order given.
icotool -c -o icon.ico "${raws[@]}"
convert "$tmp/32.png" -depth 8 RGBA:icon-32.rgba
