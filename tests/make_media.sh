#!/usr/bin/env bash
# Makes the small media files the tests play (test pattern + sine tone), once.
# Usage: tests/make_media.sh OUTDIR
set -euo pipefail
out=${1:?usage: make_media.sh OUTDIR}
mkdir -p "$out"
stamp="$out/.made-v6"
[ -f "$stamp" ] && exit 0

# (MPEG-PS muxing with no preload reports harmless buffer underflows; only fatal errors are shown.)
ff() { ffmpeg -hide_banner -loglevel fatal -y "$@"; }
src() { # seconds
  echo -f lavfi -i "testsrc=size=320x240:rate=25:duration=$1" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$1"
}
# MPEG program streams start their timestamps late unless told otherwise.
ps="-muxpreload 0 -muxdelay 0"

ff $(src 3) -c:v mpeg1video -b:v 800k -c:a mp2 $ps "$out/clip.mpg"
ff $(src 3) -c:v mpeg4 -q:v 5 -c:a libmp3lame -b:a 96k "$out/clip.avi"
ff $(src 3) -c:v wmv2 -b:v 800k -c:a wmav2 -b:a 96k "$out/clip.wmv"
ff $(src 100.5) -c:v mpeg1video -b:v 300k -c:a mp2 $ps "$out/long.mpg"
ff $(src 0.5) -c:v mpeg1video -b:v 800k -c:a mp2 $ps "$out/short.mpg"
# Picture groups of four seconds (a key frame every 100 pictures), as some
# recorders write: longer than a seek's usual lead.
ff $(src 30) -c:v mpeg1video -g 100 -b:v 300k -c:a mp2 $ps "$out/longgop.mpg"
# A minute exactly, small: the length must come out whole at the end.
ff -f lavfi -i "testsrc=size=160x120:rate=25:duration=60" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=60" \
  -c:v mpeg1video -b:v 100k -c:a mp2 -b:a 64k $ps "$out/minute.mpg"
# A bright picture, all white, for what the overlay leaves around its letters.
ff -f lavfi -i "color=c=white:size=320x240:rate=25:duration=3" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" \
  -c:v mpeg1video -b:v 200k -c:a mp2 $ps "$out/white.mpg"
printf 'This is not a video.\r\n' > "$out/notes.avi"
# Twenty seconds whose 33-bit time stamps wrap 8.7 s in, as in long broadcast
# recordings. Each second is its own grey (luma 10 x second + 40 on average),
# so that a picture tells where in the file it is; the noise on it makes
# frames large enough for each to carry its own time stamp.
ff -f lavfi -i "color=c=black:size=320x240:rate=25:duration=20,geq=lum='10*floor(T)+36+8*random(1)':cb=128:cr=128" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=20" \
  -c:v mpeg1video -b:v 800k -c:a mp2 -b:a 64k $ps -output_ts_offset 95435 "$out/wrap.mpg"
# H.264 with B-frames whose picture N is a flat grey of luma 16 + N: each
# decoded picture tells which it is, so a picture overwritten by a later one
# while it waits to be shown is seen.
ff -f lavfi -i "color=c=black:size=160x120:rate=25:duration=8,geq=lum='16+N':cb=128:cr=128" \
  -c:v libx264 -preset veryfast -bf 3 -g 50 -pix_fmt yuv420p "$out/counted.mp4"
# Thirty seconds with sound whose every picture differs from the one before
# (a flat grey whose luma steps by 37, modulo 219): a picture that stands
# still on the screen shows as the same grey read again.
ff -f lavfi -i "color=c=black:size=320x240:rate=25:duration=30,geq=lum='16+mod(N*37\,219)':cb=128:cr=128" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=30" \
  -c:v mpeg1video -b:v 400k -c:a mp2 -b:a 64k $ps "$out/steps.mpg"
touch "$stamp"
