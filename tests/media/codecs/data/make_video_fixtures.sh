#!/bin/sh
# Writes the video fixtures of the codec tests into the folder given (the tests run it at start-up):
# Spark streams of ffmpeg's flv encoder (one GOP of 300 pictures at 176 x 144 with four-vector
# macroblocks, and at 640 x 480 at about 1 Mbit/s) and screen-video streams of its two screen encoders
# (codecs 3 and 6), all from the synthetic test source, bit-exact and single-threaded.
set -e
out=${1:?usage: make_video_fixtures.sh OUTPUT_DIR}
exact="-fflags +bitexact -threads 1"
ffmpeg_flv() {
  size=$1 rate=$2 frames=$3 name=$4
  shift 4
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=$rate" -frames:v "$frames" \
    $exact "$@" "$out/$name"
}
ffmpeg_flv 176x144 30 300 spark_qcif.flv -c:v flv -g 300 -b:v 200k -flags +mv4+bitexact
ffmpeg_flv 640x480 30 300 spark_vga.flv -c:v flv -g 300 -b:v 1M -flags +bitexact
# The two screen-video encoders, by their descriptions in ffmpeg's list.
screen1=$(ffmpeg -hide_banner -encoders 2>/dev/null | awk '/ Screen Video$/ {print $2}')
screen2=$(ffmpeg -hide_banner -encoders 2>/dev/null | awk '/ Screen Video Version 2$/ {print $2}')
ffmpeg_flv 200x120 10 12 screen_v1.flv -c:v "$screen1" -g 6 -flags +bitexact
ffmpeg_flv 200x120 10 12 screen_v2.flv -c:v "$screen2" -g 6 -flags +bitexact
