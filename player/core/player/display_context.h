// The display context: the base of the platform presenters that put the player's stage on screen (the
// bitmap-context presenter, the GL device). It holds the presenter's compositing slots, its GPU lock and the
// letterbox computation that places the stage inside the window and yields the bars around it; the tables
// of pixel formats sit beside it. `OwnerList` / `OwnedNode` is the intrusive list with which the GPU device
// and the bitmap and filter code keep the resources they own so that the owner can notify, query and total
// them. What a presenter draws, and how, is the platform's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/core/util/scoped_lock.h"
#include "player/movie/canvas/canvas.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

class DisplayContext;
class GpuStageRenderer;
class IGPUCompositing;
class IVideoPlane;

// What the display context asks of the view that it presents and of the player behind it.
class DisplayView {
 public:
  virtual ~DisplayView() = default;
  // The view scales the stage into the window (its letterbox query).
  virtual bool scalesStage() const = 0;
  // The window size in pixels.
  virtual void windowSize(int32_t* width, int32_t* height) const = 0;
  // The player's stage rectangle; empty (xmin 0x7ffffff) until a root movie gives it.
  virtual SRECT playerStageRect() const = 0;
  // The stage shows a display list over its layers (a Stage3D layer then leaves the frame's clear to the
  // display context instead of clearing only the bands around itself).
  virtual bool showsDisplayList() const { return true; }
  // The content of the view's display list is ready to be drawn (its root movie is there).
  virtual bool stageReadyToDraw() const { return false; }
  // The window's render scale: render units per device pixel.
  virtual int32_t renderScale() const { return 1; }
  // Marks an area of the stage (render units) for redraw in the window.
  virtual void invalidateStageArea(const SRECT& area) {}
};

// Held around every use of the GL context that presenters share (presenting, set-up and teardown, driver
// queries, shared textures). Each acquisition records who took it (a display context, or none) and why;
// leaving only unlocks and keeps them, so that the next holder can tell whether someone else used GL since
// (a present resets GL state when the last holder was another context or had another reason).
class DisplayGPULock {
 public:
  explicit DisplayGPULock(DisplayContext* owner) : context(owner) { section.init(); }
  PlatformCriticalSection section;
  DisplayContext* context;
  int32_t value = 9;
  void* pending = nullptr;
  // The last acquisition's holder and reason (0 set-up and teardown, 4 presenting, 14 the driver
  // description, 16 the shared copy texture, 20 the View's stage-video step).
  DisplayContext* owner = nullptr;
  int32_t reason = 0;
  // The object that made the last claim, of whatever kind (a display context, a 3D device): a 3D device
  // compares it with itself to tell whether someone else touched the GL state since its own last draw.
  const void* claimant = nullptr;

  // Takes the lock for the scope as `holder` with `why`; what the previous acquisition recorded stays
  // readable for the scope.
  class Scope {
   public:
    Scope(DisplayGPULock* lock, int32_t why, DisplayContext* holder = nullptr)
        : hold_(lock->section), previousOwner_(lock->owner), previousReason_(lock->reason) {
      lock->owner = holder;
      lock->reason = why;
      lock->claimant = holder;
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    DisplayContext* previousOwner() const { return previousOwner_; }
    int32_t previousReason() const { return previousReason_; }

   private:
    CriticalSectionLock hold_;
    DisplayContext* previousOwner_;
    int32_t previousReason_;
  };
};

// A request to lock the presenter's surface.
struct SurfaceLockRequest {
  void set(void* pixelPointer, const SRECT* rectangle, int32_t lockMode);
  void* pixels = nullptr;
  SRECT rect;
  bool hasRect = false;
  int32_t mode = 0;
};

struct CompositingSlot {
  IGPUCompositing* compositing = nullptr;
  SRECT rect;
  int32_t value = 0;
  bool flag = false;
};

class DisplayContext {
 public:
  explicit DisplayContext(DisplayView* view);
  virtual ~DisplayContext();
  DisplayContext(const DisplayContext&) = delete;
  DisplayContext& operator=(const DisplayContext&) = delete;

  // The platform's target object: whether it fits a size, and its size in pixels.
  virtual bool targetFits(int32_t width, int32_t height) = 0;
  virtual int32_t targetWidth() const = 0;
  virtual int32_t targetHeight() const = 0;

  void setFlags(bool first, bool second) {
    flag1 = first;
    flag2 = second;
  }
  // True when the first flag is set, else the target's answer.
  bool canFit(int32_t width, int32_t height);
  // Places the stage in the window: the stage and content rectangles, the bars (room for two; null when
  // not wanted) and the window size (null when not wanted). Answers the number of bars.
  int computeLetterbox(SRECT* stage, SRECT* content, SRECT* bars, SRECT* window);

