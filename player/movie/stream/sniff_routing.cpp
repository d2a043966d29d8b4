// MovieLoad's receiving side: response headers, length, chunks, end of content, and the hold of a pending
// permission check. Movie bytes go to the stream reader as they come; other content is gathered in the sniff
// buffer until it is recognised and, for images and event sounds, until it is complete.
#include <algorithm>
#include <new>

#include "diag/telemetry.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/stream/synth_movie.h"
#include "player/movie/timeline/movie_host.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

// The first reservation of the sniff buffer follows the announced length, but never beyond this: a response
// may announce any length and send a few bytes.
constexpr int64_t kFirstReservationCap = int64_t{8} << 20;

Telemetry* telemetryOf(ScriptPlayer* movie) {
  return movie->player ? movie->player->telemetry() : nullptr;
}

int64_t byteCap(ScriptPlayer* movie) {
  return movie->player ? movie->player->limits().maxMovieBytes : MovieLimits{}.maxMovieBytes;
}

}  // namespace

MovieLoad::MovieLoad(ScriptPlayer* movie, LoadHost* host, LegacyTarget target)
    : movie_(movie), host_(host), target_(target) {
  movie_->contentKind = 0;
  movie_->dataTarget = target != LegacyTarget::kNone;
}

MovieLoad::~MovieLoad() = default;

bool MovieLoad::arrivedWhole() const {
  if (target_ == LegacyTarget::kObject) return !loadFailed_;
  if (movie_->streamState != kStreamHealthy) return false;
  if (movie_->contentKind == kContentStreamSound) return !loadFailed_;
  return movie_->totalLength >= 0 && movie_->bytesLoaded >= movie_->totalLength;
}

bool MovieLoad::soundLoad() const {
  return isSoundLoad(movie_->requestFlags);
}

uint32_t MovieLoad::sniffVersion() const {
  return movie_->swfVersion ? movie_->swfVersion : movie_->getSwfVersion();
}

void MovieLoad::setResponseHeaders(ResponseHeaders headers) {
  headers_ = std::move(headers);
  const std::string* type = headers_.find("Content-Type");
  movie_->contentType = type ? *type : std::string();
}

void MovieLoad::responseStarted() {
  responseStarted_ = true;
  if (host_->hasLoader(movie_)) host_->loaderOpen(movie_);
}

void MovieLoad::setContentLength(int32_t length) {
  expectedLength_ = length < 0 ? -1 : length;
  movie_->expectedContentLength = expectedLength_;
  if (host_->hasLoader(movie_)) host_->loaderBytesTotal(movie_, length);
  if (target_ == LegacyTarget::kObject) host_->setBytesTotalProperty(movie_, std::max(length, 0));
}

void MovieLoad::reportProgress() {
  int32_t loaded = static_cast<int32_t>(std::min<int64_t>(totalReceived_, INT32_MAX));
  host_->reportProgress(movie_, loaded, expectedLength_);
}

