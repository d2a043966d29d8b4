// IsoBoxParser::nextSample: the walk over a parsed movie's playable tracks in decode order, with the codec
// configuration messages where a track's sample description changes and an end of sequence for each finished
// video track of an AVC movie. The walk is bounded by the tables the parse admitted (fewer than 16777216
// messages in all), so even samples of unknown formats, walked over within a call, cannot make it hang.
#include <algorithm>
#include <cmath>
#include <limits>

#include "media/video/file/iso_box_parser.h"

namespace coreplayer {

namespace {

// rint(units / timescale * 1000), saturated to the 32-bit range.
int32_t sampleMilliseconds(int64_t units, uint32_t timescale) {
  if (timescale == 0) return 0;
  const double ms = std::rint(static_cast<double>(units) / timescale * 1000.0);
  if (!(ms > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (ms >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(ms);
}

int32_t sampleKindOf(uint32_t format) {
  switch (format) {
    case fourCC("amf0"):
      return SampleInfo::kAmf0;
    case fourCC("amf3"):
      return SampleInfo::kAmf3;
    case fourCC("VP60"):
    case fourCC("VP61"):
    case fourCC("VP62"):
    case fourCC("VP6F"):
      return SampleInfo::kVp6;
    case fourCC("VP6A"):
      return SampleInfo::kVp6Alpha;
    case fourCC("avc1"):
    case fourCC("H264"):
    case fourCC("h264"):
      return SampleInfo::kAvc;
    case fourCC(".mp3"):
      return SampleInfo::kMp3;
    case fourCC("mp4a"):
      return SampleInfo::kAac;
    case fourCC("text"):
    case fourCC("tx3g"):
      return SampleInfo::kText;
    case fourCC("jpeg"):
    case fourCC("png "):
    case fourCC("gif "):
      return SampleInfo::kImage;
    default:
      return SampleInfo::kUnknown;
  }
}

bool isPictureKind(int32_t kind) {
  return kind == SampleInfo::kVp6 || kind == SampleInfo::kVp6Alpha || kind == SampleInfo::kAvc ||
         kind == SampleInfo::kImage;
}

bool walkable(const TrackRecord& t) {
  return t.tableCount == TrackRecord::kRequiredTables && t.isPlayable &&
         (t.walkChunk < t.chunkOffsets.size() || t.walkSampleInChunk > 0);
}

void finishWalk(TrackRecord& t) {
  t.walkChunk = static_cast<uint32_t>(t.chunkOffsets.size());
  t.walkSampleInChunk = 0;
}

}  // namespace

uint32_t IsoBoxParser::sizeCap() const {
  return declaredLength_ > 0 ? static_cast<uint32_t>(std::min<int64_t>(declaredLength_, UINT32_MAX))
                             : 16777216u;
}

bool IsoBoxParser::nextSample(SampleInfo* out) {
  if (trackCount_ == 0) return false;
  const uint32_t cap = sizeCap();
  for (;;) {
    TrackRecord* chosen = nullptr;
    size_t index = 0;
    double best = 0;
    for (size_t i = 0; i < trackCount_; ++i) {
      TrackRecord& t = tracks_[i];
      if (!walkable(t)) continue;
      const double at = static_cast<double>(t.walkDecodeTime) / t.timescale;
      if (!chosen || at < best) {
        chosen = &t;
        index = i;
        best = at;
      }
    }
    if (!chosen) break;
    TrackRecord& t = *chosen;
    *out = SampleInfo();
    out->track = static_cast<uint8_t>(index);
    const auto& map = t.chunkMap;
    if (t.walkSampleInChunk == 0) {
      while (t.walkMapPosition + 1 < map.size() &&
             map[t.walkMapPosition + 1].firstChunk == map[t.walkMapPosition].firstChunk)
        ++t.walkMapPosition;
      t.walkOffset = t.chunkOffsets[t.walkChunk];
      if (t.walkMapPosition < map.size() &&
          map[t.walkMapPosition].firstChunk == static_cast<int64_t>(t.walkChunk)) {
        const SampleToChunkRecord& record = map[t.walkMapPosition];
        t.walkSamplesInChunk = record.samplesPerChunk;
        const int32_t l = static_cast<int32_t>(record.descriptionIndex);
        const SampleEntryRecord* entry = nullptr;
        for (const SampleEntryRecord& e : t.sampleEntries)
          if (e.dataReferenceIndex == record.descriptionIndex) {
            entry = &e;
            break;
          }
        if (entry) {
          const int32_t kind = sampleKindOf(entry->format);
          if ((kind == SampleInfo::kAac || kind == SampleInfo::kAvc) && l != t.currentDescriptionIndex) {
            out->kind =
                kind == SampleInfo::kAac ? SampleInfo::kAacConfiguration : SampleInfo::kAvcConfiguration;
            out->offset = entry->configOffset;
            out->size = std::min(entry->configLength, cap);
            out->time = sampleMilliseconds(t.walkDecodeTime, t.timescale);
            out->flags = kind == SampleInfo::kAac ? 2 : 1;
            t.currentDescriptionIndex = l;
            return true;
          }
          t.walkKind = kind;
          t.walkPicture = isPictureKind(kind);
        }
        t.currentDescriptionIndex = l;
        ++t.walkMapPosition;
      }
    }
    // Time to sample.
    uint32_t delta = 0;
    if (t.timeToSample.size() == 1) {
      delta = t.timeToSample[0].delta;
    } else {
      if (t.walkTimePosition < t.timeToSample.size() &&
          t.walkTimeUsed >= t.timeToSample[t.walkTimePosition].sampleCount) {
        ++t.walkTimePosition;
        t.walkTimeUsed = 0;
      }
      if (t.walkTimePosition >= t.timeToSample.size()) {
        finishWalk(t);
        break;
      }
      delta = t.timeToSample[t.walkTimePosition].delta;
      ++t.walkTimeUsed;
    }
    out->kind = t.walkKind;
    out->offset = t.walkOffset;
    out->time = sampleMilliseconds(t.walkDecodeTime, t.timescale);
    uint32_t size = 0;
    if (t.constantSampleSize) {
      size = t.sampleSizes[0];
    } else if (t.walkSampleNumber < t.sampleSizes.size()) {
      size = t.sampleSizes[t.walkSampleNumber];
    } else {
      finishWalk(t);
      break;
    }
    out->size = std::min(size, cap);
    t.walkOffset += size;
    if (!t.compositionOffsets.empty()) {
      if (t.walkCompositionPosition < t.compositionOffsets.size() &&
          t.walkCompositionUsed >= t.compositionOffsets[t.walkCompositionPosition].sampleCount) {
        ++t.walkCompositionPosition;
        t.walkCompositionUsed = 0;
      }
      if (t.walkCompositionPosition >= t.compositionOffsets.size()) {
        finishWalk(t);
        break;
      }
      const int64_t presented = t.walkDecodeTime + t.compositionOffsets[t.walkCompositionPosition].offset;
      const int64_t difference = static_cast<int64_t>(sampleMilliseconds(presented, t.timescale)) - out->time;
      out->compositionOffset = static_cast<int32_t>(std::clamp<int64_t>(
          difference, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
      ++t.walkCompositionUsed;
    }
    if (!t.syncSamples.empty()) {
      if (t.walkSampleNumber < t.syncSamples.back().sampleNumber &&
          t.walkSyncPosition < t.syncSamples.size() &&
          t.walkSampleNumber + 1 == t.syncSamples[t.walkSyncPosition].sampleNumber) {
        out->flags = t.walkPicture ? 1 : 2;
        ++t.walkSyncPosition;
      }
    } else if (t.walkPicture && t.walkSyncPosition == 0 && out->kind == SampleInfo::kAvc) {
      out->flags = 1;
      ++t.walkSyncPosition;
    }
    t.walkDecodeTime += delta;
    ++t.walkSampleInChunk;
    ++t.walkSampleNumber;
    if (t.walkSampleInChunk >= t.walkSamplesInChunk) {
      t.walkSampleInChunk = 0;
      ++t.walkChunk;
    }
    if (out->kind != SampleInfo::kUnknown) return true;
  }
  // End of sequence, once for each finished video track of an AVC movie.
  if (!hasAvc_) return false;
  for (size_t i = 0; i < trackCount_; ++i) {
    TrackRecord& t = tracks_[i];
    if (t.tableCount == TrackRecord::kRequiredTables && t.isPlayable && t.isVideo &&
        t.walkChunk == t.chunkOffsets.size() && t.walkSampleInChunk == 0) {
      *out = SampleInfo();
      out->kind = SampleInfo::kAvcEndOfSequence;
      out->time = sampleMilliseconds(t.walkDecodeTime, t.timescale);
      out->flags = 1;
      out->track = static_cast<uint8_t>(i);
      ++t.walkChunk;
      return true;
    }
  }
  return false;
}

}  // namespace coreplayer
