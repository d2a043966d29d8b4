// A microphone instance's attachments and its part of delivery.
#include "media/sound/microphone_instance.h"

#include <algorithm>
#include <cstring>

#include "media/sound/platform_microphone.h"
#include "media/sound/stream_audio_player.h"
#include "player/movie/timeline/script_thread.h"

namespace coreplayer {

MicrophoneInstance::MicrophoneInstance(PlatformMicrophone* engine) : engine_(engine) {
  if (engine_) engine_->addInstance(this);
}

MicrophoneInstance::~MicrophoneInstance() {
  if (!engine_) return;
  engine_->removeInstance(this);
  engine_->updateThread(false);
}

void MicrophoneInstance::attachStream(MicrophoneStreamTarget* stream) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (std::find(streams_.begin(), streams_.end(), stream) == streams_.end()) streams_.push_back(stream);
  }
  if (engine_) engine_->updateThread(false);
}

void MicrophoneInstance::detachStream(MicrophoneStreamTarget* stream) {
  if (engine_) engine_->updateThread(true);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::erase(streams_, stream);
}

void MicrophoneInstance::attachLoopback(ScriptThread* timeline) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (std::find(loopbacks_.begin(), loopbacks_.end(), timeline) == loopbacks_.end())
      loopbacks_.push_back(timeline);
  }
  if (engine_) engine_->updateThread(false);
}

void MicrophoneInstance::detachLoopback(ScriptThread* timeline) {
  if (engine_) engine_->updateThread(true);
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (std::find(loopbacks_.begin(), loopbacks_.end(), timeline) == loopbacks_.end()) return;
    std::erase(loopbacks_, timeline);
  }
  // No delivery reaches the timeline any more: its stream audio player goes.
  timeline->stopStreamAudio();
}

void MicrophoneInstance::detachAll() {
  std::vector<ScriptThread*> timelines;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    streams_.clear();
    timelines = loopbacks_;
  }
  for (ScriptThread* t : timelines) detachLoopback(t);
}

bool MicrophoneInstance::hasLoopback(const ScriptThread* timeline) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return std::find(loopbacks_.begin(), loopbacks_.end(), timeline) != loopbacks_.end();
}

int32_t MicrophoneInstance::demand() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (muted()) return 0;
  const auto count = [](size_t n) { return int32_t(std::min<size_t>(n, 2)); };
  return count(streams_.size()) + count(loopbacks_.size());
}

void MicrophoneInstance::deliverPacket(std::unique_ptr<RtmpMessage> message, int32_t frameTime) {
  if (!message || unavailable_) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  message->setTimestamp(uint32_t(frameTime));
  message->setType(8);
  const bool empty = message->length() == 0;
  if (hasScriptObject()) {
    message->setStreamId(StreamAudioPlayer::kLoopbackStreamId);
    const int32_t trailer[5] = {transform_.volume, transform_.leftToLeft, transform_.rightToLeft,
                                transform_.leftToRight, transform_.rightToRight};
    if (!message->append(trailer, sizeof trailer)) return;
  }
  std::vector<MicrophoneStreamTarget*> publishing;
  for (MicrophoneStreamTarget* s : streams_)
    if (s->publishing()) publishing.push_back(s);
  for (size_t i = 0; i < publishing.size(); ++i) {
    MicrophoneStreamTarget* s = publishing[i];
    const bool more = !loopbacks_.empty() || i + 1 < publishing.size();
    std::unique_ptr<RtmpMessage> sent = more ? message->clone() : std::move(message);
    if (!sent) continue;
    sent->setStreamId(s->streamId());
    s->sendAudio(std::move(sent));
    s->setLastAudioTime(empty ? -1 : frameTime);
  }
  for (ScriptThread* t : loopbacks_) {
    if (!message) break;
    t->playStreamAudio(message->payload(), message->length(), message->timestamp(), message->streamId(),
                       this);
  }
}

void MicrophoneInstance::sendEmptyPacket() {
  std::unique_ptr<RtmpMessage> empty = RtmpMessage::create(0);
  if (empty) deliverPacket(std::move(empty), engine_ ? engine_->frameTime() : 0);
}

void MicrophoneInstance::markUnavailable() {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    streams_.clear();
  }
  unavailable_ = true;
}

void MicrophoneInstance::setSoundTransform(const SoundXform& transform) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  transform_ = transform;
}

SoundXform MicrophoneInstance::soundTransform() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return transform_;
}

}  // namespace coreplayer
