#!/usr/bin/env bash
# Makes the small media files the tests play (test pattern + sine tone), once.
# Usage: tests/make_media.sh OUTDIR
set -euo pipefail
out=${1:?usage: make_media.sh OUTDIR}
mkdir -p "$out"
# Pictures as real files carry them, under a stamp of their own: the same
# seven colour bars (75 %: 191 or 0 in each of red, green, blue) in the
# formats decoders hand over as RGB, palette, grey or deep YUV; files that do
# not state their colour matrix, for the prepared picture; phone videos
# turned by their track matrix; a full-range H.264 stream in containers that
# state its range, rightly or not.
pictures="$out/.made-pictures-v1"
if [ ! -f "$pictures" ]; then
  pf() { ffmpeg -hide_banner -loglevel fatal -y "$@"; }
  bars="" inputs="" n=0
  for colour in BFBFBF BFBF00 00BFBF 00BF00 BF00BF BF0000 0000BF; do
    bars="${bars}color=c=0x$colour:s=16x64:r=5:d=1[b$n];" inputs="$inputs[b$n]" n=$((n + 1))
  done
  bars="$bars${inputs}hstack=inputs=7,format=rgb24"
  # The same seven levels in 16-bit grey: 16 + 32 n at 8 bits.
  greys="nullsrc=s=112x64:r=5:d=1,format=gray16le,geq=lum='257*(16+32*floor(X/16))'"
  pf -filter_complex "$bars" -c:v msvideo1 "$out/bars-msvideo1.avi"
  pf -filter_complex "$bars" -c:v huffyuv -pix_fmt rgb24 "$out/bars-huffyuv-rgb24.avi"
  pf -filter_complex "$bars" -c:v huffyuv -pix_fmt bgra "$out/bars-huffyuv-bgra.avi"
  pf -filter_complex "$bars" -c:v rawvideo -pix_fmt bgra "$out/bars-raw-bgra.avi"
  pf -filter_complex "$bars" -c:v rawvideo -pix_fmt bgr24 "$out/bars-raw-rgb24.avi"
  # GStreamer's AVI reader takes no raw 16-bit RGB; the DOSBox capture codec
  # carries RGB565 (and palettes) in AVI instead.
  pf -filter_complex "$bars" -c:v zmbv -pix_fmt rgb565le "$out/bars-zmbv-rgb565.avi"
  pf -filter_complex "$bars" -c:v zmbv -pix_fmt pal8 "$out/bars-zmbv-pal8.avi"
  pf -filter_complex "$bars" -c:v png "$out/bars-png.avi"
  pf -filter_complex "$bars" -c:v png -pix_fmt rgba64be "$out/bars-png-rgba64.avi"
  # Planar RGB: GStreamer plays no Ut Video; lossless RGB H.264 and FFV1 carry it.
  pf -filter_complex "$bars" -c:v libx264rgb -qp 0 "$out/bars-h264-gbrp.mkv"
  pf -filter_complex "$bars,format=gbrp10le" -c:v ffv1 "$out/bars-ffv1-gbrp10.avi"
  pf -filter_complex "$bars" -c:v cinepak "$out/bars-cinepak.avi"
  pf -filter_complex "$bars" -c:v qtrle "$out/bars-qtrle.mov"
  pf -filter_complex "$bars" -c:v ffv1 -pix_fmt yuv444p12le "$out/bars-ffv1-yuv444p12.avi"
  pf -filter_complex "$greys" -c:v ffv1 -pix_fmt gray16le "$out/greys-ffv1-gray16.avi"
  # Full range BT.709 H.264, lossless, as a phone writes it: the range in
  # the stream and (MP4) in its colr box.
  full="scale=out_color_matrix=bt709:out_range=full,format=yuvj420p"
  tags="-c:v libx264 -qp 0 -colorspace bt709 -color_primaries bt709 -color_trc bt709"
  pf -filter_complex "$bars,$full" $tags -color_range pc -movflags +write_colr "$out/bars-fullrange.mp4"
  pf -filter_complex "$bars,$full" $tags -color_range pc "$out/bars-fullrange.mkv"
  pf -filter_complex "$bars,$full" $tags -color_range pc -f h264 "$out/bars-fullrange.h264"
  pf -filter_complex "$bars,scale=out_color_matrix=bt709,format=yuv420p" $tags -color_range tv -movflags +write_colr \
    "$out/bars-limitedrange.mp4"
  # Colour-matrix guesses: SD MPEG-2 and HD H.264 that state no matrix.
  pf -f lavfi -i "testsrc=size=720x576:rate=25:duration=1" -c:v mpeg2video -b:v 2M -muxpreload 0 -muxdelay 0 "$out/untagged-sd.mpg"
  pf -f lavfi -i "testsrc=size=1280x720:rate=25:duration=1" -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$out/untagged-hd.mkv"
  # A portrait picture (red, green / blue, white quarters) stored turned, as
  # phones store it, with the track matrix that turns it back: clockwise by
  # 90 (stored turned the other way) and by 180. ffmpeg's rotate tag counts
  # counterclockwise.
  quarters="color=red:s=48x64[a];color=lime:s=48x64[b];color=blue:s=48x64[c];color=white:s=48x64[d];"
  quarters="$quarters[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack,fps=25,trim=duration=1"
  for turn in "90:transpose=cclock:270" "180:hflip,vflip:180"; do
    IFS=: read -r clockwise stored tag <<<"$turn"
    pf -filter_complex "$quarters,$stored,format=yuv420p" -c:v libx264 -preset ultrafast "$out/turning.mp4"
    pf -i "$out/turning.mp4" -c copy -metadata:s:v rotate="$tag" "$out/turned-$clockwise.mp4"
  done
  rm -f "$out/turning.mp4"
  touch "$pictures"
