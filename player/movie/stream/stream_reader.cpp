// ScriptPlayer::pushStreamData: the movie stream reader. Each chunk: gather and check the 8-byte header, set
// up the body's decompression, fill the movie buffer with the uncompressed movie, do the one-time work that
// the frame header and the first tag allow, and advance the count of frames that have fully arrived. Tags are
// never executed here; the timeline reads them from the same buffer once their frame has arrived.
//
// The buffer is never sized from the header's claim: it grows geometrically as bytes arrive, up to the
// claimed total and the host's cap. Bytes that arrive once the movie is complete are ignored.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "diag/telemetry.h"
#include "platform/host/threads/optional_lock.h"
#include "player/movie/stream/movie_buffer.h"
#include "player/movie/stream/movie_decompressor.h"
#include "player/movie/stream/utf8_sniff.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr int32_t kSniffLimit = 4096;
constexpr int32_t kFileAttributesTag = 69;
constexpr int32_t kShowFrameTag = 1;

bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; i++) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The names of name=value pairs, without their values: start-up variables may carry tokens, so only their
// names go to telemetry.
std::string variableNames(const std::string& query) {
  std::string names;
  size_t start = 0;
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    std::string name = pair.substr(0, pair.find('='));
    if (!name.empty()) {
      if (!names.empty()) names += '&';
      names += name;
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return names;
}

}  // namespace

void ScriptPlayer::pushStreamData(const uint8_t* data, int32_t length, uint8_t* stop, bool checkSubordinate) {
  if (!data || length < 0) length = 0;
  if (dataTarget || streamConverter) {
    pushData(data, length);
    return;
  }
  if (streamState != kStreamHealthy) return;
  TelemetrySpanScope span(".swf.parse", player ? player->telemetry() : nullptr);
  pushMovieData(data, length);
}

void ScriptPlayer::setBytesLoaded(int64_t bytes) {
  // A stream's feeder reads how far the movie has loaded on the device's thread.
  host::OptionalCriticalSectionLock guard(soundReaders());
  bytesLoaded = static_cast<int32_t>(bytes);
  movieBuffer->length = bytesLoaded;
}

void ScriptPlayer::pushMovieData(const uint8_t* data, int64_t length) {
  if (totalLength < 0) {
    int64_t n = std::min<int64_t>(8 - headerCount, length);
    if (n > 0) std::memcpy(headerBytes + headerCount, data, static_cast<size_t>(n));
    headerCount += static_cast<int32_t>(n);
    data += n;
    length -= n;
    if (headerCount < 8) return;
    if (!acceptHeader()) return;
  }
  if (length > 0 && !pushBody(data, length)) return;
  if (!headerProcessed && !processHeader()) return;
  if (swfVersion == 8 && !dataTarget && !url.empty()) applyUrlQueryVariables();
  applyStartupVariables();
  countLoadedFrames();
}

bool ScriptPlayer::acceptHeader() {
  MovieDecompressor::destroy(decompressor);
  decompressor = nullptr;
  const uint8_t* h = headerBytes;
  if (h[2] != 'S' || (h[0] != 'Z' && h[0] != 'C' && h[0] != 'F') || h[1] != 'W') {
    streamState = kStreamBadHeader;
    return false;
  }
  uint32_t previousVersion = swfVersion ? swfVersion : getSwfVersion();
  swfVersion = h[3];
  if (swfVersion == 8 && isRoot()) player->markVersion8Content();
  if (swfVersion == 0) {
    streamState = kStreamBadHeader;
    return false;
  }
  versionAbove6 = swfVersion > 6;
  if (!dataTarget && !url.empty() && !urlConverted && player) {
    if (previousVersion < 6 && swfVersion >= 6) {
      player->convertUrlTexts(this, true);
      urlConverted = true;
    } else if (previousVersion >= 6 && swfVersion < 6) {
      player->convertUrlTexts(this, false);
      urlConverted = true;
    }
  }
  int32_t total = static_cast<int32_t>(uint32_t{h[4]} | uint32_t{h[5]} << 8 | uint32_t{h[6]} << 16 |
                                       uint32_t{h[7]} << 24);
  if (total < 8) {
    streamState = kStreamBadHeader;
    return false;
  }
  totalLength = total;
  if (h[0] != 'F') {
    decompressor =
        MovieDecompressor::create(h[0] == 'Z' ? MovieDecompressor::kLzma : MovieDecompressor::kZlib);
    if (!decompressor) {
      streamState = kStreamOutOfMemory;
      return false;
    }
    if (h[0] == 'C') {
      sniffArmed = true;
      sniffDecided = false;
      sniffCount = 0;
      sniffPending = 0;
    }
  }
  return makeBuffer();
}

