// SObjectAuxiliaryData: the fields of a display node that most nodes never set. The player keeps one shared
// read-only record with the defaults; a node points at it (tagged with bit 0) until its first real change,
// when it gets a record of its own (SObject::ownAux). The record is collected, finalized and exactly traced.
#pragma once

#include <cstdint>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/text_render_settings.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class SObject;

// The cache-as-bitmap matrix of a node and whether its script object is registered in the display list's
// cache list (plain memory owned by the record).
struct CacheAsBitmapBlock {
  MATRIX matrix;
  uint8_t registered = 0;
};

class SObjectAuxiliaryData : public QZgc::GCObject {
 public:
  // auxFlags bits.
  static constexpr uint32_t kFocusRectMask = 0x3;  // 0 off, 1 on, 2 or 3 not set
  static constexpr uint32_t kCompositeCandidate = 0x4;
  static constexpr uint32_t kAuxFlag3 = 0x8;
  static constexpr uint32_t kGlyphCacheWanted = 0x10;
  static constexpr uint32_t kNotDrawnThisFrame = 0x20;

  // A record with the defaults in `gc` (zeroed, finalized, exactly traced); null when the collector gives
  // nothing and `mayFail`.
  static SObjectAuxiliaryData* create(QZgc::GC* gc, bool mayFail = false);
  ~SObjectAuxiliaryData() noexcept(false) override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  QZgc::GCMember<SObject> maskPartner;
  NodeResource* videoFrame = nullptr;
  NodeResource* renderCache = nullptr;
  char* dropTargetPath = nullptr;
  QZgc::RCMember<QZgc::RCObject> dropTarget;
  QZgc::GCMember<NodeTextField> editText;
  QZgc::RCMember<QZgc::RCObject> placementMetadata;
  TextSelection* textSelection = nullptr;
  CachedSurface* cachedSurface = nullptr;
  CacheAsBitmapBlock* cacheAsBitmapMatrix = nullptr;
  NodeResource* perspectiveProjection = nullptr;
  QZgc::RCMember<QZgc::RCObject> matrix3DObject;
  int32_t tabIndex = -1;
  NodeDrawing* drawing = nullptr;
  ColorTransform colorTransform;
  SRECT scale9Grid;
  NodeResource* attachedStream = nullptr;
  NodeResource* videoSource = nullptr;
  uint16_t lastVideoFrame = 0;
  uint16_t clipDepth = 0;
  uint8_t blendMode = 1;
  uint16_t ratio = 0;
  uint32_t auxFlags = 2;
  NodeResource* blendShader = nullptr;
  TextRenderSettings textRenderSettings;
  bool hasTextRenderSettings = false;

 private:
  SObjectAuxiliaryData() = default;
};

}  // namespace coreplayer
