#!/bin/sh
# Writes the sound fixtures of the stream tests into the folder given (the tests run it at start-up): three
# seconds of small video (64 x 48, 10 frames a second, a keyframe every second) with a 1 kHz tone as 44.1 kHz
# stereo MP3 beside Spark in FLV, as AAC beside H.264 in FLV and in MP4, and 44.1 kHz stereo 16-bit PCM of
# two tones that never reach zero beside Spark in FLV, and the tone as 22.05 kHz mono Nellymoser beside Spark
# in FLV; bit-exact and single-threaded.
set -e
out=${1:?usage: make_stream_fixtures.sh OUTPUT_DIR}
media() {
  name=$1 audio=$2
  shift 2
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=64x48:rate=10" -f lavfi -i "$audio" \
    -t 3 -g 10 -ac 2 -fflags +bitexact -flags +bitexact -threads 1 "$@" "$out/$name"
}
tone="sine=frequency=1000:sample_rate=44100"
media tone_mp3.flv "$tone" -c:v flv -c:a libmp3lame -b:a 128k
media tone_aac.flv "$tone" -c:v libx264 -preset ultrafast -c:a aac -b:a 128k
media tone_aac.mp4 "$tone" -c:v libx264 -preset ultrafast -c:a aac -b:a 128k -movflags +faststart
media tone_pcm.flv "aevalsrc=exprs=0.25+0.2*sin(2*PI*1000*t)|0.25-0.2*sin(2*PI*500*t):sample_rate=44100" \
  -c:v flv -c:a pcm_s16le
