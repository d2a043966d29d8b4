// Class 500, the legacy Sound: binding an object as a sound of a target clip (or of the whole movie), its
// volume, pan and channel transform, which are the target timeline's stream-sound transform or, without a
// target, the player's (the mixer takes a changed transform on its next pass), and the event sounds of the
// library: attached by export name, started on the target's timeline with the object as the channel's
// script handle (the frame pass tells it "onSoundComplete"), stopped, their duration, and the `id3` object
// of an MP3 sound's ID3 tags. Changing or stopping needs access to the owner's content, and so does reading
// the tags of the sound's movie. A sound loaded from a URL plays in a movie of its own (the sound movie, an
// auxiliary player on the Sound's level) that the load road fills: the Sound then acts on that movie, and
// the load's end tells it of the sound's tags.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "legacy/natives/load_permission.h"
#include "legacy/natives/native_call.h"
#include "net/security/security_context_url_view.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/legacy_loads.h"
#include "player/core/player/legacy_security_context.h"
#include "player/core/player/load_movie.h"
#include "player/core/player/url_access.h"
#include "player/core/util/id3v2_reader.h"
#include "player/movie/node/sobject.h"
#include "player/movie/stream/sniff.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacySoundClass = 500;

void legacySoundNative(NativeCallInfo& call);

enum SoundMethod : uint64_t {
  kPan = 0,
  kTransform = 1,
  kVolume = 2,
  kSetPan = 3,
  kSetTransform = 4,
  kSetVolume = 5,
  kStop = 6,
  kAttachSound = 7,
  kStart = 8,
  kGetDuration = 9,
  kGetPosition = 11,
  kLoadSound = 13,
  kBytesLoaded = 14,
  kBytesTotal = 15,
  kPlaysInaccessible = 16,
  kConstructor = 17,
  kGetCheckPolicyFile = 18,
  kSetCheckPolicyFile = 19,
  kGetId3 = 32,
};

constexpr uint32_t kMp3Format = 2;
constexpr int32_t kId3v1Size = 128;

// The native record of a Sound object.
class SoundRecord : public QZgc::GCObject {
 public:
  static SoundRecord* make(QZgc::GC* gc) {
    constexpr uint32_t flags = QZgc::kZero | QZgc::kFinalize | QZgc::kExactlyTraced | QZgc::kCanFail;
    void* memory = gc->alloc(sizeof(SoundRecord), flags);
    return memory ? new (memory) SoundRecord : nullptr;
  }
  bool gcTrace(QZgc::GC*, size_t) override { return false; }

  std::string targetPath;  // empty: the whole movie
  int32_t soundId = -1;
  int32_t soundLevel = -1;
  uint8_t state = 1;
  bool checkPolicyFile = false;
  // The ID3 tags of a sound loaded from a URL, gathered as its bytes arrive: the ID3v1 tag (128 bytes, or
  // empty), the ID3v2 tag's block with its expected size (parsed once full), and the last bytes of a
  // streamed file, where its ID3v1 tag would be.
  std::vector<uint8_t> id3v1;
  std::vector<uint8_t> id3v2;
  size_t id3v2Size = 0;
  bool id3v2Parsed = false;
  std::vector<uint8_t> tail;

  void dropTags() {
    id3v1.clear();
    std::vector<uint8_t>().swap(id3v2);
    id3v2Size = 0;
    id3v2Parsed = false;
    tail.clear();
  }
};

SoundRecord* soundRecordOf(ScriptObject* o) {
  if (!o || o->kind != kObjectSound) return nullptr;
  const ObjectAuxiliary* aux = o->auxiliaryRecord(false);
  if (!aux || !aux->nativeDataTraced()) return nullptr;
  return dynamic_cast<SoundRecord*>(reinterpret_cast<QZgc::GCObject*>(aux->nativeData()));
}

// The five values of a transform, in the order volume, ll, lr, rl, rr (lr: the right input in the left
// output); the gains as a script object lists them, with their places among the five.
constexpr const char* kGainNames[] = {"ll", "lr", "rr", "rl"};
constexpr int kGainAt[] = {1, 2, 4, 3};

