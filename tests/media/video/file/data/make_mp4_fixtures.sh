#!/bin/sh
# Writes the MP4 fixtures of the file-layer tests into the folder given (the tests run it at start-up): one
# second of H.264 (64 x 48, 10 frames a second, a keyframe every 4) and AAC, with the movie box first and at the
# end, a fragmented file whose movie box holds no samples, and the faststart movie with two timed-text
# subtitles; two FLV files of the same second, one with H.264 and AAC, one with Spark and MP3; an all-keyframe
# H.264 movie (no sync-sample table), the faststart movie with tags and chapters, as 3GP with its text boxes, and
# a MOV of MJPEG pictures; bit-exact and single-threaded.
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
printf '1\n00:00:00,100 --> 00:00:00,400\nFirst line\n\n2\n00:00:00,500 --> 00:00:00,900\nSecond line\n' \
  >"$out/subtitles.srt"
ffmpeg -hide_banner -loglevel error -y -i "$out/faststart.mp4" -i "$out/subtitles.srt" -map 0 -map 1 -c copy \
  -c:s mov_text -fflags +bitexact -flags +bitexact "$out/subtitles.mp4"
movie avc_aac.flv
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=64x48:rate=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=22050" -t 1 -c:v flv -g 4 -c:a libmp3lame -b:a 32k -ac 1 \
  -fflags +bitexact -flags +bitexact -threads 1 "$out/spark_mp3.flv"
movie allkey.mp4 -g 1
printf ';FFMETADATA1\ntitle=Clip title\nartist=Someone\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=Opening\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=Closing\n' \
  >"$out/tags.txt"
ffmpeg -hide_banner -loglevel error -y -i "$out/faststart.mp4" -i "$out/tags.txt" -map 0 -map_metadata 1 \
  -map_chapters 1 -c copy -fflags +bitexact -flags +bitexact "$out/tags.mp4"
ffmpeg -hide_banner -loglevel error -y -i "$out/faststart.mp4" -c copy -metadata title="Clip title" \
  -metadata author="Someone" -metadata copyright="Nobody" -metadata comment="A clip" -fflags +bitexact \
  -flags +bitexact -f 3gp "$out/clip.3gp"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=64x48:rate=10" -t 0.5 -c:v mjpeg \
  -fflags +bitexact -flags +bitexact "$out/mjpeg.mov"