  // ---- what the view asks of a presenter (the defaults: a presenter with nothing to show)
  // The canvas the stage is drawn into (owned by the presenter; a new one after each configuration
  // change), or null.
  virtual Canvas* stageSurface() { return nullptr; }
  // 0 for the software stage surface; the GL presenters have kinds of their own.
  virtual int32_t kind() const { return 0; }
  // The renderer that draws the display list into the stage surface on the GPU; null for the contexts
  // whose stage surface the software rasteriser paints.
  virtual GpuStageRenderer* gpuRenderer() { return nullptr; }
  // Makes the presenter ready after construction; false when it cannot be used (its maker destroys it).
  virtual bool initialize() { return true; }
  // The window's configuration changed to width x height pixels; false when the presenter cannot follow.
  virtual bool configurationChanged(int32_t width, int32_t height) { return false; }
  // Puts the frame drawn into the stage surface on screen.
  virtual void present() {}
  // A frame of the presenter: opened (false: nothing may be shown now) and closed around each step that
  // shows something.
  virtual bool openFrame() { return true; }
  virtual void closeFrame() {}
  // The stage surface's device rectangle (x, y, width, height) goes out with the next present; false when
  // that took no work.
  virtual bool paint(int32_t x, int32_t y, int32_t width, int32_t height) { return true; }
  // Whether what earlier frames showed stays outside the rectangles painted (else every frame is painted
  // whole).
  virtual bool keepsPartialFrames() const { return true; }
  // The presenter shows the stage full screen.
  virtual bool isFullScreen() const { return false; }
  // Stage video: how many hardware planes the presenter has; it takes a plane as its plane `index` (false
  // when it does not) and lets go of an index.
  virtual int32_t planeCount() const { return 0; }
  virtual bool attachPlane(int32_t index, IVideoPlane* plane) { return false; }
  virtual void detachPlane(int32_t index) {}
  // The device rectangles where the stage's background leaves the planes below the stage to show; answers
  // how many were written (at most `max`).
  virtual int32_t stageVideoRects(SRECT* out, int32_t max) const { return 0; }
  // The presenter's driver description (false when it has none), and whether it lets scripts switch vsync.
  virtual bool driverInfo(std::string* out) const { return false; }
  virtual bool vsyncControlAvailable() const { return false; }
  // A canvas of the presenter for the renderer, or null when it makes none for these creation flags.
  virtual std::unique_ptr<Canvas> createCanvas(int32_t width, int32_t height, uint32_t format,
                                               int32_t flags) {
    return nullptr;
  }
  // A software canvas holding what the stage surface shows now, or null.
  virtual std::unique_ptr<Canvas> snapshot() { return nullptr; }

  DisplayGPULock* lock() const { return lock_.get(); }
  DisplayView* view() const { return view_; }

  CompositingSlot compositing;
  CompositingSlot compositing2;
  bool flag1 = false;
  bool flag2 = false;
  double lastValue = -1.0;

 private:
  DisplayView* view_;
  std::unique_ptr<DisplayGPULock> lock_;
  // The target size as last read, each with its check word.
  Guarded<int32_t> targetWidth_;
  Guarded<int32_t> targetHeight_;
};

// Pixel formats of the presenters: the code for an index 0..8 (false above), a base format 0..3 with its
// variant bit (16), and bits per pixel of the format indices 0..2.
bool pixelFormatForIndex(int32_t index, int32_t* code);
int32_t pixelFormatCode(int32_t baseFormat, bool variant);
int32_t bitsPerPixel(int32_t formatIndex);

class OwnerList;

// A resource kept in its owner's list. Every node in a list names that list.
class OwnedNode {
 public:
  explicit OwnedNode(OwnerList* list = nullptr);
  virtual ~OwnedNode();
  OwnedNode(const OwnedNode&) = delete;
  OwnedNode& operator=(const OwnedNode&) = delete;

  virtual intptr_t notify(intptr_t value) { return value; }
  virtual bool isReady() { return true; }
  virtual intptr_t amount(intptr_t argument) { return 0; }

  OwnedNode* next() const { return next_; }
  OwnedNode* prev() const { return prev_; }
  OwnerList* list() const { return list_; }

 private:
  friend class OwnerList;
  OwnedNode* next_ = nullptr;
  OwnedNode* prev_ = nullptr;
  OwnerList* list_ = nullptr;
};

class OwnerList {
 public:
  OwnerList() = default;
  virtual ~OwnerList();
  OwnerList(const OwnerList&) = delete;
  OwnerList& operator=(const OwnerList&) = delete;

  // Inserts at the head; nothing when the node is already here. The node must be in no other list.
  void add(OwnedNode* node);
  // Unlinks a node of this list; a node of another list is left alone.
  void remove(OwnedNode* node);
  // Each node from first to last, each result passed on to the next node.
  intptr_t notifyAll(intptr_t value);
  bool allReady();
  intptr_t totalAmount(intptr_t argument);

  OwnedNode* first() const { return first_; }
  OwnedNode* last() const { return last_; }

 private:
  OwnedNode* first_ = nullptr;
  OwnedNode* last_ = nullptr;
};

}  // namespace coreplayer