// What a Sound acts on: its sound movie with that movie's transform; else its target clip's timeline and
// movie with that timeline's stream-sound transform, or without a target the root movie with the player's
// transform; and the content that owns them (none for a sound movie).
struct SoundTarget {
  ScriptThread* timeline = nullptr;
  ScriptPlayer* movie = nullptr;
  int32_t* values = nullptr;
  QZgc::GCObject* owner = nullptr;
  ScriptPlayer* soundMovie = nullptr;
};

// The movie a URL load made for the Sound, while it is on the Sound's level.
ScriptPlayer* soundMovieOf(CorePlayer* player, const SoundRecord& record) {
  return record.soundLevel >= 0 ? player->findAuxiliaryPlayerByLayer(record.soundLevel) : nullptr;
}

bool chooseTarget(LegacyBridge& bridge, NativeCallInfo& call, const SoundRecord& record, SoundTarget* out) {
  CorePlayer* player = call.player;
  ScriptPlayer* root = player->rootMovie();
  if (ScriptPlayer* movie = soundMovieOf(player, record)) {
    out->timeline = out->movie = out->soundMovie = movie;
    out->values = movie->getStreamSoundState()->volumes;
    return true;
  }
  if (!record.targetPath.empty()) {
    ScriptObject* from = call.target ? call.target : bridge.host().movieObject(root);
    ScriptObject* target = from ? bridge.resolveTarget(from, record.targetPath.c_str(), 0, nullptr) : nullptr;
    SObject* node = target ? target->getDisplayObject() : nullptr;
    ScriptThread* timeline = node ? node->timeline() : nullptr;
    if (!timeline) return false;
    out->timeline = timeline;
    out->movie = timeline->rootMovie.get();
    out->values = timeline->getStreamSoundState()->volumes;
    out->owner = target->securityContext();
    return true;
  }
  static_assert(sizeof(SoundXform) == 5 * sizeof(int32_t));
  out->timeline = root;
  out->movie = root;
  out->values = &player->globalSoundXform.volume;
  out->owner = root ? player->movieSecurityContext(root) : nullptr;
  return true;
}

// The sound character of the attached id in the target's movie, else the root movie; null for none.
CharacterDef* attachedSound(CorePlayer* player, const SoundRecord& record, const SoundTarget& t) {
  if (record.soundId < 0) return nullptr;
  for (ScriptPlayer* movie : {t.movie, player->rootMovie()}) {
    CharacterDef* def = movie ? movie->findCharacter(uint16_t(record.soundId)) : nullptr;
    if (def && def->kind == kSoundChar) return def;
  }
  return nullptr;
}

// The data of an MP3 event sound; false for any other sound.
bool mp3Data(const CharacterDef* def, const uint8_t** data, int64_t* length) {
  if (!def || ((def->kindData.sound.format >> 4) & 0xF) != kMp3Format || !def->dataPointer()) return false;
  *data = def->dataPointer();
  *length = def->dataLength > 0 ? def->dataLength : 0;
  return true;
}

bool hasId3v1(const CharacterDef* def) {
  const uint8_t* data = nullptr;
  int64_t length = 0;
  return mp3Data(def, &data, &length) && length >= kId3v1Size && endsWithId3v1(data, length);
}

bool hasId3v2(const CharacterDef* def) {
  const uint8_t* data = nullptr;
  int64_t length = 0;
  if (!mp3Data(def, &data, &length) || length < kId3v1Size) return false;
  Id3v2Reader reader;
  return reader.open(data, length) > 0 && reader.majorVersion() >= 3;
}

// An event sound's length in milliseconds: its samples at 44.1 kHz (5.5, 11 and 22 kHz counts scaled up).
double durationMs(const CharacterDef* def) {
  const uint32_t rateCode = (def->kindData.sound.format >> 2) & 0x3;
  const double samples = double(uint64_t(def->kindData.sound.sampleCount) << (3 - rateCode));
  return std::trunc(samples * 1000 / 44100 + 0.5);
}

