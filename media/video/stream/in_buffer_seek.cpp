// What a stream keeps of the tags it played so that a seek into the recent past or the buffered future is
// served without the server: the played lists behind each kind queue, trimmed to the back buffer time, the
// seek that joins them back and cuts again at the new position, the server's truncation of the buffer and
// the back buffer's length. The control side decides when to seek here; every operation holds the lock.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "media/video/stream/net_stream_core.h"
#include "media/video/stream/playback_buffer.h"

namespace coreplayer {

namespace {

constexpr uint8_t kKeyframeType = 1;
// A played list never holds more tags than this: the back buffer is trimmed at keyframes, and a stream
// without them (or a server that sends none) would otherwise grow it without end.
constexpr size_t kMaxPlayedTags = 8192;
constexpr uint8_t kCodecAvc = 7;
constexpr uint8_t kSoundFormatAac = 10;

bool isAvcTag(const RtmpMessage& t) {
  return isVideoTag(t) && t.length() > 1 && (t.payload()[0] & 0x0F) == kCodecAvc;
}

// The time a tag is shown: an AVC frame's timestamp plus its signed composition time.
int64_t presentationTime(const RtmpMessage& t) {
  if (!isAvcTag(t) || t.length() < 5) return t.timestamp();
  const uint8_t* p = t.payload();
  int32_t composition = int32_t(uint32_t(p[2]) << 16 | uint32_t(p[3]) << 8 | p[4]);
  if (composition & 0x800000) composition -= 0x1000000;
  return int64_t(t.timestamp()) + composition;
}

// A seek's start or end marker: a video info frame whose marker byte is 2 or 3.
bool isSeekBoundary(const RtmpMessage& t) {
  return isVideoInfoFrame(t) && (t.payload()[1] == 2 || t.payload()[1] == 3);
}

// A keyframe with a picture (not a sequence header or end of sequence).
bool isPictureKeyframe(const RtmpMessage& t) {
  return isVideoTag(t) && t.length() > 1 && videoFrameType(t) == kKeyframeType && !isAvcSequenceHeader(t) &&
         !isAvcEndOfSequence(t);
}

bool isAacTag(const RtmpMessage& t) {
  return isAudioTag(t) && t.length() > 0 && (t.payload()[0] >> 4) == kSoundFormatAac;
}

// A script data tag whose first value is the text "onMetaData" (type 15 starts with a zero byte).
bool isMetaDataTag(const RtmpMessage& t) {
  static constexpr char kName[] = "onMetaData";
  constexpr uint32_t kNameLength = sizeof(kName) - 1;
  if (streamKindOf(t.type()) != PlaybackBuffer::kData) return false;
  const uint32_t skip = (t.type() & 0x1F) == 15 ? 1 : 0;
  if (t.length() < skip + 3 + kNameLength) return false;
  const uint8_t* p = t.payload() + skip;
  return p[0] == 2 && (uint32_t(p[1]) << 8 | p[2]) == kNameLength &&
         std::memcmp(p + 3, kName, kNameLength) == 0;
}

std::unique_ptr<RtmpMessage> copyAt(const RtmpMessage& t, uint32_t time) {
  std::unique_ptr<RtmpMessage> copy = t.clone();
  if (copy) copy->setTimestamp(time);
  return copy;
}

// Moves the first `n` tags of `from` to the tail of `to`.
void moveHead(TagQueue& from, size_t n, TagQueue& to) {
  for (size_t i = 0; i < n && !from.empty(); i++) {
    to.push_back(std::move(from.front()));
    from.pop_front();
  }
}

// The played list joined back in front of its queue.
TagQueue joined(TagQueue& played, TagQueue& queue) {
  TagQueue all = std::move(played);
  played.clear();
  for (auto& t : queue) all.push_back(std::move(t));
  queue.clear();
  return all;
}

}  // namespace

void PlaybackBuffer::clearPlayed() {
  for (TagQueue& list : played_) list.clear();
  keptConfiguration_.reset();
  keptMetaData_.reset();
}

size_t PlaybackBuffer::playedCount() const {
  size_t most = 0;
  for (const TagQueue& list : played_) most = std::max(most, list.size());
  return most;
}

void PlaybackBuffer::recordPlayed(const RtmpMessage& tag) {
  if (isSeekBoundary(tag)) return;
  const int32_t kind = streamKindOf(tag.type());
  TagQueue& list = played_[kind];
  if (!list.empty() && (tag.timestamp() < list.back()->timestamp() || sameTag(tag, *list.back()))) return;
  std::unique_ptr<RtmpMessage> copy = tag.clone();
  if (!copy) return;
  list.push_back(std::move(copy));
  trimPlayed(tag);
  if (list.size() > kMaxPlayedTags) list.pop_front();
}

void PlaybackBuffer::trimPlayed(const RtmpMessage& tag) {
  const int64_t back = owner_.backBufferTime;
  const int64_t playhead = owner_.resyncPending.load() ? owner_.resyncTime.load() : owner_.streamTimeMs();
  const int64_t o = playhead != -1 ? std::min<int64_t>(playhead, tag.timestamp()) : int64_t(tag.timestamp());
  TagQueue& video = played_[kVideo];
  TagQueue& audio = played_[kAudio];
  TagQueue& data = played_[kData];
  // Audio before `cut` goes; an AAC header among it stays in front of the new head when that is AAC too.
  const auto trimAudio = [&](const auto& goes) {
    std::unique_ptr<RtmpMessage> header;
    while (!audio.empty() && goes()) {
      if (isAacSequenceHeader(*audio.front())) header = std::move(audio.front());
      audio.pop_front();
    }
    if (header && !audio.empty() && isAacTag(*audio.front()) && !isAacSequenceHeader(*audio.front())) {
      header->setTimestamp(audio.front()->timestamp());
      audio.push_front(std::move(header));
    }
  };
  const auto trimData = [&](const auto& goes) {
    while (!data.empty() && goes()) {
      if (isMetaDataTag(*data.front())) keptMetaData_ = std::move(data.front());
      data.pop_front();
    }
  };
  const bool late =
      isVideoTag(tag) ? false : !video.empty() && back < int64_t(tag.timestamp()) - video.back()->timestamp();
  if ((isVideoTag(tag) && isPictureKeyframe(tag)) || late) {
    size_t cut = 0;
    if (late) {
      cut = video.size();
    } else {
      for (size_t i = 0; i < video.size() && back < o - int64_t(video[i]->timestamp()); i++)
        if (isPictureKeyframe(*video[i])) cut = i;
      if (cut == 0) return;
    }
    const int64_t cutTime = cut < video.size() ? int64_t(video[cut]->timestamp()) : o - back;
    for (size_t i = 0; i < cut; i++) {
      if (isAvcSequenceHeader(*video.front())) keptConfiguration_ = std::move(video.front());
      video.pop_front();
    }
    trimAudio([&] { return int64_t(audio.front()->timestamp()) < cutTime; });
    trimData([&] { return int64_t(data.front()->timestamp()) < cutTime; });
    return;
  }
  if (isAudioTag(tag) && video.empty()) {
    trimAudio([&] { return audio.size() > 1 && back < o - int64_t(audio[1]->timestamp()); });
    trimData([&] { return data.size() > 1 && back < o - int64_t(data[1]->timestamp()); });
  }
}

bool PlaybackBuffer::canSeekTo(uint32_t time) {
  const auto inRange = [&](int32_t kind) {
    const TagQueue& played = played_[kind];
    const TagQueue& queued = queues_[kind];
    const RtmpMessage* first = !played.empty()   ? played.front().get()
                               : !queued.empty() ? queued.front().get()
                                                 : nullptr;
    const RtmpMessage* last = !queued.empty()   ? queued.back().get()
                              : !played.empty() ? played.back().get()
                                                : nullptr;
    return first && last && time >= first->timestamp() && time <= last->timestamp();
  };
  return inRange(kVideo) || inRange(kAudio);
}

void PlaybackBuffer::seekTo(uint32_t time) {
  const int64_t t = time;
  // Video: the keyframe at or before the time (else the first frame after it), its sequence header in
  // front; what comes before is played.
  {
    TagQueue all = joined(played_[kVideo], queues_[kVideo]);
    int64_t key = -1;
    int64_t header = -1;
    size_t i = 0;
    while (i < all.size() && presentationTime(*all[i]) <= t) {
      if (isVideoInfoFrame(*all[i]) && !isAvcSequenceHeader(*all[i])) {
        all.erase(all.begin() + int64_t(i));
        continue;
      }
      if (isAvcSequenceHeader(*all[i]))
        header = int64_t(i);
      else if (isPictureKeyframe(*all[i]))
        key = int64_t(i);
      i++;
    }
    const int64_t target = key >= 0 ? key : (i < all.size() ? int64_t(i) : -1);
    if (target < 0) {
      played_[kVideo] = std::move(all);
    } else {
      size_t start = size_t(target);
      const RtmpMessage* inForce = header >= 0 ? all[size_t(header)].get() : keptConfiguration_.get();
      const bool headerInFront = target > 0 && header == target - 1;
      if (inForce && !headerInFront && isAvcTag(*all[start])) {
        if (std::unique_ptr<RtmpMessage> copy = copyAt(*inForce, all[start]->timestamp())) {
          all.insert(all.begin() + target, std::move(copy));
        }
      } else if (headerInFront) {
        start--;
      }
      moveHead(all, start, played_[kVideo]);
      queues_[kVideo] = std::move(all);
    }
  }
  owner_.streamTime = time / 1000.0;
  // Audio: from the first tag at or after the time, an AAC header copy in front.
  {
    TagQueue all = joined(played_[kAudio], queues_[kAudio]);
    const RtmpMessage* header = nullptr;
    size_t i = 0;
    while (i < all.size() && int64_t(all[i]->timestamp()) < t) {
      if (isAacSequenceHeader(*all[i])) header = all[i].get();
      i++;
    }
    std::unique_ptr<RtmpMessage> copy = header && i < all.size() ? copyAt(*header, time) : nullptr;
    moveHead(all, i, played_[kAudio]);
    if (copy) all.push_front(std::move(copy));
    queues_[kAudio] = std::move(all);
  }
  if (owner_.hasAudioFormat()) {
    if (std::unique_ptr<RtmpMessage> gap = RtmpMessage::create(0)) {
      gap->setType(8);
      gap->setTimestamp(time);
      const TagQueue& audio = !queues_[kAudio].empty() ? queues_[kAudio] : played_[kAudio];
      if (!audio.empty()) gap->setStreamId(audio.front()->streamId());
      queues_[kAudio].push_front(std::move(gap));
    }
  }
  // Data: the last metadata before the time is dispatched again at it.
  {
    TagQueue& played = played_[kData];
    TagQueue& queued = queues_[kData];
    const RtmpMessage* meta = nullptr;
    for (const TagQueue* list : {&played, &queued}) {
      for (const auto& d : *list) {
        if (int64_t(d->timestamp()) >= t) break;
        if (isMetaDataTag(*d)) meta = d.get();
      }
    }
    if (!meta) meta = keptMetaData_.get();
    if (meta) {
      std::unique_ptr<RtmpMessage> copy = copyAt(*meta, time);
      TagQueue all = joined(played, queued);
      size_t i = 0;
      while (i < all.size() && int64_t(all[i]->timestamp()) < t) i++;
      moveHead(all, i, played);
      if (copy) all.push_front(std::move(copy));
      queued = std::move(all);
    }
  }
  inBufferSeekTarget = time;
}

void PlaybackBuffer::truncateAt(uint32_t time, bool appendEnd) {
  for (TagQueue& q : queues_) {
    auto first = std::find_if(q.begin(), q.end(), [&](const auto& t) { return t->timestamp() >= time; });
    q.erase(first, q.end());
  }
  TagQueue& video = queues_[kVideo];
  if (appendEnd && !video.empty() && isAvcTag(*video.back())) {
    static constexpr uint8_t kEndOfSequence[] = {0x17, 0x02, 0, 0, 0, 0};
    if (std::unique_ptr<RtmpMessage> end = RtmpMessage::create(sizeof(kEndOfSequence))) {
      end->setType(9);
      end->setTimestamp(time);
      end->setStreamId(video.back()->streamId());
      end->append(kEndOfSequence, sizeof(kEndOfSequence));
      end->setLengthField(sizeof(kEndOfSequence));
      video.push_back(std::move(end));
      lastVideoTime = -1;
    }
  }
  truncating = true;
}

int64_t PlaybackBuffer::findStepTarget(int32_t frames) {
  if (frames == 0) return -1;
  const int64_t h = owner_.lastFrameTime.load() != -1 ? owner_.lastFrameTime.load() : owner_.streamTimeMs();
  const int32_t kind = owner_.hasVideoCodec() || !played_[kVideo].empty() ? kVideo : kAudio;
  // The played list and the queue form one sequence in decoding order.
  std::vector<const RtmpMessage*> tags;
  for (const TagQueue* list : {&played_[kind], &queues_[kind]})
    for (const auto& t : *list) tags.push_back(t.get());
  if (tags.empty()) return -1;
  const int64_t v = frames > 0 ? 1 : -1;
  const int64_t count = int64_t(tags.size());
  int64_t i = int64_t(played_[kind].size()) - 1;
  while (i > 0 && presentationTime(*tags[size_t(i)]) > h) i--;
  // Frames shown after the current one may come before it in decoding order.
  i = std::clamp<int64_t>(i - 5 * v, 0, count - 1);
  const auto isFrame = [&](const RtmpMessage& t) {
    return kind == kAudio || (!isAvcSequenceHeader(t) && !isAvcEndOfSequence(t) && !isVideoInfoFrame(t));
  };
  const auto beyond = [&](int64_t time) { return v > 0 ? time > h : time < h; };
  int64_t w = frames > 0 ? frames : -int64_t(frames);
  for (; w > 5 && i >= 0 && i < count; i += v) {
    if (isFrame(*tags[size_t(i)]) && beyond(presentationTime(*tags[size_t(i)]))) w--;
  }
  std::vector<int64_t> times;
  for (; times.size() < 10 && i >= 0 && i < count; i += v) {
    const int64_t time = presentationTime(*tags[size_t(i)]);
    if (isFrame(*tags[size_t(i)]) && beyond(time)) times.push_back(time);
  }
  std::sort(times.begin(), times.end(), [&](int64_t a, int64_t b) { return v > 0 ? a < b : a > b; });
  if (w < 1 || int64_t(times.size()) < w) return -1;
  return times[size_t(w - 1)];
}

void NetStreamCore::step(int32_t frames) {
  if (!inBufferSeekActive() || seeking) {
    startFeeder();
    return;
  }
  stopFeeder();
  int64_t target = -1;
  {
    host::CriticalSectionLock hold(playbackBuffer.lock);
    const int64_t played = int64_t(playbackBuffer.playedCount());
    if (frames != 0 && !(frames < 0 && played < -int64_t(frames)))
      target = playbackBuffer.findStepTarget(frames);
    if (target >= 0 && playbackBuffer.canSeekTo(uint32_t(target))) {
      playbackBuffer.seekTo(uint32_t(target));
    } else {
      target = -1;
    }
  }
  if (target >= 0) {
    {
      host::CriticalSectionLock decoding(decoderLock);
      if (decoder) decoder->flushTo(int32_t(target));
    }
    requestResync(int32_t(target));
    replayCache.clear();
    seekTarget = int32_t(target);
    seeking = true;
    stepMark = true;
    playbackBuffer.noteStep();
  }
  startFeeder();
}

uint32_t PlaybackBuffer::backBufferLength() {
  int64_t a = -1;
  int64_t b = -1;
  for (int32_t kind : {kAudio, kVideo}) {
    const TagQueue& list = played_[kind];
    if (list.empty()) continue;
    a = a < 0 ? int64_t(list.front()->timestamp()) : std::min<int64_t>(a, list.front()->timestamp());
    b = std::max<int64_t>(b, list.back()->timestamp());
  }
  if (a < 0) return 0;
  const int64_t c = owner_.resyncPending.load() ? owner_.resyncTime.load() : owner_.streamTimeMs();
  const int64_t d = c < a || c == -1 ? b : c;
  return d == a ? 1 : uint32_t(d - a);
}

}  // namespace coreplayer
