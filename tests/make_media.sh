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
