#!/bin/sh
# Writes the video fixtures of the decoder tests into the folder given (the tests run it at start-up): short
# Spark streams of ffmpeg's flv encoder at 176 x 144, 352 x 288, 320 x 240 and 640 x 480, and a screen-video
# version 2 stream, all from the synthetic test source, bit-exact and single-threaded.
set -e
out=${1:?usage: make_video_fixtures.sh OUTPUT_DIR}
exact="-fflags +bitexact -threads 1"
ffmpeg_flv() {
  size=$1 frames=$2 name=$3
  shift 3
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v "$frames" \
    $exact "$@" "$out/$name"
}
ffmpeg_flv 176x144 6 spark_176.flv -c:v flv -g 30 -b:v 200k -flags +bitexact
ffmpeg_flv 352x288 3 spark_352.flv -c:v flv -g 30 -b:v 400k -flags +bitexact
ffmpeg_flv 320x240 4 spark_320.flv -c:v flv -g 30 -b:v 400k -flags +bitexact
ffmpeg_flv 640x480 3 spark_640.flv -c:v flv -g 30 -b:v 1M -flags +bitexact
screen2=$(ffmpeg -hide_banner -encoders 2>/dev/null | awk '/ Screen Video Version 2$/ {print $2}')
ffmpeg_flv 200x120 8 screen_v2.flv -c:v "$screen2" -g 4 -flags +bitexact