int32_t panOf(const int32_t* v) {
  const int32_t ll = v[1], rr = v[4];
  if (ll == 100) return rr == 100 ? 0 : (rr < 0 ? -rr : rr) - 100;
  return 100 - (ll < 0 ? -ll : ll);
}

void constructSound(LegacyBridge& bridge, NativeCallInfo& call, ScriptObject* self) {
  if (!isPlainObject(self)) return;
  SoundRecord* record = SoundRecord::make(QZgc::gcOf(self));
  if (!record) return;
  if (given(call, 0) && atomKind(call.args[0]) != kKindNull)
    record->targetPath = argumentText(bridge, call, 0);
  self->kind = kObjectSound;
  self->setNativePointer(record);
}

// The sounds of the export name in the target's movie, or without a name every sound of the target's movie
// (without a target: of the whole movie and the owner's content).
void stopSounds(LegacyBridge& bridge, NativeCallInfo& call, const SoundTarget& t) {
  SoundMixer* mixer = call.player->globals ? call.player->globals->soundMixer : nullptr;
  if (!mixer || !t.movie) return;
  if (call.argc > 0 && atomKind(call.args[0]) != kKindUndefined) {
    const std::string name = argumentText(bridge, call, 0);
    CharacterDef* def = t.timeline ? t.timeline->findExportForTimeline(name.c_str()) : nullptr;
    if (def && def->kind == kSoundChar) mixer->stopCharacter(def);
    return;
  }
  mixer->stopMovie(t.movie, t.timeline == t.movie ? t.owner : nullptr);
}

// Installs a native accessor pair on the Sound's prototype unless the prototype holds the name already.
void addSoundAccessor(CorePlayer* player, ScriptObject* self, const char* name, uint64_t getter,
                      uint64_t setter) {
  ScriptObject* prototype = self->prototype();
  if (!prototype) return;
  const ScriptAtom key = player->internName(name);
  if (prototype->findOwn(key, false)) return;
  prototype->addNativeProperty(key, &legacySoundNative, getter, setter, 0);
}

// The Sound hears onID3(true) when its sound has tags.
void tellTags(CorePlayer* player, ScriptObject* self, const CharacterDef* def) {
  if (def && (hasId3v1(def) || hasId3v2(def))) callLegacyMethod(player, self, "onID3", kTrueValue);
}

// "id3" on the prototype, the tags of a sound that has them told at once, then "duration" and "position"
// (unless onID3 destroyed the Sound).
void installSoundAccessors(LegacyBridge& bridge, CorePlayer* player, ScriptObject* self,
                           const CharacterDef* def) {
  ScriptObjectHandle* handle = self->getHandle();
  addSoundAccessor(player, self, "id3", kGetId3, 0);
  tellTags(player, self, def);
  if (!handle->object()) return;
  addSoundAccessor(player, self, "duration", kGetDuration, kGetDuration + 1);
  addSoundAccessor(player, self, "position", kGetPosition, kGetPosition + 1);
}

void attachSound(LegacyBridge& bridge, NativeCallInfo& call, ScriptObject* self, SoundRecord* record,
                 const SoundTarget& t) {
  CorePlayer* player = call.player;
  if (call.argc < 1 || !t.timeline) return;
  const std::string name = argumentText(bridge, call, 0);
  CharacterDef* def = t.timeline->findExportForTimeline(name.c_str());
  if (!def || def->kind != kSoundChar) return;
  record->soundId = def->id;
  installSoundAccessors(bridge, player, self, def);
}

// The sound load: the sound movie on the level, fed by a stream of the load road.
void startSoundLoad(CorePlayer* player, ScriptObject* self, int32_t level, const UrlResolution& url,
                    bool streaming, const std::shared_ptr<UrlSecurityContext>& context) {
  LoadServices* services = player->streamLoadServices;
  if (!services || player->findAuxiliaryPlayerByLayer(level)) return;
  // The load's kind: a sound target held by a legacy Sound, streamed or whole.
  const uint32_t kind = streaming ? 0x1900 : 0x1100;
  ScriptPlayer* movie = player->createAuxiliaryPlayer(
      level, url.url.c_str(), streaming ? kRequestStreamingSound : kRequestEventSound);
  movie->soundObject = player->gc->getWeakRef(self);
  LoadTarget target;
  target.level = level;
  startStreamLoad(*player, *services, url, target, std::nullopt, kind, std::string(), nullptr, context.get(),
                  false);
}

