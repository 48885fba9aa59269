#!/usr/bin/env bash
# Makes the media the benchmark suite plays, once per version of this script.
# Every picture carries its frame number and a file number in a band of
# sixteen blocks across its top sixteenth, so the suite can read from the
# screen which frame of which file is shown:
#   block 0 white, blocks 1..12 the frame number (most significant bit first),
#   blocks 13..14 the file number, block 15 black; a set bit is white.
# Usage: bench/make_media.sh OUTDIR
set -euo pipefail
out=${1:?usage: make_media.sh OUTDIR}
mkdir -p "$out"
stamp="$out/.made-v7"
[ -f "$stamp" ] && exit 0

# The drawbox filters of the band for file number $1.
band() {
  local block="drawbox=y=0:w=iw/16:h=ih/16:color=white:t=fill"
  local f="drawbox=x=0:y=0:w=iw:h=ih/16:color=black:t=fill,$block:x=0"
  for bit in $(seq 0 11); do
    f="$f,$block:x=iw*$((12 - bit))/16:enable='bitand(n\\,$((1 << bit)))'"
  done
  for bit in 0 1; do
    if (( ($1 >> bit) & 1 )); then f="$f,$block:x=iw*$((14 - bit))/16"; fi
  done
  echo "$f"
}

# A picture source and a tone of the same length: size, frames per second, seconds.
sources() {
  echo -f lavfi -i "testsrc2=size=$1:rate=$2:duration=$3" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$3"
}

# A still zone plate of size $1 (WxH) for $2 seconds at 30 frames a second,
# and a tone: rings of luma about the middle whose frequency grows with the
# distance, up to half the sampling rate (the finest a picture holds) in the
# corners. Grey (the chroma is neutral) and in the limited range of luma
# (17..235); drawn once and repeated, so every frame is the same picture.
zone_plate() {
  local plate="126+109*cos(PI*((X-W/2)^2+(Y-H/2)^2)/(2*hypot(W/2\\,H/2)))"
  echo -f lavfi -i "color=c=black:size=$1:rate=30:duration=$2,format=yuv420p,trim=end_frame=1,geq=lum='$plate':cb=128:cr=128,loop=loop=$((30 * $2 - 1)):size=1" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$2"
}

# Makes $1 from the file number $2 and the remaining encoder arguments,
# through a partial file so that a stopped run leaves no half file behind.
make() {
  local name=$1 number=$2; shift 2
  [ -f "$out/$name" ] && return
  echo "bench: making $name" >&2
  ffmpeg -hide_banner -loglevel fatal -y "$@" -vf "$(band "$number")" -shortest "$out/partial-$name"
  mv "$out/partial-$name" "$out/$name"
}

# MPEG program streams start their timestamps late unless told otherwise.
ps=(-muxpreload 0 -muxdelay 0)

# 1080p H.264 with x264's default key-frame interval (250), 90 s: long
# enough for a 60 s seek from a few seconds in. The sound is PCM: a
# compressed track's padding would make the file a little longer than its
# pictures, and ours seeks to a proportion of the length (whole seconds of
# position over whole seconds of length), which then misses whole seconds.
make hd.avi 0 $(sources 1920x1080 30 90) -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a pcm_s16le
make hd-next.avi 1 $(sources 1920x1080 30 20) -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a pcm_s16le
# The same pair with MP3 sound, for stepping between files (file numbers 2, 3).
make hd-mp3.avi 2 $(sources 1920x1080 30 20) -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a libmp3lame -b:a 128k
make hd-mp3-next.avi 3 $(sources 1920x1080 30 20) -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a libmp3lame \
  -b:a 128k
make sd.mpg 0 $(sources 1280x720 30 90) -c:v mpeg2video -b:v 6M -maxrate 9M -bufsize 1835008 \
  -c:a mp2 -b:a 192k "${ps[@]}"
for number in 1 2 3; do
  make "small$number.mpg" "$number" $(sources 320x240 30 2) -c:v mpeg1video -b:v 800k \
    -c:a mp2 "${ps[@]}"