bool ScriptPlayer::makeBuffer() {
  MovieLimits limits = player ? player->limits() : MovieLimits{};
  releaseBuffer();
  if (totalLength > limits.maxMovieBytes) {
    streamState = kStreamOutOfMemory;
    return false;
  }
  int64_t capacity = std::min<int64_t>(totalLength, std::max<int64_t>(limits.initialCapacity, 8));
  movieBuffer = createMovieBuffer(capacity, QZgc::gcOf(this));
  if (!movieBuffer) {
    streamState = kStreamOutOfMemory;
    return false;
  }
  reportMetric(player ? player->telemetry() : nullptr, ".swf.size", totalLength);
  switch (contentKind) {
    case kContentJpeg:
    case kContentPng:
    case kContentGif:
    case kContentJpegXr:
    case kContentTexture:
      memoryCategory = kMemoryImage;
      break;
    case kContentEventSound:
    case kContentStreamSound:
      memoryCategory = kMemorySound;
      break;
    default:
      memoryCategory = kMemoryMovie;
  }
  memorySize = totalLength;
  std::memcpy(movieBytes(movieBuffer), headerBytes, 8);
  setBytesLoaded(8);
  parser.attachShared(movieBuffer, 8, -1);
  return true;
}

bool ScriptPlayer::pushBody(const uint8_t* data, int64_t length) {
  // Late bytes (padding, a trailer, a repeated chunk) cannot change a complete movie.
  if (bytesLoaded >= totalLength) return true;
  int64_t limit = std::min<int64_t>(totalLength, player ? player->limits().maxMovieBytes : totalLength);
  if (!decompressor) {
    int64_t count = std::min<int64_t>(length, int64_t{totalLength} - bytesLoaded);
    if (!growMovieBuffer(movieBuffer, int64_t{bytesLoaded} + count, limit, soundReaders())) {
      streamState = kStreamOutOfMemory;
      return false;
    }
    std::memcpy(movieBytes(movieBuffer) + bytesLoaded, data, static_cast<size_t>(count));
    setBytesLoaded(int64_t{bytesLoaded} + count);
    return true;
  }
  bool ok;
  if (decompressor->mode == MovieDecompressor::kLzma) {
    if (swfVersion < 13) {
      streamState = kStreamDecompressFailed;
      return false;
    }
    int64_t take = std::min<int64_t>(9 - decompressor->lzmaPrefixCount, length);
    std::memcpy(decompressor->lzmaPrefix + decompressor->lzmaPrefixCount, data, static_cast<size_t>(take));
    decompressor->lzmaPrefixCount += take;
    data += take;
    length -= take;
    // A prefix split across chunks is gathered: the rest comes with the next chunk.
    if (!decompressor->lzmaPrefixComplete()) return true;
    if (decompressor->lzmaCompressedLength() < 0) {
      streamState = kStreamDecompressFailed;
      return false;
    }
    ok = length == 0 || lzmaBody(data, length);
  } else {
    ok = inflateBody(data, length);
  }
  if (!ok) return false;
  movieBytes(movieBuffer)[0] = 'F';
  return true;
}

bool ScriptPlayer::inflateBody(const uint8_t* data, int64_t length) {
  int64_t limit = std::min<int64_t>(totalLength, player ? player->limits().maxMovieBytes : totalLength);
  int64_t used = 0;
  while (used < length && bytesLoaded < totalLength && !decompressor->zlibEnded) {
    if (movieBuffer->capacity <= bytesLoaded &&
        !growMovieBuffer(movieBuffer, int64_t{bytesLoaded} + 1, limit, soundReaders())) {
      streamState = kStreamOutOfMemory;
      return false;
    }
    int64_t produced = 0;
    int64_t consumed = 0;
    decompressor->zlibLeftover = 0;  // the output has grown since: the rest of the chunk goes on
    if (!inflateMovieChunk(decompressor, data + used, length - used, movieBytes(movieBuffer) + bytesLoaded,
                           int64_t{movieBuffer->capacity} - bytesLoaded, &produced, &consumed)) {
      streamState = kStreamDecompressFailed;
      return false;
    }
    setBytesLoaded(int64_t{bytesLoaded} + produced);
    used += consumed;
    if (produced == 0 && consumed == 0) break;
  }
  // Input that the movie has no room for is what follows a complete movie: not an error.
  decompressor->zlibLeftover = 0;
  return sniffText(data, used);
}