// Load (13): the sound of the URL plays in a new sound movie on the Sound's next level; an earlier one goes.
// A URL the sound-load check refuses loads nothing and calls onLoad(false).
void loadSound(LegacyBridge& bridge, NativeCallInfo& call, ScriptObject* self, SoundRecord* record) {
  CorePlayer* player = call.player;
  if (call.argc < 1) return;
  const std::string url = argumentText(bridge, call, 0);
  const bool streaming = call.argc > 1 && bridge.atomToBoolean(call.args[1]);
  record->soundId = 1;
  if (record->soundLevel >= 0) player->removeAuxiliaryPlayer(record->soundLevel);
  record->soundLevel = -1;
  record->dropTags();
  if (player->nextAuxiliaryLayer == INT32_MAX) return;
  record->soundLevel = player->nextAuxiliaryLayer++;
  installSoundAccessors(bridge, player, self, nullptr);

  const std::shared_ptr<UrlSecurityContext> context = urlContextOf(player, player->currentSecurityContext);
  const UrlResolution resolved = resolveRequestUrl(url, context ? context->rootUrl() : std::string());
  UrlAccessHost access;
  access.networkingMode = player->allowNetworkingMode();
  const bool allowed = context && isUsableUrl(resolved) &&
                       checkNavigateUrlScheme(access, resolved.url.c_str(), context.get(), kSoundRequest,
                                              false) == kUrlAllowed;
  LoadServices* services = player->streamLoadServices;
  if (!allowed || !services) {
    callLegacyMethod(player, self, "onLoad", kFalseValue);
    return;
  }
  if (!record->checkPolicyFile) {
    startSoundLoad(player, self, record->soundLevel, resolved, streaming, context);
    return;
  }
  // The load goes ahead whatever the policy check answers, while the Sound lives and loads nothing newer.
  std::shared_ptr<WeakReceiver> receiver(new WeakReceiver(player->gc, self));
  const int32_t level = record->soundLevel;
  checkLoadPermission(player->currentSecurityContext, url, nullptr,
                      [player, receiver, level, resolved, streaming, context](SecurityCheckRequest*, bool) {
                        ScriptObject* sound = receiver->object();
                        SoundRecord* r = soundRecordOf(sound);
                        if (r && !sound->isDestroyed() && r->soundLevel == level)
                          startSoundLoad(player, sound, level, resolved, streaming, context);
                      });
}

// The largest ID3v2 tag gathered from a loaded sound: a bigger one is not kept.
constexpr size_t kMaxGatheredId3v2 = size_t{4} << 20;

// The size of the ID3v2 tag (of version 3 or 4) whose header starts the data, 0 for none.
size_t id3v2TagSize(const uint8_t* data, int64_t length) {
  if (length < 10 || std::memcmp(data, "ID3", 3) != 0 || (data[3] != 3 && data[3] != 4)) return 0;
  size_t size = 0;
  for (int i = 6; i < 10; i++) {
    if (data[i] & 0x80) return 0;
    size = size << 7 | data[i];
  }
  return 10 + size;
}

