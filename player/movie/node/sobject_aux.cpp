// The rare-field record: allocation with the defaults, the tracer, and the release of the plain resources it
// still holds when it dies (a node's teardown clears them first; a record finalized with its node by the
// sweep lets go of them here, without touching any other collected object).
#include "player/movie/node/sobject_aux.h"

#include <new>

#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

SObjectAuxiliaryData* SObjectAuxiliaryData::create(QZgc::GC* gc, bool mayFail) {
  uint32_t flags = QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
  if (mayFail) flags |= QZgc::kCanFail;
  void* memory = gc->alloc(sizeof(SObjectAuxiliaryData), flags);
  return memory ? new (memory) SObjectAuxiliaryData() : nullptr;
}

SObjectAuxiliaryData::~SObjectAuxiliaryData() noexcept(false) {
  if (videoSource) videoSource->release();
  if (videoFrame) videoFrame->release();
  if (renderCache) renderCache->release();
  if (blendShader) blendShader->release();
  if (drawing) drawing->release();
  if (perspectiveProjection) perspectiveProjection->release();
  if (cachedSurface) cachedSurface->release();
  if (textSelection) {
    textSelection->release();
    QZgc::systemFree(textSelection);
  }
  if (cacheAsBitmapMatrix) QZgc::systemFree(cacheAsBitmapMatrix);
  if (dropTargetPath) QZgc::systemFree(dropTargetPath);
  videoSource = videoFrame = renderCache = blendShader = perspectiveProjection = nullptr;
  drawing = nullptr;
  cachedSurface = nullptr;
  textSelection = nullptr;
  cacheAsBitmapMatrix = nullptr;
  dropTargetPath = nullptr;
}

bool SObjectAuxiliaryData::gcTrace(QZgc::GC* gc, size_t cursor) {
  maskPartner.trace(gc);
  dropTarget.trace(gc);
  editText.trace(gc);
  placementMetadata.trace(gc);
  matrix3DObject.trace(gc);
  return false;
}

}  // namespace coreplayer