bool ScriptPlayer::lzmaBody(const uint8_t* data, int64_t length) {
  int64_t limit = std::min<int64_t>(totalLength, player ? player->limits().maxMovieBytes : totalLength);
  int64_t used = 0;
  while (used < length && bytesLoaded < totalLength) {
    if (movieBuffer->capacity <= bytesLoaded &&
        !growMovieBuffer(movieBuffer, int64_t{bytesLoaded} + 1, limit, soundReaders())) {
      streamState = kStreamOutOfMemory;
      return false;
    }
    int64_t produced = 0;
    int64_t consumed = 0;
    bool final = movieBuffer->capacity >= totalLength;
    if (!lzmaDecodeMovieChunk(decompressor, data + used, length - used, movieBytes(movieBuffer) + 8,
                              int64_t{bytesLoaded} - 8, int64_t{movieBuffer->capacity} - 8, final, &produced,
                              &consumed)) {
      streamState = kStreamDecompressFailed;
      return false;
    }
    setBytesLoaded(int64_t{bytesLoaded} + produced);
    used += consumed;
    if (produced == 0 && consumed == 0) break;
  }
  return true;
}

bool ScriptPlayer::sniffText(const uint8_t* data, int64_t consumed) {
  if (!sniffArmed || sniffCount >= kSniffLimit) return true;
  int32_t check = static_cast<int32_t>(std::min<int64_t>(kSniffLimit - sniffCount, consumed));
  if (!sniffDecided) {
    sniffDecided = true;
    if (startsWithIgnoringCase(contentType, "application/x-drumlin-vexil")) {
      sniffArmed = false;
      return true;
    }
    if (!validateUtf8Chunk(headerBytes, 8, &sniffPending)) {
      sniffArmed = false;
      sniffCount += check;
      return true;
    }
  }
  if (!validateUtf8Chunk(data, check, &sniffPending)) {
    sniffArmed = false;
    sniffCount += check;
    return true;
  }
  sniffCount += check;
  if (sniffCount >= kSniffLimit) {
    if (player) player->abortPlayer(1);
    return false;
  }
  return true;
}

bool ScriptPlayer::processHeader() {
  if (bytesLoaded <= 34 && bytesLoaded < totalLength) return false;
  SwfBitParser p;
  p.attachShared(movieBuffer, 8, -1);
  SRECT rect;
  p.readRect(&rect);
  // A complete movie has nothing more to wait for, however short it is.
  if (int64_t{bytesLoaded} - 10 < p.position && bytesLoaded < totalLength) return false;
  p.skip(4);  // rate and frame count
  int32_t length = 0;
  int32_t code = p.readTagHeader(bytesLoaded, &length);
  if (code == -2) return false;
  if (code == -1) {
    // Only an incomplete FileAttributes is waited for; the flags of any other first tag stay 0.
    const uint8_t* bytes = movieBuffer->data;
    if (int64_t{p.tagStart} + 2 <= bytesLoaded &&
        ((bytes[p.tagStart] | bytes[p.tagStart + 1] << 8) >> 6) == kFileAttributesTag)
      return false;
  } else if (code == kFileAttributesTag && length >= 4) {
    uint32_t word = p.readU32();
    fileAttributes = p.error ? 0 : word;
  }
  if (player && !player->admitMovie(this)) return false;
  headerProcessed = true;
  if (swfVersion != 8 && !dataTarget && !url.empty()) applyUrlQueryVariables();
  if (isRoot()) logRootMovie();
  return true;
}

void ScriptPlayer::applyUrlQueryVariables() {
  std::string query = urlQuery(url);
  if (!query.empty() && player) player->setVariablesFromQuery(this, query, false);
}

void ScriptPlayer::applyStartupVariables() {
  if (!headerProcessed || !isRoot() || (requestFlags & 0x08)) return;
  std::string vars = player->getStartupVariables();
  if (vars.empty()) return;
  reportMetric(player->telemetry(), ".swf.vexilvars", variableNames(vars).c_str());
  player->setVariablesFromQuery(this, vars, true);
  player->clearStartupVariables();
}

void ScriptPlayer::logRootMovie() {
  // Queries and fragments may carry session tokens: the log gets the URL without them.
  std::string shown = urlForLog(url);
  player->writePlayerMessage(66, shown);
  if (!player->logEnabled()) return;
  char line[256];
  std::snprintf(line, sizeof line, ", SWFVersion=%u, SWFStartTime=%d", swfVersion,
                static_cast<int>(player->currentTimeMillis()));
  std::string text = "SWFUrl=" + shown + line;
  std::snprintf(line, sizeof line, ", SWFCPU=%f, SWFMemory=%f\r\n", player->processCpuSeconds(),
                player->heapBytes());
  player->writeLog(text + line);
}