done
# The picture-quality stills, 1080p to shrink into the video area and
# 576p to grow into it: lossless H.264 (x264 at -qp 0, 4:2:0), so the rings
# reach the players as drawn, tagged BT.709 limited range so that both
# players and the reference convert with the same matrix.
lossless=(-c:v libx264 -preset veryfast -qp 0 -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709
  -color_trc bt709 -color_range tv -c:a pcm_s16le)
make zone-1080.avi 0 $(zone_plate 1920x1080 10) "${lossless[@]}"
make zone-576.avi 0 $(zone_plate 720x576 10) "${lossless[@]}"

# The seek rows' files: 135 s, long enough for a 120 s step back from 130 s
# while the band's twelve bits of frame number (4095) still count every
# frame. One 1080p encode serves three sound tracks (PCM, MP3 in AVI, AAC in
# MP4): the same pictures and key frames, the streams copied.
make seek-hd.avi 0 $(sources 1920x1080 30 135) -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a pcm_s16le
# Makes $1 from seek-hd.avi's pictures and a new tone coded by the rest.
resound() {
  local name=$1; shift
  [ -f "$out/$name" ] && return
  echo "bench: making $name" >&2
  ffmpeg -hide_banner -loglevel fatal -y -i "$out/seek-hd.avi" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=135" \
    -map 0:v -map 1:a -c:v copy "$@" -shortest "$out/partial-$name"
  mv "$out/partial-$name" "$out/$name"
}
resound seek-hd-mp3.avi -c:a libmp3lame -b:a 128k
# An MP4 by content under an .avi name: the player queues only .mpeg, .mpg,
# .wmv and .avi from the command line, and GStreamer finds formats by content.
resound seek-hd-aac.avi -c:a aac -b:a 128k -f mp4
make seek-sd.mpg 0 $(sources 1280x720 30 135) -c:v mpeg2video -b:v 6M -maxrate 9M -bufsize 1835008 \
  -c:a mp2 -b:a 192k "${ps[@]}"

# Smoothness (P8): 1080p at 60 pictures a second with sound, and a short
# file of the same kind to step from (file number 1).
smooth() {
  echo -f lavfi -i "testsrc2=size=1920x1080:rate=60:duration=$1" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$1"
}
make smooth.avi 0 $(smooth 15) -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a libmp3lame -b:a 128k
make smooth-before.avi 1 $(smooth 5) -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a libmp3lame -b:a 128k

# Sound and picture together (Q2): black pictures (under the band) that
# flash white for two frames at 0.5 s into every second, and a 1 kHz beep of
# 60 ms at the same instants, or $2 s later ($2 an expression of t). $1 is
# the size.
flashes() {
  echo -f lavfi -i "color=c=black:size=$1:rate=30:duration=30,format=yuv420p,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(mod(n\,30)\,15\,16)'" \
    -f lavfi -i "aevalsrc=exprs='if(between(mod(t\,1)-0.5-$2\,0\,0.06)\,0.7*sin(2*PI*1000*(mod(t\,1)-0.5-$2))\,0)':sample_rate=48000:duration=30"
}
make sync-hd.avi 0 $(flashes 1920x1080 0) -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -f mp4
# The calibration file: the beep 40 ms after the flash in every odd second,
# with it in every even one.
make sync-hd-calibration.avi 0 $(flashes 1920x1080 '0.04*mod(floor(t)\,2)') -c:v libx264 -preset veryfast \
  -pix_fmt yuv420p -c:a aac -b:a 128k -f mp4
make sync-sd.mpg 0 $(flashes 1280x720 0) -c:v mpeg2video -b:v 6M -maxrate 9M -bufsize 1835008 -c:a mp2 -b:a 192k \
  "${ps[@]}"
# The files F steps into: copies under other names.
for name in sync-hd.avi sync-sd.mpg; do
  [ -f "$out/next-$name" ] || cp "$out/$name" "$out/next-$name"
done
touch "$stamp"
