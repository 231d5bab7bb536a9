#!/bin/sh
# Draws the player's button pictures (35 x 35) and the "Enable Animation" banner (900 x 150) as
# baseline JPEG files with ImageMagick. Run once here; the pictures are committed.
set -eu
cd "$(dirname "$0")"
grey='#c0c0c0'
ink='#202020'
pic() { convert -size 35x35 "xc:$grey" -fill "$ink" -stroke "$ink" "$@" -type TrueColor -quality 92 -interlace none -strip "$out"; }
out=reset.jpg pic -draw "rectangle 8,8 11,27" -draw "polygon 27,8 27,27 13,17.5"
out=play_to_stop.jpg pic -draw "polygon 7,8 7,27 21,17.5" -draw "rectangle 23,8 27,27"
out=play.jpg pic -draw "polygon 10,7 10,28 27,17.5"
out=stop.jpg pic -draw "rectangle 9,9 26,26"
convert -size 900x150 "xc:$grey" -fill "$ink" -font DejaVu-Sans-Bold -pointsize 84 -gravity center \
  -annotate +0+0 "Enable Animation" -type TrueColor -quality 90 -interlace none -strip enable_animation.jpg
