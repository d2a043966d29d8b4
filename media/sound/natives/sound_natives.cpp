// The natives of Sound and SoundChannel: loading compressed data from a byte array, the counters, the
// length and buffering state, close, play, extraction into 44.1 kHz floats and loading script PCM; the
// channel's position, peaks and stop.
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "media/sound/natives/sound_load_stream.h"
#include "media/sound/natives/sound_objects.h"
#include "media/sound/pcm_resampler.h"
#include "media/sound/sound_formats.h"
#include "natives/events/event_dispatch.h"
#include "natives/net/url_request_object.h"
#include "net/security/security_context.h"
#include "net/security/security_context_url_view.h"
#include "net/url/url_resolution.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/url_access.h"
#include "player/core/util/id3v2_reader.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/class_closure.h"
#include "vm/core/native_tables.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kOutOfMemory = 1000;
constexpr int32_t kNullArgument = 2007;
constexpr int32_t kInvalidArgumentValue = 2005;
constexpr int32_t kNoActiveLoad = 2029;
constexpr int32_t kLoadActive = 2037;
constexpr int32_t kDigestNotAllowed = 2042;
constexpr int32_t kInvalidLength = 2084;
constexpr int32_t kTooMuchPcm = 3767;
constexpr int32_t kSharedByteArray = 3735;
constexpr int32_t kPieceBytes = 4096;
// 1800 seconds of 44.1 kHz 16-bit stereo, once content of version 21 or later has converted PCM.
constexpr int64_t kNewPcmLimit = 317520000;
constexpr int64_t kOldPcmLimit = 0x1fffffff;
std::atomic<bool> newContentLoadedPcm{false};

CorePlayer* playerOf(korvex::ScriptObject* self) {
  return playerCoreOf(self)->player();
}

// The file version of the running code's movie, else the root movie's.
int32_t contentVersionOf(korvex::ScriptObject* self) {
  PlayerCodeContext* context = currentCodeContext(self->core());
  const ScriptPlayer* movie = context ? context->movie() : nullptr;
  if (!movie) movie = playerOf(self) ? playerOf(self)->rootMovie() : nullptr;
  return movie ? static_cast<int32_t>(movie->swfVersion) : 0;
}

korvex::String* constant(korvex::ScriptObject* self, const char* text) {
  return self->core()->internConstantString(text);
}

}  // namespace

// A new SoundTransform made through its class (null when the library lacks it).
SoundTransformObject* newSoundTransform(korvex::ScriptObject* self) {
  auto* toplevel = static_cast<PlayerToplevel*>(self->toplevel());
  korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_SoundTransform);
  return cls ? static_cast<SoundTransformObject*>(cls->newInstance()) : nullptr;
}

