#!/bin/sh
# Writes the MP4 fixtures of the file-layer tests into the folder given (the tests run it at start-up): one
# second of H.264 (64 x 48, 10 frames a second, a keyframe every 4) and AAC, with the movie box first and at the
# end, and a fragmented file whose movie box holds no samples; bit-exact and single-threaded.
set -e
out=${1:?usage: make_mp4_fixtures.sh OUTPUT_DIR}
movie() {
  name=$1
  shift
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=64x48:rate=10" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 1 -c:v libx264 -preset ultrafast -g 4 \
    -c:a aac -b:a 32k -ac 2 -fflags +bitexact -flags +bitexact -threads 1 "$@" "$out/$name"
}
movie faststart.mp4 -movflags +faststart
movie moov_end.mp4
movie fragmented.mp4 -movflags frag_keyframe+empty_moov
