#include "text/engine/natives/engine_context.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/host/globals/ct_globals.h"
#include "text/engine/fontengine/face/memory_font_source.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace textengine {

using namespace fontengine;

// --- The gate ----------------------------------------------------------------------------------------------

bool TextEngineGate::acquire(bool tryOnly) {
  std::unique_lock<std::mutex> hold(lock_);
  while (busy_) {
    if (tryOnly) return false;
    idle_.wait(hold);
  }
  busy_ = true;
  return true;
}

void TextEngineGate::release(bool& token) {
  if (!token) return;
  std::lock_guard<std::mutex> hold(lock_);
  busy_ = false;
  idle_.notify_one();
  token = false;
}

bool TextEngineGate::busy() {
  std::lock_guard<std::mutex> hold(lock_);
  return busy_;
}

// --- The allocator over the fixed-size allocator
// ------------------------------------------------------------

namespace {

QZgc::FixedMalloc& fixedMalloc() {
  QZgc::FixedMalloc* fixed = QZgc::FixedMalloc::instance();
  if (!fixed) QZgc::abortInconsistentHeap("Failed to abort");
  return *fixed;
}

void* contextAlloc(EngineAllocator*, size_t size) {
  QZgc::FixedMalloc& fixed = fixedMalloc();
  if (size <= QZgc::FixedMalloc::kLargestItem) return fixed.alloc(size == 0 ? 1 : size);
  return fixed.largeAlloc(size, 0);
}

// A block outliving the page heap went with it.
void contextRelease(EngineAllocator*, void* block) {
  if (QZgc::FixedMalloc* fixed = QZgc::FixedMalloc::instance(); block && fixed) fixed->free(block);
}

void* contextResize(EngineAllocator* self, void* block, size_t size) {
  void* fresh = contextAlloc(self, size);
  if (!fresh || !block) return fresh;
  const void* start = nullptr;
  size_t old = 0;
  if (!fixedMalloc().findAllocation(block, &start, &old)) old = 0;
  std::memcpy(fresh, block, old < size ? old : size);
  contextRelease(self, block);
  return fresh;
}

int contextQuery(EngineAllocator*, int kind) {
  return kind >= 0 && kind <= 3 ? 1 : 0;
}

FontFace* lookupDeviceFont(EngineError* status, DeviceFontCache* cache, const DeviceFontName* name) {
  return DeviceFontCache::fontForName(status, cache, name);
}

// The fallback table's fonts: a name entry becomes the device face of that family (none when not installed).
struct FallbackFontMaker {
  FallbackFontOwner base;
  TextEngineContext* context;
};

void* makeFallbackFont(FallbackFontOwner* owner, EngineAllocator*, EngineError*, const void* entry, void*) {
  auto* maker = reinterpret_cast<FallbackFontMaker*>(owner);
  const auto* name = static_cast<const FallbackFontName*>(entry);
  const DeviceFontName request{name->name, name->length, 0, 0};
  EngineError local = 0;  // a missing fallback font does not fail the iteration
  return maker->context->deviceFontLookup(&local, maker->context->deviceFonts, &request);
}

// The zero-filled font record of the default face (the player's font record; opaque here).
constexpr size_t kFontRecordSize = 256;

void releaseFontRecord(void* record) {
  std::free(record);
}

}  // namespace

TextEngineContext* TextEngineContext::create(void* owner, TextEngineGate* gate, EngineError* status,
                                             bool overPageHeap) {
  static std::atomic<uint64_t> serials{0};
  auto* context = new TextEngineContext();
  context->serial_ = ++serials;
  context->owner = owner;
  context->gate_ = gate;
  QZgc::GCHeap* heap = overPageHeap ? QZgc::GCHeap::instance() : nullptr;
  if (heap) {
    context->allocator = {contextAlloc, contextResize, contextRelease, nullptr};
  } else {
    context->allocator = *systemEngineAllocator();
  }
  context->allocator.query = contextQuery;
  EngineAllocator* allocator = &context->allocator;

  context->deviceFonts = DeviceFontCache::create(allocator, status);
  context->deviceFontLookup = lookupDeviceFont;
  if (heap) {
    heap->addOOMListener(context);
    context->listening_ = true;
  }
  if (!failed(status)) {
    auto* maker = static_cast<FallbackFontMaker*>(allocator->alloc(allocator, sizeof(FallbackFontMaker)));
    if (maker) {
      maker->base.makeFont = makeFallbackFont;
      maker->context = context;
    }
    context->fallbackFonts = maker ? FallbackFontTable::create(allocator, status, &maker->base) : nullptr;
    if (!context->fallbackFonts) {
      if (maker) releaseBlock(allocator, maker);
      setEngineError(status, engineErrorCode(0x10D, 0x36, kKindOutOfMemory));
    } else {
      fillFallbackFonts(context->fallbackFonts, status);
    }
  }
  if (failed(status)) {
    destroy(context);
    return nullptr;
  }
  return context;
}