// Starts the URL load of a request: IOError 2042 for a request with a digest, the sandbox violation
// naming "Sound.load" for a URL the caller may not load, 2029 when no stream could be started; the data
// then arrives as the stream delivers it. With checkPolicyFile the URL's policy files are asked first.
void loadFromUrl(SoundObject* self, korvex::ScriptObject* request, double bufferTime, bool checkPolicyFile) {
  korvex::Toplevel* toplevel = self->toplevel();
  korvex::AvmCore* core = self->core();
  // The request as the script sees it: its digest and its URL (the redirected one once set).
  const korvex::Atom digest = toplevel->getPublicProperty(request, core->internStringLatin1("digest"));
  if (!korvex::isNullOrUndefined(digest)) toplevel->throwIOError(kDigestNotAllowed);
  // A script request loads its effective URL (GET data joined to it) and sends its body and headers.
  auto* script = dynamic_cast<URLRequestObject*>(request);
  const korvex::Atom given = script ? script->effectiveURL()->toAtom()
                                    : toplevel->getPublicProperty(request, core->internStringLatin1("url"));
  if (korvex::isNullOrUndefined(given)) toplevel->throwTypeErrorWithName(kNullArgument, "url");
  const std::string text = korvex::StringUtf8Buffer(core->atomToString(given)).c_str();
  CorePlayer* player = playerOf(self);
  PlayerCodeContext* context = currentCodeContext(self->core());
  const ScriptPlayer* movie = context ? context->movie() : nullptr;
  if (!movie && player) movie = player->rootMovie();
  UrlResolution base;
  if (movie) base.set(movie->url.c_str(), nullptr, false);
  const UrlResolution url(text.c_str(), movie ? &base : nullptr, true);
  SecurityContext* caller = SecurityContext::from(context ? context->securityContext() : nullptr);
  if (player && caller) {
    UrlAccessHost access;
    access.networkingMode = player->allowNetworkingMode();
    const std::shared_ptr<UrlSecurityContext> view = SecurityContextUrlView::create(player->gc, caller);
    const int32_t verdict = checkNavigateUrlScheme(access, url.url.c_str(), view.get(), kSoundRequest, false);
    if (verdict != kUrlAllowed) {
      auto* top = static_cast<PlayerToplevel*>(toplevel);
      top->throwSecurityViolation(verdict, "Sound.load", caller->getUrlText(), url.url.c_str());
      top->throwSecurityViolation(kUrlSchemeRefused, "Sound.load", caller->getUrlText(), url.url.c_str());
    }
  }
  self->url = url.url.c_str();
  self->redirectInaccessible = false;
  SecurityServices* security = player ? player->securityServices() : nullptr;
  SecurityContext* data =
      security ? security->resourceContextForUrl(self->url, caller ? caller->version() : 0) : nullptr;
  self->urlContext = data ? security->objectOf(data) : nullptr;
  self->fromUrl = true;
  self->bytesLoaded = self->bytesTotal = 0;
  self->data().beginLoad(bufferTime);
  if (!player || !SoundLoadStream::start(player, self, self->url, caller, checkPolicyFile, script)) {
    if (!self->loadStream && self->bytesLoaded == 0) toplevel->throwIOError(kNoActiveLoad);
  }
}

