// The text engine natives' shared state: one engine context per process (its allocator over the fixed-size
// allocator, the device-font cache, the fallback-font table and the built-in default font), the gate that
// lets one thread at a time use the engine, the rule from engine errors to script errors, and the offset
// rotation of rotated runs.
//
// The context is created on first use and kept in the platform globals (`host::CTGlobals::textEngine`);
// the memory-pressure listener registered with the page heap flushes the device fonts' tables only when it
// gets the gate without waiting.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/platform/device_fonts.h"
#include "text/engine/fontengine/platform/fallback_fonts.h"
#include "vm/gc/page_heap.h"

namespace host {
class CTGlobals;
}

namespace korvex {
class Toplevel;
}

namespace textengine {

using fontengine::EngineError;

class TextEngineGate {
 public:
  // Acquired (true), or not when `tryOnly` and another thread holds the gate. Not reentrant.
  bool acquire(bool tryOnly);
  // Releases when the token says acquired, and clears it.
  void release(bool& token);
  bool busy();

 private:
  std::mutex lock_;
  std::condition_variable idle_;
  bool busy_ = false;
};

// Holds the gate for a scope: released on every exit, a script exception's unwind included.
class TextEngineGateScope {
 public:
  explicit TextEngineGateScope(TextEngineGate& gate, bool tryOnly = false)
      : gate_(gate), acquired_(gate.acquire(tryOnly)) {}
  ~TextEngineGateScope() { gate_.release(acquired_); }
  TextEngineGateScope(const TextEngineGateScope&) = delete;
  TextEngineGateScope& operator=(const TextEngineGateScope&) = delete;
  bool acquired() const { return acquired_; }

 private:
  TextEngineGate& gate_;
  bool acquired_;
};

class TextEngineContext : public QZgc::OOMListener {
 public:
  // The device-font lookup handed to the engine.
  fontengine::FontFace* (*deviceFontLookup)(EngineError* status, fontengine::DeviceFontCache* cache,
                                            const fontengine::DeviceFontName* name) = nullptr;
  fontengine::DeviceFontCache* deviceFonts = nullptr;
  // The engine allocator; its capability query answers 1 to options 0 to 3.
  fontengine::EngineAllocator allocator{};
  fontengine::FallbackFontTable* fallbackFonts = nullptr;
  fontengine::FontSource* defaultFontSource = nullptr;
  fontengine::FontFace* defaultFontFace = nullptr;
  void* defaultFontRecord = nullptr;  // the zero-filled font record attached to the default face
  void* owner = nullptr;

  // Creation fails with the first engine error (the context is then destroyed and none is returned). A
  // context over the page heap allocates from its fixed-size allocator and listens to its memory pressure;
  // otherwise it uses the C heap and listens to nothing.
  static TextEngineContext* create(void* owner, TextEngineGate* gate, EngineError* status,
                                   bool overPageHeap = true);
  static void destroy(TextEngineContext* context);

  // The default font: the built-in source's face 0, opened on first use; none with the status set.
  fontengine::FontFace* defaultFont(EngineError* status);

  void onMemoryStatus(QZgc::MemoryStatus oldStatus, QZgc::MemoryStatus newStatus) override;
  // Test hook: the listener does nothing while set.
  bool skipMemoryNotices = false;
  uint32_t flushes = 0;  // how often the listener flushed the device fonts
  TextEngineGate* gate() const { return gate_; }
  // Unique per context of the process: faces of the context are valid only while it lives.
  uint64_t serial() const { return serial_; }

 private:
  TextEngineGate* gate_ = nullptr;
  bool listening_ = false;
  uint64_t serial_ = 0;
};

// The process's gate and context (made on first use; creation errors become script errors when a toplevel
// is given). `releaseEngineContext` destroys the context at shutdown.
TextEngineGate& engineGate(host::CTGlobals& globals);
TextEngineContext* engineContext(host::CTGlobals& globals, void* owner, korvex::Toplevel* toplevel);
void releaseEngineContext(host::CTGlobals& globals);
// The context of hosts without platform globals (tools and tests): one more process-wide context and gate.
TextEngineContext* standaloneEngineContext();
TextEngineGate& standaloneEngineGate();
// The gate that guards a context.
TextEngineGate* gateOf(TextEngineContext* context);

// The script error id of an engine error: 0 for none, 1000 for kind 1 (memory), 2161 for any other kind.
int32_t scriptErrorIdOfEngineError(EngineError code);
// Raises that error through the toplevel's builtin Error class; returns when the code is 0.
void throwIfEngineError(EngineError code, korvex::Toplevel* toplevel);

// The font objects a line uses: an embedded face's font object (its user data) is appended unless already
// listed; device faces are not listed.
void addFontToList(std::vector<void*>& list, fontengine::FontFace* font);

// (x, y) moved by (dx, dy) turned by the rotation (0 to 3 quarter turns); 1/2048 units, upwards positive.
void rotateOffset(int32_t* x, int32_t* y, int rotation, int32_t dx, int32_t dy);

}  // namespace textengine