void MovieLoad::appendSniff(const uint8_t* data, int32_t length) {
  int64_t cap = byteCap(movie_);
  int64_t needed = static_cast<int64_t>(sniff_.size()) + length;
  if (needed > cap) {
    std::vector<uint8_t>().swap(sniff_);
    return;
  }
  int64_t capacity = static_cast<int64_t>(sniff_.capacity());
  if (!sniffStarted_) {
    sniffStarted_ = true;
    bool streaming = movie_->requestFlags & kRequestStreamingSound;
    capacity = expectedLength_ < 0 || expectedLength_ < length || streaming ? length : expectedLength_;
    capacity = std::min(capacity, std::max<int64_t>(kFirstReservationCap, length));
  } else if (needed > capacity) {
    capacity += std::max<int64_t>(capacity / 5, length);
  }
  capacity = std::min(std::max(capacity, needed), cap);
  try {
    if (capacity > static_cast<int64_t>(sniff_.capacity())) sniff_.reserve(static_cast<size_t>(capacity));
    sniff_.insert(sniff_.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    std::vector<uint8_t>().swap(sniff_);
  }
}

void MovieLoad::pushSniffAsMovie() {
  std::vector<uint8_t> bytes;
  bytes.swap(sniff_);
  if (!bytes.empty()) movie_->pushStreamData(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, true);
}

void MovieLoad::receiveData(const uint8_t* data, int32_t length, bool deferredLoads) {
  if (deferredLoads) host_->startPendingLevelLoads();
  if (!data || length < 1) return;
  totalReceived_ += length;
  if (!sniffStarted_ && movie_->contentKind == 0 &&
      (hasSwfSignature(data, length) || hasTextSignature(data, length) || target_ == LegacyTarget::kObject))
    movie_->contentKind = kContentMovie;
  if (hasSwfSignature(data, length) && isAttachment()) {
    if (host_->hasLoader(movie_)) {
      host_->loaderError(movie_, kErrorAttachment, movie_->url);
      host_->loaderForgetContent(movie_);
    } else if (movie_->player) {
      movie_->player->writePlayerMessage(kMessageAttachmentRefused, urlForLog(movie_->url));
    }
    movie_->streamState = kStreamRefused;
    loadFailed_ = true;
    movie_->loadFailed = true;
    return;
  }
  if (movie_->contentKind == kContentMovie) {
    if (host_->hasLoader(movie_) && host_->refuseCodeImport(movie_)) return;
    TelemetrySpanScope span(".network.swf.received", telemetryOf(movie_), true);
    reportMetric(telemetryOf(movie_), ".network.swf.received", length);
    if (holdMode_ == 4) {
      if (static_cast<int64_t>(held_.size()) + length > byteCap(movie_)) return;
      try {
        held_.insert(held_.end(), data, data + length);
      } catch (const std::bad_alloc&) {
      }
      return;
    }
    if (soundLoad()) return;
    uint8_t stop = 0;
    movie_->pushStreamData(data, length, &stop, true);
    if (stop) return;
    updateLoadState();
    reportProgress();
    return;
  }
  TelemetrySpanScope span(".network.image.received", telemetryOf(movie_), true);
  reportMetric(telemetryOf(movie_), ".network.image.received", length);
  appendSniff(data, length);
  if (movie_->contentKind == kContentStreamSound) {
    std::vector<uint8_t> bytes;
    bytes.swap(sniff_);
    convertStreamingMp3(bytes.data(), static_cast<int32_t>(bytes.size()));
    bytes.clear();
    sniff_.swap(bytes);  // the capacity is kept for the next chunk
    updateLoadState();
  }
  if (movie_->contentKind != 0) {
    reportProgress();
    return;
  }
  int32_t kind = sniffContentKind(sniff_.data(), static_cast<int64_t>(sniff_.size()), sniffVersion(),
                                  movie_->requestFlags);
  if (kind == kContentMovie) {
    movie_->contentKind = kind;
    if (!soundLoad() && !(host_->hasLoader(movie_) && host_->refuseCodeImport(movie_))) {
      pushSniffAsMovie();
      updateLoadState();
    }
    std::vector<uint8_t>().swap(sniff_);
  } else if (kind != 0) {
    movie_->contentKind = kind;
    if (host_->securityDomainMode(movie_) != 2) host_->assignImageSecurityContext(movie_);
    // A streaming sound decided by this chunk plays from this chunk on: the bytes gathered so far are the
    // sound's first frames.
    if (kind == kContentStreamSound) {
      std::vector<uint8_t> bytes;
      bytes.swap(sniff_);
      convertStreamingMp3(bytes.data(), static_cast<int32_t>(bytes.size()));
      updateLoadState();
    }
  }
  reportProgress();
}

void MovieLoad::endOfContent() {
  if (movie_->contentKind == 0) host_->assignImageSecurityContext(movie_);
  int32_t type = -1;
  switch (movie_->contentKind) {
    case kContentJpeg:
      type = kSynthJpeg;
      break;
    case kContentEventSound:
      type = kSynthEventSound;
      break;
    case kContentPng:
      type = kSynthPng;
      break;
    case kContentGif:
      type = kSynthGif;
      break;
    case kContentJpegXr:
      type = kSynthJpegXr;
      break;
    case kContentTexture:
      type = kSynthTexture;
      break;
    default:
      break;
  }
  if (type >= 0) {
    synthesizeMediaMovie(sniff_.data(), static_cast<int32_t>(sniff_.size()), type);
    updateLoadState();
  } else if (movie_->contentKind == kContentStreamSound) {
    updateLoadState();
  } else if (!soundLoad()) {
    pushSniffAsMovie();
    updateLoadState();
  }
  std::vector<uint8_t>().swap(sniff_);
}

void MovieLoad::holdData(int32_t mode) {
  holdMode_ = mode;
  std::vector<uint8_t>().swap(held_);
  completionPending_ = false;
}

void MovieLoad::releaseHeldData(bool allowed) {
  uint32_t version = host_->contentVersion() ? host_->contentVersion() : sniffVersion();
  holdMode_ = 0;
  if (loadedCompletely_) return;
  if (!allowed) {
    streamDone(false, version);
    return;
  }
  std::vector<uint8_t> bytes;
  bytes.swap(held_);
  if (!bytes.empty()) receiveData(bytes.data(), static_cast<int32_t>(bytes.size()), true);
  if (completionPending_) {
    completionPending_ = false;
    if (movie_->contentKind == 0) endOfContent();
    streamDone(true, version);
  }
}

bool MovieLoad::synthesizeMediaMovie(const uint8_t* data, int32_t length, int32_t type) {
  SynthOptions options;
  options.movieVersion = sniffVersion();
  options.hasLoader = host_->hasLoader(movie_);
  options.deblocking = options.hasLoader ? host_->loaderDeblocking(movie_) : 0;
  options.contentVersion = host_->contentVersion() ? host_->contentVersion() : options.movieVersion;
  std::vector<uint8_t> movie = type == kSynthEventSound ? buildEventSoundMovie(data, length, options)
                                                        : buildImageMovie(data, length, type, options);
  if (movie.empty()) return false;
  movie_->pushStreamData(movie.data(), static_cast<int32_t>(movie.size()), nullptr, true);
  host_->legacyMedia(movie_, 3, data, length);
  return true;
}

void MovieLoad::convertStreamingMp3(const uint8_t* data, int32_t length) {
  if (!converter_) converter_ = std::make_unique<StreamingMp3Converter>();
  if (!host_->legacyMedia(movie_, 2, data, length)) {
    converter_.reset();
    return;
  }
  std::vector<uint8_t> bytes = converter_->convert(data, length, sniffVersion(), host_->currentTimeMillis());
  movie_->streamConverter = true;
  movie_->streamingSound = true;
  if (converter_->frameInterval() > 0) movie_->frameInterval = converter_->frameInterval();
  movie_->soundDuration = converter_->totalDuration();
  if (!bytes.empty()) movie_->pushStreamData(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, true);
}

}  // namespace coreplayer
