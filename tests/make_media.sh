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
# --- Seeks and the pictures they show ---
# The frame number burnt into each picture, in a band across its top
# sixteenth (as in the bench's media): block 0 white, blocks 1 to 12 the
# number, most significant bit first, a set bit white.
frame_band() {
  local box="drawbox=y=0:w=iw/16:h=ih/16:t=fill:color=white"
  printf 'drawbox=x=0:y=0:w=iw:h=ih/16:t=fill:color=black,%s:x=0' "$box"
  for bit in {0..11}; do printf ",%s:x=iw*%d/16:enable='bitand(n\\,%d)'" "$box" $((12 - bit)) $((1 << bit)); done
}
# MPEG-2 muxed as DVDs are: 720x576 16:9, picture groups of 15 with two
# B-pictures, 2 KB packs. A packet's time stamp belongs to the first picture
# that starts in it, so many pictures come without one.
ff -f lavfi -i "testsrc=size=720x576:rate=25:duration=12" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=12" \
  -vf "$(frame_band)" -c:v mpeg2video -g 15 -bf 2 -aspect 16:9 -c:a mp2 -f vob "$out/dvd.mpg"
# Seconds in grey as in wrap.mpg, video only, the clock wrapping 0.2 s in.
ff -f lavfi -i "color=c=black:size=320x240:rate=25:duration=20,geq=lum='10*floor(T)+36+8*random(1)':cb=128:cr=128" \
  -c:v mpeg1video -b:v 800k $ps -output_ts_offset 95443.517688 "$out/wrap-early.mpg"
# Sound only.
for tone in "mp3 libmp3lame" "flac flac" "ogg libvorbis"; do
  set -- $tone
  ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" -c:a "$2" "$out/tone.$1"
done
# H.264 in Matroska, picture N a flat grey of luma 16 + 2N: the last
# picture (99) is told from any earlier one.
ff -f lavfi -i "color=c=black:size=160x120:rate=25:duration=4,geq=lum='16+2*N':cb=128:cr=128" \
  -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p "$out/counted.mkv"
touch "$stamp"