void ScriptPlayer::countLoadedFrames() {
  if (!movieBuffer) return;
  if (!frameHeaderRead && bytesLoaded > 20) {
    // The rectangle's size is in its first 5 bits. Reading a frame header split across chunks would leave
    // the timeline's parser in its sticky error state, so the header is read once it is all present.
    int32_t bits = movieBuffer->data[8] >> 3;
    int64_t needed = 8 + (5 + 4 * bits + 7) / 8 + 4;
    if (bytesLoaded >= needed || bytesLoaded >= totalLength) {
      parser.position = 8;
      parser.readRect(&frameRect);
      uint8_t fraction = parser.readByte();
      uint8_t whole = parser.readByte();
      frameRate = whole + fraction / 256.0;
      frameInterval = frameRate == 0 ? 1.0 : 1000.0 / frameRate;
      frameCount = parser.readU16();
      firstTagPosition = static_cast<uint32_t>(parser.position);
      scanPosition = parser.position;
      currentFrame = -1;
      currentLabelPosition = 0;
      frameHeaderRead = true;
      if (isRoot()) {
        player->setFrameRateSetting(static_cast<uint32_t>(frameRate * 10));
        int32_t width = 0;
        int32_t height = 0;
        if (!getFrameSizeInPixels(&width, &height)) width = height = 0;
        player->setContentSize(width, height);
      }
    }
  }
  if (player) player->scanDebugTags(this);
  if (bytesLoaded >= totalLength) {
    host::OptionalCriticalSectionLock guard(soundReaders());
    lastLoadedFrame = kAllFramesLoaded;
    return;
  }
  if (!frameHeaderRead) return;
  SwfBitParser p;
  p.attachShared(movieBuffer, scanPosition, -1);
  for (;;) {
    int32_t code = p.readTagHeader(bytesLoaded, nullptr);
    if (code == -1) break;
    if (code == -2) {
      if (player) player->abortPlayer(1);
      break;
    }
    scanPosition = p.end;
    p.position = p.end;
    if (code == kShowFrameTag) {
      {
        host::OptionalCriticalSectionLock guard(soundReaders());
        lastLoadedFrame++;
      }
      if (player) player->dispatchClipEvent(this, kClipEventData);
    }
  }
}

void ScriptPlayer::pushData(const uint8_t* data, int64_t length) {
  TelemetrySpanScope span(".swf.data", player ? player->telemetry() : nullptr);
  if (streamState == kStreamOutOfMemory) return;
  if (player) player->storeDataSecurityContext(this);
  int64_t cap = player ? player->limits().maxMovieBytes : MovieLimits{}.maxMovieBytes;
  int64_t loaded = movieBuffer ? bytesLoaded : 0;
  int64_t needed = loaded + length;
  int64_t capacity = movieBuffer ? movieBuffer->capacity : -1;
  if (!movieBuffer && streamingSound && expectedContentLength > 0)
    capacity = std::min<int64_t>(cap, static_cast<int64_t>(static_cast<double>(expectedContentLength) * 1.2));
  if (needed > capacity) {
    int64_t slack = 2048;
    if (streamSound) slack = length > (int64_t{5} << 20) ? int64_t{1} << 20 : int64_t{128} << 10;
    // Doubling as well, so that many small chunks cost linear time, not quadratic.
    capacity = std::max(needed + slack, std::max<int64_t>(capacity, 0) * 2);
    capacity = std::min(capacity, cap);
  }
  if (needed > cap || needed > INT32_MAX - kMovieBufferSpare) {
    streamState = kStreamOutOfMemory;
    return;
  }
  if (!movieBuffer) {
    movieBuffer = createMovieBuffer(capacity, QZgc::gcOf(this));
    if (!movieBuffer) {
      streamState = kStreamOutOfMemory;
      return;
    }
    parser.attachShared(movieBuffer, 0, -1);
  } else if (!resizeMovieBuffer(movieBuffer, capacity, soundReaders())) {
    streamState = kStreamOutOfMemory;
    return;
  }
  totalLength = movieBuffer->capacity;
  if (length > 0) std::memcpy(movieBytes(movieBuffer) + loaded, data, static_cast<size_t>(length));
  setBytesLoaded(needed);
  if (streamingSound) {
    if (parser.position == 0) parser.position = 8;
    countLoadedFrames();
  }
  if (player) player->setBytesLoadedProperty(this, bytesLoaded);
}

}  // namespace coreplayer