// The tag collection of a Sound loaded from a URL, as its bytes arrive: phase 2 a streamed chunk, 3 the
// whole file, 4 the end of a streamed file. The Sound hears onID3(true) when an ID3v1 tag appeared now, or
// when its ID3v2 block filled now with a tag of version 3 or 4.
void collectSoundTags(CorePlayer* player, ScriptObject* self, const uint8_t* data, int64_t length,
                      int32_t phase) {
  LegacyBridge* bridge = player->legacyBridge();
  SoundRecord* record = soundRecordOf(self);
  if (!bridge || !record || length < 0) return;
  bool told = false;
  if ((phase == 2 || phase == 3) && !record->id3v2Parsed && data && length > 0) {
    const uint8_t* from = data;
    int64_t left = length;
    if (!record->id3v2Size) {
      const size_t size = id3v2TagSize(data, length);
      // Only the file's start can hold the tag.
      record->id3v2Parsed = size == 0 || size > kMaxGatheredId3v2;
      if (!record->id3v2Parsed) record->id3v2Size = size;
    }
    if (!record->id3v2Parsed) {
      const size_t take = std::min<size_t>(record->id3v2Size - record->id3v2.size(), size_t(left));
      record->id3v2.insert(record->id3v2.end(), from, from + take);
      if (record->id3v2.size() == record->id3v2Size) {
        record->id3v2Parsed = true;
        Id3v2Reader reader;
        told = reader.open(record->id3v2.data(), int64_t(record->id3v2.size())) > 0 &&
               reader.majorVersion() >= 3;
      }
    }
  }
  if (phase == 2 && data && length > 0) {
    record->tail.insert(record->tail.end(), data, data + length);
    if (record->tail.size() > size_t(kId3v1Size))
      record->tail.erase(record->tail.begin(), record->tail.end() - kId3v1Size);
  }
  if (phase == 4) {
    data = record->tail.data();
    length = int64_t(record->tail.size());
  }
  if ((phase == 3 || phase == 4) && length >= kId3v1Size && endsWithId3v1(data, length)) {
    record->id3v1.assign(data + length - kId3v1Size, data + length);
    told = true;
  }
  if (told) callLegacyMethod(player, self, "onID3", kTrueValue);
}

// The `id3` object: the ID3v1 fields of an MP3 sound, then its ID3v2 frames (of version 3 or 4) over them.
void readTags(LegacyBridge& bridge, NativeCallInfo& call, const SoundRecord& record, const SoundTarget& t) {
  CorePlayer* player = call.player;
  CharacterDef* def = attachedSound(player, record, t);
  const bool gathered =
      record.id3v1.size() == size_t(kId3v1Size) || (record.id3v2Parsed && !record.id3v2.empty());
  if (!def && !gathered) return;
  // The tags are the movie's content: code that may not reach it (another domain's) reads nothing.
  ScriptPlayer* movie = def ? def->owner : t.movie;
  QZgc::GCObject* owner = movie ? player->movieSecurityContext(movie) : nullptr;
  if (owner && player->accessResult(player->currentSecurityContext, owner) != 1 &&
      !mayAccessContext(player, owner)) {
    const LegacySecurityContext* caller = LegacySecurityContext::from(player->currentSecurityContext);
    player->reportSecurityError(caller ? caller->url : std::string(), movie->url);
    return;
  }
  // The sound's own data, and what its load gathered.
  const uint8_t* data = nullptr;
  int64_t length = 0;
  if (!mp3Data(def, &data, &length) || length < kId3v1Size) length = 0;
  const uint8_t* v1 = record.id3v1.size() == size_t(kId3v1Size) ? record.id3v1.data()
                      : length && endsWithId3v1(data, length)   ? data + length - kId3v1Size
                                                                : nullptr;
  ScriptObject* tags = nullptr;
  auto put = [&](const char* name, const std::string& text) {
    if (!tags) tags = bridge.createScriptObject();
    if (tags) tags->setSlot(player->internName(name), newTextValue(player, text.c_str()), 0);
  };
  if (v1) {
    const Id3v1Fields f = readId3v1(v1);
    put("songname", f.songName);
    put("artist", f.artist);
    put("album", f.album);
    put("year", f.year);
    put("comment", f.comment);
    if (!f.track.empty()) put("track", f.track);
    put("genre", f.genre);
  }
  Id3v2Reader reader;
  const bool v2 = (length && reader.open(data, length) > 0) ||
                  (record.id3v2Parsed && reader.open(record.id3v2.data(), int64_t(record.id3v2.size())) > 0);
  if (v2 && reader.majorVersion() >= 3) {
    static constexpr const char* kNamed[][2] = {{"TALB", "album"},    {"TCON", "genre"}, {"TPE1", "artist"},
                                                {"TIT2", "songname"}, {"TYER", "year"},  {"TRCK", "track"},
                                                {"COMM", "comment"}};
    std::string id, text;
    while (reader.nextFrame(&id, &text)) {
      for (const auto& named : kNamed)
        if (id == named[0]) put(named[1], text);
      if (!tags) tags = bridge.createScriptObject();
      if (!tags) return;
      if (id != "COMM") {
        put(id.c_str(), text);
        continue;
      }
      ScriptObject* comments = bridge.objectProperty(tags, "COMM");
      if (!comments) {
        comments = bridge.newArray(0);
        if (!comments) return;
        tags->setSlot(player->internName("COMM"), objectAtom(comments), 0);
      }
      bridge.setElement(comments, bridge.arrayLength(comments), newTextValue(player, text.c_str()));
    }
  }
  if (tags) call.result = objectAtom(tags);
}

void legacySoundNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  ScriptObject* self = atomKind(call.thisValue) == kKindObject ? atomObject(call.thisValue) : nullptr;
  if (call.index == kConstructor) {
    if (self) constructSound(*bridge, call, self);
    return;
  }
  SoundRecord* record = soundRecordOf(self);
  if (!record) return;
  CorePlayer* player = call.player;
  ScriptAtom* args = callArguments(call);
  if ((call.index == kSetPan || call.index == kSetVolume) && call.argc > 0) {
    args[0] = bridge->numberToAtom(bridge->toNumber(args[0], false));
  }
  if (call.index == kStart) {
    for (int32_t i = 0; i < 2 && i < call.argc; i++)
      if (atomKind(args[i]) == kKindObject) args[i] = bridge->numberToAtom(bridge->toNumber(args[i], false));
  }
  if ((call.index == kStop || call.index == kAttachSound) && call.argc > 0 &&
      atomKind(args[0]) == kKindObject)
    bridge->objectToNameAtom(&args[0]);
  if (call.index == kGetCheckPolicyFile) {
    call.result = boolAtom(record->checkPolicyFile);
    return;
  }
  if (call.index == kSetCheckPolicyFile) {
    if (call.argc > 0) record->checkPolicyFile = bridge->atomToBoolean(args[0]);
    return;
  }
  SoundTarget t;
  if (!chooseTarget(*bridge, call, *record, &t)) return;
  int32_t* v = t.values;
  const bool changes = call.index >= kSetPan && call.index <= kStop;
  if (changes && t.owner && player->accessResult(player->currentSecurityContext, t.owner) != 1) return;
  switch (call.index) {
    case kPan:
      call.result = bridge->numberToAtom(panOf(v));
      break;
    case kTransform: {
      ScriptObject* o = bridge->createScriptObject(4);
      if (!o) break;
      for (int i = 0; i < 4; i++)
        o->setSlot(player->internName(kGainNames[i]), bridge->numberToAtom(v[kGainAt[i]]), 0);
      call.result = objectAtom(o);
      break;
    }
    case kVolume:
      call.result = bridge->numberToAtom(v[0]);
      break;
    case kSetPan: {
      v[1] = 100;
      v[2] = 0;
      v[3] = 0;
      v[4] = 100;
      if (call.argc == 0) break;
      const int32_t p = bridge->atomToInt(args[0]);
      if (p > 0) v[1] = 100 - p;
      if (p < 0) v[4] = 100 + p;
      break;
    }
    case kSetTransform: {
      ScriptObject* o = call.argc > 0 ? designatedObject(*bridge, args[0]) : nullptr;
      if (!o) break;
      for (int i = 0; i < 4; i++) {
        ScriptAtom value = kUndefinedValue;
        bridge->getPropertyByName(o, kGainNames[i], &value, 0, nullptr);
        if (atomKind(value) != kKindUndefined) v[kGainAt[i]] = bridge->atomToInt(value);
      }
      break;
    }
    case kSetVolume:
      v[0] = call.argc > 0 ? bridge->atomToInt(args[0]) : 0;
      break;
    case kStop:
      if (t.soundMovie) t.soundMovie->stopPlaying();
      stopSounds(*bridge, call, t);
      break;
    case kAttachSound:
      attachSound(*bridge, call, self, record, t);
      break;
    case kLoadSound:
      loadSound(*bridge, call, self, record);
      break;
    case kStart: {
      const double offset = call.argc > 0 ? bridge->toNumber(args[0], false) : 0;
      // A streamed sound movie plays from the frame of the offset.
      if (ScriptPlayer* movie = t.soundMovie; movie && movie->streamingSound && movie->frameRate > 0) {
        const double frameMs = 1000 / movie->frameRate;
        int32_t frame =
            std::isnan(offset) ? 0 : int32_t(std::max(0.0, std::min(offset * 1000 / frameMs - 1, 1e9)));
        frame = std::min(frame, std::max(movie->frameCount - 1, 0));
        // The position counts from the frame's start on.
        self->setSoundCounter(int32_t(std::trunc(frameMs * (frame > 0 ? frame + 1 : 0) * 44100 / 1000)));
        movie->gotoFrameAndStop(frame);
        movie->play(false);
        break;
      }
      CharacterDef* def = attachedSound(player, *record, t);
      if (!def || !t.timeline) break;
      const int32_t loops = call.argc > 1 ? bridge->atomToInt(args[1]) : 0;
      t.timeline->startSound(def, self, nullptr, loops, std::isnan(offset) ? 0 : offset);
      break;
    }
    case kGetDuration:
      if (CharacterDef* def = attachedSound(player, *record, t))
        call.result = bridge->numberToAtom(durationMs(def));
      else if (record->soundId >= 0 && t.soundMovie)
        call.result = bridge->numberToAtom(std::trunc(t.soundMovie->soundDuration + 0.5));
      break;
    case kGetPosition: {
      // How far the mixer has taken the Sound's sound (its last one started), kept in the object's position
      // record in 44.1 kHz samples; a loaded sound's never passes its duration.
      CharacterDef* def = attachedSound(player, *record, t);
      if (!def && !t.soundMovie) break;
      double position = std::trunc(double(self->soundCounter()) * 1000 / 44100 + 0.5);
      const double duration = !t.soundMovie ? 0
                              : def         ? durationMs(def)
                                            : std::trunc(t.soundMovie->soundDuration + 0.5);
      if (duration > 0) position = std::min(position, duration);
      call.result = bridge->numberToAtom(position);
      break;
    }
    case kPlaysInaccessible: {
      SoundMixer* mixer = player->globals ? player->globals->soundMixer : nullptr;
      call.result = boolAtom(mixer && mixer->playsContextWhere([player](const QZgc::GCObject* context) {
        auto* owner = const_cast<QZgc::GCObject*>(context);
        return owner && player->accessResult(player->currentSecurityContext, owner) != 1 &&
               !mayAccessContext(player, owner);
      }));
      break;
    }
    case kBytesLoaded:
      // Only a sound loaded from a URL has byte counts (else undefined): its movie's, the whole once loaded.
      if (ScriptPlayer* movie = t.soundMovie) {
        int64_t loaded = movie->bytesLoaded;
        if (movie->totalLength >= 0 && (movie->totalLength < loaded || movie->loadedCompletely))
          loaded = movie->totalLength;
        call.result = bridge->numberToAtom(double(loaded));
      }
      break;
    case kBytesTotal:
      if (t.soundMovie && t.soundMovie->totalLength > 0)
        call.result = bridge->numberToAtom(t.soundMovie->totalLength);
      break;
    case kGetId3:
      if (record->soundId != 0) readTags(*bridge, call, *record, t);
      break;
    default:
      break;
  }
}

const bool soundRegistered = registerLegacyNativeClass(kLegacySoundClass, &legacySoundNative);
const bool soundTagsLinked = (setLegacySoundTags(&collectSoundTags), true);

}  // namespace

}  // namespace coreplayer
