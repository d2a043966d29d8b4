#!/bin/sh
# Regenerates the JPEG fixtures of jpeg_decoder_test.cpp with the system's cjpeg (libjpeg-turbo-progs):
# a 61 x 37 picture (smooth gradients with a sharp diagonal edge) as baseline, progressive, grayscale and
# restart-interval streams.
set -e
cd "$(dirname "$0")"
python3 - > picture.ppm <<'PY'
import sys
w, h = 61, 37
out = sys.stdout.buffer
out.write(b"P6\n%d %d\n255\n" % (w, h))
for y in range(h):
    for x in range(w):
        edge = 200 if x + y > 48 else 0
        out.write(bytes(((x * 4 + edge) % 256, (y * 6 + x) % 256, (255 - x * 3 - edge // 2) % 256)))
PY
cjpeg -quality 60 -outfile baseline.jpg picture.ppm
cjpeg -quality 60 -progressive -outfile progressive.jpg picture.ppm
cjpeg -quality 60 -grayscale -outfile grayscale.jpg picture.ppm
cjpeg -quality 60 -restart 1 -outfile restart.jpg picture.ppm
rm picture.ppm
