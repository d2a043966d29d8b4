// The View's stage video planes: how many the platform can show, the list of planes made to that number,
// and their layout behind the stage before each present.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "diag/telemetry.h"
#include "natives/events/view/view.h"
#include "natives/events/view/view_scopes.h"
#include "player/core/player/core_player.h"
#include "render/soft/window.h"

namespace coreplayer {

namespace {

// A viewport coordinate at the empty-rectangle mark cannot be told from "no rectangle".
constexpr double kUnplaceable = 134217727.0;

// The record's viewport in whole stage pixels (truncated): empty when hidden, not positive or unplaceable.
SRECT requestedRect(const StageVideoPlane& p) {
  const double* v = p.viewport;
  if (!p.visible || !(v[2] - v[0] > 0) || !(v[3] - v[1] > 0)) return SRECT{};
  for (int i = 0; i < 4; i++)
    if (!(std::fabs(v[i]) < kUnplaceable)) return SRECT{};
  return SRECT{int32_t(v[0]), int32_t(v[2]), int32_t(v[1]), int32_t(v[3])};
}

}  // namespace

PlaneViewGeometry View::geometryForPlanes() const {
  PlaneViewGeometry g;
  g.visible = g.bounds = bounds();
  g.scaled = displayList_ && displayList_->scaleMode() != kScaleNoScale;
  g.fullScreen = isFullScreen();
  return g;
}

int32_t View::stageVideoLimit() const {
  if (!client_->supportsStageVideo()) return 0;
  const bool emulation = client_->emulatesStageVideo();
  if (displayContext_ && !emulation) return std::max(displayContext_->planeCount(), 0);
  return emulation || rootVersion(player_) >= 26 ? 1 : 0;
}

bool View::updateStageVideos() {
  if (!displayContext_) {
    FlagScope creating(creatingDisplayForStageVideo_);
    createDisplay(false);
  }
  const int32_t limit = stageVideoLimit();
  if (limit != int32_t(stageVideos_.size())) {
    std::vector<StageVideoPlaneOwner*> owners;
    for (const auto& p : stageVideos_) {
      if (p->owner) owners.push_back(std::exchange(p->owner, nullptr));
      if (!p->plane) continue;
      p->plane->setPlacement(nullptr, -1);
      p->plane->releaseVideo();
    }
    stageVideos_.clear();
    stageVideoLayoutPending_ = true;
    for (int32_t i = 0; i < limit; i++) stageVideos_.push_back(std::make_unique<StageVideoPlane>());
    // Their handlers may ask this View again: the records are already the new ones.
    for (StageVideoPlaneOwner* owner : owners) owner->planeRecordCleared();
  }
  return !stageVideos_.empty();
}

StageVideoPlane* View::stageVideoRecord(const StageVideoPlaneOwner* owner) const {
  for (const auto& p : stageVideos_)
    if (owner && p->owner == owner) return p.get();
  return nullptr;
}

void View::releaseStageVideoPlane(const StageVideoPlaneOwner* owner) {
  StageVideoPlane* p = stageVideoRecord(owner);
  if (!p || !p->plane) return;
  if (p->index >= 0 && displayContext_) displayContext_->detachPlane(p->index);
  if (softwareVideoPlane_ == p->plane) softwareVideoPlane_ = nullptr;
  p->plane->setPlacement(nullptr, -1);
  p->plane = nullptr;
  p->index = -1;
  p->deviceViewport = p->sourceRect = SRECT{};
  stageVideoLayoutPending_ = true;
}

void View::layoutStageVideos() {
  if (!stageVideoLayoutPending_) return;
  TelemetrySpanScope span(".rend.stagevideo", telemetry());
  displayList_->window()->invalidateWholeStage();
  if (!displayContext_) createDisplay(false);
  auto detach = [&](int32_t index) {
    if (displayContext_) displayContext_->detachPlane(index);
    if (index == 0) softwareVideoPlane_ = nullptr;
  };
  if (updateStageVideos()) {
    std::vector<StageVideoPlane*> order;
    for (const auto& p : stageVideos_) {
      p->deviceViewport = p->sourceRect = SRECT{};
      if (p->plane) order.push_back(p.get());
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const StageVideoPlane* x, const StageVideoPlane* y) { return x->depth < y->depth; });
    const bool emulation = client_->emulatesStageVideo();
    int32_t offered = 0;
    for (StageVideoPlane* p : order) {
      const int32_t index = offered++;
      IVideoPlane* plane = p->plane;
      plane->setPlacement(this, index);
      plane->setRequestedRect(requestedRect(*p));
      plane->setZoomPan(p->zoomX, p->zoomY, p->panX, p->panY);
      plane->updatePlacement(false, true);
      if (plane->placed()) {
        p->deviceViewport = plane->destination();
        p->sourceRect = plane->source();
      }
      plane->place(p->deviceViewport, p->panX, p->panY, p->zoomX, p->zoomY);
      p->index = index;
      plane->setIndex(index);
      const bool taken = !emulation && displayContext_ && displayContext_->attachPlane(index, plane);
      if (!taken && index == 0) softwareVideoPlane_ = plane;
      plane->refresh();
    }
    const int32_t count = int32_t(stageVideos_.size());
    for (int32_t index = offered; index < std::max(count, attachedStageVideoCount_); index++) detach(index);
    attachedStageVideoCount_ = count;
  } else {
    for (int32_t index = 0; index < attachedStageVideoCount_; index++) detach(index);
    attachedStageVideoCount_ = 0;
  }
  stageVideoLayoutPending_ = false;
}

}  // namespace coreplayer
