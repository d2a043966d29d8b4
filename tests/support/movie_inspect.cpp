// movie_inspect: prints a movie file's header, the reader's state and the list of its tags.
//   movie_inspect FILE [CHUNK]   feeds the file to the stream reader CHUNK bytes at a time (default: whole)
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "player/movie/swf/swf_bit_parser.h"
#include "tests/support/movie_test_env.h"

namespace {

const char* tagName(int code) {
  switch (code) {
    case 0:
      return "End";
    case 1:
      return "ShowFrame";
    case 2:
      return "DefineShape";
    case 4:
      return "PlaceObject";
    case 5:
      return "RemoveObject";
    case 9:
      return "SetBackgroundColor";
    case 12:
      return "DoAction";
    case 26:
      return "PlaceObject2";
    case 28:
      return "RemoveObject2";
    case 39:
      return "DefineSprite";
    case 43:
      return "FrameLabel";
    case 69:
      return "FileAttributes";
    case 72:
      return "DoABC";
    case 76:
      return "SymbolClass";
    case 82:
      return "DoABC2";
    case 87:
      return "DefineBinaryData";
    default:
      return "";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: movie_inspect FILE [CHUNK]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "movie_inspect: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t chunk = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : bytes.size();

  tarro::testing::RecordingHost host;  // outlives the movie
  tarro::testing::MovieTestEnv env;
  coreplayer::ScriptPlayer* movie = env.movie(&host);
  tarro::testing::pushInChunks(movie, bytes, {chunk ? chunk : bytes.size()});

  const uint8_t* h = movie->headerBytes;
  std::printf("file bytes       %zu\n", bytes.size());
  std::printf("signature        %c%c%c  version %u\n", h[0] ? h[0] : '?', h[1] ? h[1] : '?',
              h[2] ? h[2] : '?', h[3]);
  std::printf("total length     %d\n", movie->totalLength);
  std::printf("stream state     %d%s\n", movie->streamState, host.aborting ? " (player aborted)" : "");
  std::printf("bytes loaded     %d\n", movie->bytesLoaded);
  std::printf("file attributes  0x%08x\n", movie->fileAttributes);
  if (movie->frameHeaderRead) {
    const coreplayer::SRECT& r = movie->frameRect;
    std::printf("frame rect       %d %d %d %d (twips)\n", r.xmin, r.xmax, r.ymin, r.ymax);
    std::printf("frame rate       %.3f fps (%.3f ms)\n", movie->frameRate, movie->frameInterval);
    std::printf("frame count      %d\n", movie->frameCount);
  }
  std::printf("last loaded      %d\n", movie->lastLoadedFrame);
  if (!movie->frameHeaderRead) return movie->streamState ? 1 : 0;

  coreplayer::SwfBitParser p;
  p.attachShared(movie->buffer(), static_cast<int32_t>(movie->firstTagPosition), -1);
  std::printf("tags:\n");
  for (;;) {
    int32_t length = 0;
    int32_t code = p.readTagHeader(movie->bytesLoaded, &length);
    if (code < 0) {
      if (code == -2 || p.position < movie->bytesLoaded)
        std::printf("  %8d  %s\n", p.tagStart, code == -2 ? "corrupt tag header" : "incomplete tag");
      break;
    }
    std::printf("  %8d  %4d %-20s %d\n", p.tagStart, code, tagName(code), length);
    p.position = p.end;
    if (code == 0) break;
  }
  return movie->streamState ? 1 : 0;
}