void TextEngineContext::destroy(TextEngineContext* context) {
  if (!context) return;
  if (context->listening_) {
    if (QZgc::GCHeap* heap = QZgc::GCHeap::instance()) heap->removeOOMListener(context);
  }
  EngineAllocator* allocator = &context->allocator;
  DeviceFontCache::destroy(context->deviceFonts);
  if (context->fallbackFonts) {
    FallbackFontOwner* maker = context->fallbackFonts->owner;
    FallbackFontTable::destroy(context->fallbackFonts, nullptr);
    releaseBlock(allocator, maker);
  }
  FontFace::close(context->defaultFontFace);  // releases the attached font record
  releaseFontSource(context->defaultFontSource);
  delete context;
}

FontFace* TextEngineContext::defaultFont(EngineError* status) {
  if (defaultFontFace) return defaultFontFace;
  EngineAllocator* engineAllocator = &allocator;
  if (!defaultFontSource) defaultFontSource = openBuiltinFontSource(engineAllocator, status);
  if (!defaultFontSource) return nullptr;
  FontFace* face = openFontFace(engineAllocator, status, defaultFontSource, 0);
  if (!face) return nullptr;
  void* record = std::calloc(1, kFontRecordSize);
  if (!record) {
    FontFace::close(face);
    setEngineError(status, engineErrorCode(0x2A, 0x36, kKindOutOfMemory));
    return nullptr;
  }
  FontFace::setUserData(face, record, releaseFontRecord);
  defaultFontRecord = record;
  defaultFontFace = face;
  return face;
}

void TextEngineContext::onMemoryStatus(QZgc::MemoryStatus, QZgc::MemoryStatus) {
  if (skipMemoryNotices || !gate_) return;
  TextEngineGateScope scope(*gate_, true);
  if (!scope.acquired()) return;
  DeviceFontCache::flushFaces(deviceFonts);
  ++flushes;
}

// --- The process's context ---------------------------------------------------------------------------------

namespace {

struct EngineGlobals {
  TextEngineGate gate;
  std::mutex creation;
  TextEngineContext* context = nullptr;
  ~EngineGlobals() { TextEngineContext::destroy(context); }
};

EngineGlobals& engineGlobals(host::CTGlobals& globals) {
  std::shared_ptr<void> slot =
      globals.textEngine([] { return std::shared_ptr<void>(std::make_shared<EngineGlobals>()); });
  return *static_cast<EngineGlobals*>(slot.get());  // kept by the globals until they go
}

}  // namespace

TextEngineGate& engineGate(host::CTGlobals& globals) {
  return engineGlobals(globals).gate;
}

TextEngineContext* engineContext(host::CTGlobals& globals, void* owner, korvex::Toplevel* toplevel) {
  EngineGlobals& state = engineGlobals(globals);
  EngineError status = 0;
  {
    std::lock_guard<std::mutex> hold(state.creation);
    if (!state.context) state.context = TextEngineContext::create(owner, &state.gate, &status);
  }
  if (!state.context)
    throwIfEngineError(status ? status : engineErrorCode(0x10D, 0x36, kKindOutOfMemory), toplevel);
  return state.context;
}

TextEngineGate& standaloneEngineGate() {
  static EngineGlobals* state = new EngineGlobals();  // lives for the process
  return state->gate;
}

TextEngineContext* standaloneEngineContext() {
  static std::mutex creation;
  static TextEngineContext* context = nullptr;
  std::lock_guard<std::mutex> hold(creation);
  if (!context) {
    EngineError status = 0;
    context = TextEngineContext::create(nullptr, &standaloneEngineGate(), &status, false);
  }
  return context;
}

TextEngineGate* gateOf(TextEngineContext* context) {
  return context ? context->gate() : nullptr;
}

void releaseEngineContext(host::CTGlobals& globals) {
  EngineGlobals& state = engineGlobals(globals);
  std::lock_guard<std::mutex> hold(state.creation);
  TextEngineContext::destroy(state.context);
  state.context = nullptr;
}

// --- Errors and geometry -----------------------------------------------------------------------------------

int32_t scriptErrorIdOfEngineError(EngineError code) {
  const uint32_t kind = engineErrorKind(code);
  if (kind == 0) return 0;
  return kind == kKindOutOfMemory ? 1000 : 2161;
}

void throwIfEngineError(EngineError code, korvex::Toplevel* toplevel) {
  const int32_t id = scriptErrorIdOfEngineError(code);
  if (id == 0 || !toplevel) return;
  toplevel->throwError(korvex::kErrorClass, id);
}

void addFontToList(std::vector<void*>& list, FontFace* font) {
  if (!font || FontFace::isDeviceFont(font)) return;
  void* object = FontFace::userData(font);
  if (object && std::find(list.begin(), list.end(), object) == list.end()) list.push_back(object);
}

void rotateOffset(int32_t* x, int32_t* y, int rotation, int32_t dx, int32_t dy) {
  switch (rotation & 3) {
    case 0:
      *x += dx;
      *y += dy;
      break;
    case 1:
      *x -= dy;
      *y += dx;
      break;
    case 2:
      *x -= dx;
      *y -= dy;
      break;
    default:
      *x += dy;
      *y -= dx;
      break;
  }
}

}  // namespace textengine