namespace {

// "id3" when the data ends in an ID3v1 tag.
void dispatchId3v1(SoundObject* self) {
  if (self->data().hasId3v1()) dispatchSimpleEvent(self, constant(self, "id3"), false, false);
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::SoundChannelObject;
using coreplayer::SoundLoadBuffer;
using coreplayer::SoundObject;

// A Sound made for a library sound (no request) takes the definition bound to its class; with a request,
// the file is loaded from its URL (resolved against the running code's movie).
void Sound_private__load(SoundObject* self, coreplayer::URLRequestObject* stream, bool checkPolicyFile,
                         double bufferTime) {
  if (self->loadStream || self->hasData() || self->sampleData)
    self->toplevel()->throwIllegalOperationError(coreplayer::kLoadActive);
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  if (stream) {
    coreplayer::loadFromUrl(self, reinterpret_cast<korvex::ScriptObject*>(stream), bufferTime,
                            checkPolicyFile);
    return;
  }
  // A library sound's data is the creating code's.
  if (coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(self->core()))
    self->urlContext = code->securityContext();
  coreplayer::CharacterDef* def = toplevel->characterOfClass(self->traits(), coreplayer::kSoundChar);
  if (!def || !def->dataPointer()) return;
  SoundLoadBuffer& data = self->data();
  coreplayer::SoundDescriptor& d = data.descriptor;
  d.format = def->kindData.sound.format;
  d.sampleCount = static_cast<int32_t>(std::min<uint32_t>(def->kindData.sound.sampleCount, 0x7ffffffe));
  d.data = def->dataPointer();
  d.dataLength = std::max(def->dataLength, 0);
  d.seekSamples = def->kindData.sound.mp3Seek;
  d.owner = def->owner;  // the movie stops the channels of its data when it goes
  d.dataMayMove = true;  // the movie's buffer moves while the movie still loads
  self->librarySound = def;
  d.dataComplete = true;
  self->bytesLoaded = self->bytesTotal = static_cast<uint32_t>(d.dataLength);
  self->fromUrl = false;
}

void Sound_loadCompressedDataFromByteArray(SoundObject* self, korvex::ByteArrayObject* bytes,
                                           uint32_t bytesLength) {
  korvex::Toplevel* toplevel = self->toplevel();
  if (!bytes) toplevel->throwTypeErrorWithName(coreplayer::kNullArgument, "byteArray");
  korvex::ByteArray& array = bytes->array();
  if (array.isSharedStore()) toplevel->throwArgumentError(coreplayer::kSharedByteArray);
  if (bytesLength == 0 || array.length() < array.position() ||
      array.length() - array.position() < bytesLength) {
    toplevel->throwArgumentError(coreplayer::kInvalidLength);
  }
  self->fromUrl = false;
  self->bytesLoaded = self->bytesTotal = bytesLength;
  self->dispatchProgressEvent(coreplayer::constant(self, "progress"), false, false, bytesLength, bytesLength);
  SoundLoadBuffer& data = self->data();
  const int32_t version = coreplayer::contentVersionOf(self);
  // A listener may have changed the array: the pieces are read through its own bounds.
  std::vector<uint8_t> piece(coreplayer::kPieceBytes);
  for (uint32_t left = bytesLength; left > 0;) {
    const uint32_t n = std::min<uint32_t>(left, coreplayer::kPieceBytes);
    array.read(piece.data(), n);
    if (data.append(piece.data(), n, version) == SoundLoadBuffer::Append::kId3Due) {
      coreplayer::dispatchSimpleEvent(self, coreplayer::constant(self, "id3"), false, false);
    }
    left -= n;
  }
  data.complete();
  coreplayer::dispatchId3v1(self);
}

double Sound_get_length(SoundObject* self) {
  return self->hasData() || self->data().descriptor.format
             ? self->data().lengthMs(coreplayer::contentVersionOf(self))
             : 0;
}

bool Sound_get_isBuffering(SoundObject* self) {
  return self->data().descriptor.ranDry;
}

uint32_t Sound_get_bytesLoaded(SoundObject* self) {
  return self->bytesLoaded;
}

int32_t Sound_get_bytesTotal(SoundObject* self) {
  return static_cast<int32_t>(self->bytesTotal);
}

// The URL finally fetched, or null for a sound that was never loaded from one. The data's context is its
// creator's, which the running code reaches unless it has no security context of its own.
korvex::String* Sound_get_url(SoundObject* self) {
  if (!self->fromUrl) return nullptr;
  if (!Sound_get_isURLInaccessible(self)) return self->core()->newStringUTF8Cstr(self->url.c_str());
  // Only the page domain of a URL the caller may not see.
  coreplayer::UrlResolution url;
  url.set(self->url.c_str(), nullptr, false);
  coreplayer::UrlResolution page;
  return self->core()->newStringUTF8Cstr(url.extractPageDomain(&page) ? page.url.c_str() : "");
}

bool Sound_get_isURLInaccessible(SoundObject* self) {
  coreplayer::PlayerCodeContext* context = coreplayer::currentCodeContext(self->core());
  return self->isUrlInaccessibleTo(context ? context->securityContext() : nullptr);
}

// Ends the active load (the data loaded so far stays); IOError 2029 without one.
void Sound_close(SoundObject* self) {
  if (!self->loadStream) self->toplevel()->throwIOError(coreplayer::kNoActiveLoad);
  self->loadStream->cancel();
}

SoundChannelObject* Sound_play(SoundObject* self, double startTime, int32_t loops,
                               coreplayer::SoundTransformObject* sndTransform) {
  if (self->becomeScriptFed()) loops = 0;
  self->checkPlayable();
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_SoundChannel);
  if (!cls) return nullptr;
  auto* channel = static_cast<SoundChannelObject*>(cls->newInstance());
  if (sndTransform) channel->transform = coreplayer::toSoundXform(*sndTransform);
  if (!channel->start(self, loops, startTime)) return nullptr;
  return channel;
}

double Sound_extract(SoundObject* self, korvex::ByteArrayObject* target, double length,
                     double startPosition) {
  if (!target || !self->hasData() || !(length > 0)) return 0;
  self->followLibraryData();
  auto* player = coreplayer::playerOf(self);
  korvex::ByteArray& array = target->array();
  const double start = startPosition < 0 ? -1 : std::min(startPosition, 9.2e18);
  const double count = std::min(length, 2147483647.0);
  const auto factory = [player](uint32_t format) {
    return player ? player->createSoundDecompressor(format) : coreplayer::createSoundDecompressor(format);
  };
  return static_cast<double>(self->data().extract(static_cast<int64_t>(start), static_cast<int64_t>(count),
                                                  factory, [&array](float left, float right) {
                                                    array.writeFloat(left);
                                                    array.writeFloat(right);
                                                  }));
}

void Sound_loadPCMFromByteArray(SoundObject* self, korvex::ByteArrayObject* bytes, uint32_t samples,
                                korvex::String* format, bool stereo, double sampleRate) {
  korvex::Toplevel* toplevel = self->toplevel();
  if (!bytes) toplevel->throwTypeErrorWithName(coreplayer::kNullArgument, "byteArray");
  if (!format) toplevel->throwTypeErrorWithName(coreplayer::kNullArgument, "format");
  const bool floats = format->equalsLatin1("float");
  if (!floats && !format->equalsLatin1("short"))
    toplevel->throwArgumentError(coreplayer::kInvalidArgumentValue);
  if (!(sampleRate > 1) || sampleRate > 96000) toplevel->throwArgumentError(coreplayer::kInvalidLength);
  const int32_t version = coreplayer::contentVersionOf(self);
  if (version >= 21) coreplayer::newContentLoadedPcm = true;
  const int64_t frames = coreplayer::resampledFrames(samples, sampleRate);
  const int64_t limit = coreplayer::newContentLoadedPcm ? coreplayer::kNewPcmLimit : coreplayer::kOldPcmLimit;
  if (frames * 4 >= limit) {
    if (version < 21) return;
    toplevel->throwArgumentError(coreplayer::kTooMuchPcm);
  }
  korvex::ByteArray& array = bytes->array();
  const int64_t inputBytes = int64_t{samples} * (stereo ? 2 : 1) * (floats ? 4 : 2);
  if (samples == 0 || array.position() > array.length() || array.length() - array.position() < inputBytes) {
    toplevel->throwArgumentError(coreplayer::kInvalidLength);
  }
  self->fromUrl = false;
  self->bytesLoaded = self->bytesTotal = static_cast<uint32_t>(inputBytes);
  SoundLoadBuffer& data = self->data();
  self->stopChannels();  // no channel keeps reading the buffer that goes
  const coreplayer::PcmResampler resampler(sampleRate);
  const coreplayer::PcmInput input{array.bytes() + array.position(), samples, stereo, floats,
                                   !array.littleEndian()};
  if (!data.replaceWithPcm(resampler, input, frames)) toplevel->throwArgumentError(coreplayer::kOutOfMemory);
  array.setPosition(static_cast<uint32_t>(array.position() + inputBytes));
}

// ---- SoundTransform's members
double SoundTransform_get_volume(coreplayer::SoundTransformObject* self) {
  return self->volume;
}
void SoundTransform_set_volume(coreplayer::SoundTransformObject* self, double volume) {
  self->volume = volume;
}
double SoundTransform_get_leftToLeft(coreplayer::SoundTransformObject* self) {
  return self->leftToLeft;
}
void SoundTransform_set_leftToLeft(coreplayer::SoundTransformObject* self, double v) {
  self->leftToLeft = v;
}
double SoundTransform_get_leftToRight(coreplayer::SoundTransformObject* self) {
  return self->leftToRight;
}
void SoundTransform_set_leftToRight(coreplayer::SoundTransformObject* self, double v) {
  self->leftToRight = v;
}
double SoundTransform_get_rightToRight(coreplayer::SoundTransformObject* self) {
  return self->rightToRight;
}
void SoundTransform_set_rightToRight(coreplayer::SoundTransformObject* self, double v) {
  self->rightToRight = v;
}
double SoundTransform_get_rightToLeft(coreplayer::SoundTransformObject* self) {
  return self->rightToLeft;
}
void SoundTransform_set_rightToLeft(coreplayer::SoundTransformObject* self, double v) {
  self->rightToLeft = v;
}

// ---- SoundChannel's members
coreplayer::SoundTransformObject* SoundChannel_get_soundTransform(SoundChannelObject* self) {
  coreplayer::SoundTransformObject* t = coreplayer::newSoundTransform(self);
  if (t) coreplayer::fromSoundXform(self->currentTransform(), t);
  return t;
}

void SoundChannel_set_soundTransform(SoundChannelObject* self,
                                     coreplayer::SoundTransformObject* sndTransform) {
  if (!sndTransform) self->toplevel()->throwTypeErrorWithName(coreplayer::kNullArgument, "soundChannel");
  self->setTransform(coreplayer::toSoundXform(*sndTransform));
}

// A new ID3Info from the data's ID3v1 tag (complete MP3 data) and then its leading ID3v2 tag.
korvex::ScriptObject* Sound_get_id3(SoundObject* self) {
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_ID3Info);
  if (!cls) return nullptr;
  korvex::ScriptObject* info = cls->newInstance();
  // The tags are the data's: code that may not access the data's context gets its violation.
  coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(self->core());
  QZgc::GCObject* caller = code ? code->securityContext() : nullptr;
  QZgc::GCObject* owner = self->urlContext.get();
  if (caller && owner && caller != owner) {
    auto* from = coreplayer::SecurityContext::from(caller);
    auto* to = coreplayer::SecurityContext::from(owner);
    const int32_t result = coreplayer::SecurityContext::getAccessResult(from, to);
    if (result != 1) {
      toplevel->throwSecurityViolation(result, "Sound.id3", from ? from->getUrlText() : "",
                                       to ? to->getUrlText() : "");
      return nullptr;  // a result the player has no error for
    }
  }
  if (!self->hasData() || self->data().descriptor.codec() != coreplayer::kCodecMp3) return info;
  korvex::AvmCore* core = self->core();
  auto put = [&](korvex::ScriptObject* on, const char* name, std::string text) {
    toplevel->setPublicProperty(on, core->internStringLatin1(name),
                                core->newStringUTF8Cstr(text.c_str())->toAtom());
  };
  SoundLoadBuffer& data = self->data();
  if (data.descriptor.dataComplete && data.hasId3v1()) {
    const coreplayer::Id3v1Fields tag = coreplayer::readId3v1(data.id3v1());
    put(info, "songName", tag.songName);
    put(info, "artist", tag.artist);
    put(info, "album", tag.album);
    put(info, "year", tag.year);
    put(info, "comment", tag.comment);
    if (!tag.track.empty()) put(info, "track", tag.track);
    put(info, "genre", tag.genre);
  }
  coreplayer::Id3v2Reader reader;
  if (reader.open(data.data(), data.length()) > 0) {
    static constexpr const char* kNamed[][2] = {{"TALB", "album"},    {"TCON", "genre"}, {"TPE1", "artist"},
                                                {"TIT2", "songName"}, {"TYER", "year"},  {"TRCK", "track"},
                                                {"COMM", "comment"}};
    korvex::ScriptObject* comments = toplevel->builtinClass(scripts_core_ids::kClass_Array)->newInstance();
    int32_t commentCount = 0;
    std::string id;
    std::string text;
    while (reader.nextFrame(&id, &text)) {
      for (const auto& named : kNamed) {
        if (id == named[0]) put(info, named[1], text);
      }
      if (id == "COMM") {
        put(comments, std::to_string(commentCount++).c_str(), text);
      } else {
        put(info, id.c_str(), text);
      }
    }
    if (commentCount > 0)
      toplevel->setPublicProperty(info, core->internStringLatin1("COMM"), comments->toAtom());
  }
  return info;
}

double SoundChannel_get_position(SoundChannelObject* self) {
  return self->position();
}

double SoundChannel_get_leftPeak(SoundChannelObject* self) {
  return self->peak(false);
}

double SoundChannel_get_rightPeak(SoundChannelObject* self) {
  return self->peak(true);
}

void SoundChannel_stop(SoundChannelObject* self) {
  self->stop();
}

}  // namespace scripts_platform::natives