fi

stamp="$out/.made-v8"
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
# One group of pictures with B-pictures (x264's three, pyramid; MPEG-2's
# two), picture N a flat grey that tells which it is: H.264 in AVI (no stamp
# of their own through the parser, only decoding times), MP4 (shown times
# beside decoding times) and Matroska (stamps alone), luma 16 + 2N; MPEG-2
# in Matroska, luma 16 + 4N (its coarser grey still tells one from the next).
for container in avi mp4 mkv; do
  ff -f lavfi -i "color=c=black:size=160x120:rate=25:duration=4,geq=lum='16+2*N':cb=128:cr=128" \
    -c:v libx264 -preset veryfast -bf 3 -g 100 -sc_threshold 0 -pix_fmt yuv420p "$out/grey-steps.$container"
done
ff -f lavfi -i "color=c=black:size=160x120:rate=25:duration=2,geq=lum='16+4*N':cb=128:cr=128" \
  -c:v mpeg2video -bf 2 -g 50 -q:v 2 "$out/grey-steps-mpeg2.mkv"
# Thirty seconds with sound whose every picture differs from the one before
# (a flat grey whose luma steps by 37, modulo 219): a picture that stands
# still on the screen shows as the same grey read again.
ff -f lavfi -i "color=c=black:size=320x240:rate=25:duration=30,geq=lum='16+mod(N*37\,219)':cb=128:cr=128" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=30" \
  -c:v mpeg1video -b:v 400k -c:a mp2 -b:a 64k $ps "$out/steps.mpg"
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
# Pictures far larger than any screen, a 20000x20000 PNG and a 16000x16000
# JPEG, for what takes long to decode; written by hand (ffmpeg refuses such
# sizes, and its encoders would take seconds), flat, so a few megabytes hold
# them.
python3 - "$out" <<'PYTHON'
import struct, sys, zlib

def png(path, width, height, rgb):
    # One colour: every row is the same, and compresses to almost nothing.
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    row = b'\0' + bytes(rgb) * width
    packer = zlib.compressobj(9)
    idat = b''.join(packer.compress(row) for _ in range(height)) + packer.flush()
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                  chunk(b'IDAT', idat) + chunk(b'IEND', b''))

def jpeg(path, width, height):
    # Baseline, 4:2:0, mid grey: every block is its DC alone, equal to the
    # one before it, so each block is two one-bit codes (DC difference 0,
    # end of block) that are both 0, and the whole scan is zero bytes.
    def segment(marker, data):
        return struct.pack('>BBH', 0xFF, marker, len(data) + 2) + data
    one_symbol = bytes([1] + [0] * 15) + b'\0'  # one code of one bit, for symbol 0
    frame = struct.pack('>BHHB', 8, height, width, 3) + bytes([1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0])
    scan = bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0])
    mcus = -(-width // 16) * -(-height // 16)
    bits = mcus * 6 * 2
    with open(path, 'wb') as out:
        out.write(b'\xff\xd8' + segment(0xDB, b'\0' + bytes([1] * 64)) + segment(0xC0, frame) +
                  segment(0xC4, b'\x00' + one_symbol) + segment(0xC4, b'\x10' + one_symbol) +
                  segment(0xDA, scan) + bytes(-(-bits // 8)) + b'\xff\xd9')

png(sys.argv[1] + '/huge.png', 20000, 20000, (40, 80, 160))
jpeg(sys.argv[1] + '/huge.jpg', 16000, 16000)
PYTHON
touch "$stamp"
