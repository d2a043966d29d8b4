// Shader jobs (shader_jobs.h): the start's checks and buffer, the queue, the workers and the completion.
#include "natives/display/shader_jobs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "natives/display/bitmap_objects.h"
#include "natives/display/shader_objects.h"
#include "player/core/player/core_player.h"
#include "render/soft/bitmap_core.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vector_object.h"

namespace coreplayer {

namespace {

constexpr int32_t kShaderBadParameter = 2004;
constexpr int32_t kShaderWithoutCode = 2171;
constexpr int32_t kShaderJobStarted = 2172;
constexpr int32_t kOutOfMemory = 1000;
constexpr int32_t kMaxJobSide = 8191;

korvex::ScriptObject* targetObject(korvex::Atom a) {
  return korvex::isObject(a) ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a)) : nullptr;
}

ShaderJobObject* jobOf(korvex::ScriptObject* object) {
  return static_cast<ShaderJobObject*>(object);
}

}  // namespace

ShaderJobObject::~ShaderJobObject() {
  releaseBuffer();
  output = nullptr;
  program.reset();
  next = nullptr;
  target = korvex::kNullObjectAtom;
  shader = nullptr;
}

void ShaderJobObject::releaseBuffer() {
  if (buffer) ::operator delete (buffer, std::align_val_t{16});
  buffer = nullptr;
}

std::shared_ptr<ShaderJobProgram> makeShaderProgram(korvex::ScriptObject*, int32_t, uint8_t) {
  return nullptr;
}

void startShaderJob(ShaderJobObject* job, std::shared_ptr<ShaderJobProgram> program, bool waitForCompletion) {
  korvex::Toplevel* toplevel = job->toplevel();
  if (job->started) toplevel->throwArgumentError(kShaderJobStarted);
  auto* shader = static_cast<ShaderObject*>(job->shader.get());
  if (!shader) toplevel->throwNullArgumentError("shader");
  if (!shader->data) toplevel->throwArgumentError(kShaderWithoutCode);
  korvex::ScriptObject* target = targetObject(job->target.get());
  if (!target) toplevel->throwNullArgumentError("target");
  auto* bitmap = dynamic_cast<BitmapDataObject*>(target);
  auto* bytes = dynamic_cast<korvex::ByteArrayObject*>(target);
  auto* vector = dynamic_cast<korvex::DoubleVectorObject*>(target);
  if (!bitmap && !bytes && !vector) toplevel->throwArgumentError(kShaderBadParameter);
  job->effectiveWidth = job->width;
  job->effectiveHeight = job->height;
  int32_t stride = 0;
  if (bitmap) {
    SBitmapCore* core = bitmap->bitmapCore();
    if (core) core->ensureOwnPixels();
    if (!core || !core->canvas() || !core->pixels() || core->rowStride() == 0)
      toplevel->throwArgumentError(kShaderBadParameter);
    job->effectiveWidth = core->getWidth();
    job->effectiveHeight = core->getHeight();
    stride = std::abs(core->rowStride()) * 4;
  } else if (job->width < 1 || job->height <= 0) {
    toplevel->throwArgumentError(kShaderBadParameter);
  }
  if (!program) toplevel->throwArgumentError(kShaderBadParameter);
  const int32_t channels = program->outputChannels();
  if (!bitmap) stride = int32_t((int64_t(channels) * job->effectiveWidth * 4 + 15) & ~int64_t{15});
  job->target = korvex::kNullObjectAtom;

  const int32_t w = job->effectiveWidth, h = job->effectiveHeight;
  if (w < 1 || w > kMaxJobSide || h < 1 || h > kMaxJobSide || stride < 1 || channels < 1 || channels > 4)
    toplevel->throwError(kOutOfMemory);
  job->releaseBuffer();
  job->buffer = static_cast<uint8_t*>(
      ::operator new (size_t(h) * size_t(stride) + 64, std::align_val_t{16}, std::nothrow));
  if (!job->buffer) toplevel->throwError(kOutOfMemory);
  job->output = target;
  job->outputKind = bitmap  ? ShaderJobObject::kBitmapOutput
                    : bytes ? ShaderJobObject::kBytesOutput
                            : ShaderJobObject::kVectorOutput;
  job->program = std::move(program);
  job->channels = channels;
  job->stride = stride;
  job->rowsDone = 0;
  job->doneMask = 0;

  CorePlayer* player = static_cast<PlayerAvmCore*>(job->core())->player();
  ScriptShaderJobManager& manager = ScriptShaderJobManager::of(player);
  manager.enqueue(job);
  job->started = true;
  if (waitForCompletion) manager.waitForAll();
}

// ---- the manager

ScriptShaderJobManager::ScriptShaderJobManager(CorePlayer* player)
    : QZgc::GCRoot(player->gc, true), player_(player) {
  workerCount_ = std::clamp(player->processorCount(), 1, kMaxWorkers);
  allDone_ = workerCount_ == 32 ? ~0u : (1u << workerCount_) - 1;
}

ScriptShaderJobManager::~ScriptShaderJobManager() {
  shutdown();
}

ScriptShaderJobManager& ScriptShaderJobManager::of(CorePlayer* player) {
  if (!player->shaderJobs) player->shaderJobs = std::make_unique<ScriptShaderJobManager>(player);
  return static_cast<ScriptShaderJobManager&>(*player->shaderJobs);
}

bool ScriptShaderJobManager::gcTrace(QZgc::GC* gc, size_t) {
  if (head_) gc->markItem(head_);
  return false;
}

void ScriptShaderJobManager::enqueue(ShaderJobObject* job) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    job->next = nullptr;
    if (!head_) {
      head_ = job;
    } else {
      ShaderJobObject* last = head_;
      while (last->next) last = jobOf(last->next.get());
      last->next = job;
    }
  }
  startWorkers();
}

void ScriptShaderJobManager::startWorkers() {
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 0; i < workerCount_; i++) {
    Worker& w = workers_[i];
    if (w.started) continue;
    w.index = i;
    w.manager = this;
    w.stop = false;
    if (!w.thread.isRunning()) w.thread.start(&workerEntry, &w, 0, "ShaderJobManager", &player_->threads);
    w.idle.reset();
    w.work.signal();
    w.started = true;
  }
}

void ScriptShaderJobManager::workerEntry(void* argument) {
  auto* worker = static_cast<Worker*>(argument);
  worker->manager->runWorker(*worker);
}

ShaderJobObject* ScriptShaderJobManager::nextJobFor(int index) {
  std::lock_guard<std::mutex> guard(lock_);
  for (ShaderJobObject* job = head_; job; job = jobOf(job->next.get()))
    if (!(job->doneMask & (1u << index))) return job;
  return nullptr;
}

void ScriptShaderJobManager::runWorker(Worker& worker) {
  const uint32_t bit = 1u << worker.index;
  while (!worker.thread.isStopRequested() && !worker.stop) {
    worker.thread.checkSuspend();
    worker.work.wait(host::PlatformCondition::kWaitForever);
    if (worker.stop || worker.thread.isStopRequested()) break;
    // A queued job stays queued, and so alive, until every worker's bit is in its mask.
    while (ShaderJobObject* job = worker.stop ? nullptr : nextJobFor(worker.index)) {
      const int32_t h = job->effectiveHeight, w = job->effectiveWidth;
      const int32_t first = int32_t(int64_t(h) * worker.index / workerCount_);
      const int32_t end = int32_t(int64_t(h) * (worker.index + 1) / workerCount_);
      const bool pixels = job->outputKind == ShaderJobObject::kBitmapOutput;
      const int32_t pixelBytes = pixels ? 4 : job->channels * 4;
      for (int32_t y = first; y < end && !job->cancelled.load() && !worker.stop; y++) {
        uint8_t* row = job->buffer + size_t(y) * size_t(job->stride);
        int32_t x = 0;
        for (; x + 4 <= w; x += 4) job->program->runPixels(x, y, 4, pixels, row + size_t(x) * pixelBytes);
        if (x < w) job->program->runPixels(x, y, w - x, pixels, row + size_t(x) * pixelBytes);
        job->rowsDone.fetch_add(1);
      }
      std::lock_guard<std::mutex> guard(lock_);
      job->doneMask |= bit;
    }
    // Clearing the flag and signalling together: a restart after this resets the signal.
    std::lock_guard<std::mutex> guard(lock_);
    worker.started = false;
    worker.idle.signal();
  }
}

void ScriptShaderJobManager::poll() {
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!head_ || head_->doneMask != allDone_) break;
    }
    completeHead(true);
  }
  bool pending;
  {
    std::lock_guard<std::mutex> guard(lock_);
    pending = head_ != nullptr;
  }
  if (pending) startWorkers();
}

void ScriptShaderJobManager::waitForAll() {
  for (;;) {
    for (int i = 0; i < workerCount_; i++) {
      bool running;
      {
        std::lock_guard<std::mutex> guard(lock_);
        running = workers_[i].started;
      }
      if (running) workers_[i].idle.wait(host::PlatformCondition::kWaitForever);
    }
    bool done;
    {
      std::lock_guard<std::mutex> guard(lock_);
      done = !head_ || head_->doneMask == allDone_;
    }
    if (!done) {
      startWorkers();
      continue;
    }
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!head_) return;
    }
    completeHead(false);
  }
}

void ScriptShaderJobManager::completeHead(bool withEvent) {
  ShaderJobObject* job;
  {
    std::lock_guard<std::mutex> guard(lock_);
    job = head_;
    if (!job) return;
    head_ = jobOf(job->next.get());
  }
  // The job is off the queue: the scanned stack holds it from here.
  job->next = nullptr;
  job->rowsDone = uint32_t(job->effectiveHeight);
  korvex::ScriptObject* target = job->output.get();
  const ShaderJobObject::Output kind = job->outputKind;
  const int32_t w = job->effectiveWidth, h = job->effectiveHeight, channels = job->channels;
  job->output = nullptr;
  job->outputKind = ShaderJobObject::kNoOutput;
  job->program.reset();
  if (job->cancelled.load() || !target) {
    job->releaseBuffer();
    return;
  }
  korvex::ScriptObject *bitmapTarget = nullptr, *bytesTarget = nullptr, *vectorTarget = nullptr;
  if (kind == ShaderJobObject::kBitmapOutput) {
    bitmapTarget = target;
    SBitmapCore* core = static_cast<BitmapDataObject*>(target)->bitmapCore();
    // A bitmap disposed or resized since the start takes nothing.
    if (core && core->pixels() && core->getWidth() == w && core->getHeight() == h) {
      const bool wasSuspended = core->notificationsSuspended();
      core->setNotificationsSuspended(true);
      const size_t rowBytes = std::min(size_t(job->stride), size_t(w) * 4);
      for (int32_t y = 0; y < h; y++)
        std::memcpy(core->row(y), job->buffer + size_t(y) * job->stride, rowBytes);
      core->setNotificationsSuspended(wasSuspended);
      core->changed({0, w, 0, h}, true);
    }
  } else if (kind == ShaderJobObject::kBytesOutput) {
    bytesTarget = target;
    korvex::ByteArray& bytes = static_cast<korvex::ByteArrayObject*>(target)->array();
    const uint32_t values = uint32_t(channels) * uint32_t(w);
    bytes.setLength(uint32_t(h) * values * 4);
    bytes.setPosition(0);
    for (int32_t y = 0; y < h; y++) {
      const auto* row = reinterpret_cast<const float*>(job->buffer + size_t(y) * job->stride);
      if (bytes.littleEndian()) {
        bytes.write(row, values * 4);
      } else {
        for (uint32_t i = 0; i < values; i++) bytes.writeFloat(row[i]);
      }
    }
  } else {
    vectorTarget = target;
    auto* vector = static_cast<korvex::DoubleVectorObject*>(target);
    const uint32_t values = uint32_t(channels) * uint32_t(w);
    vector->setLength(uint32_t(h) * values);
    for (int32_t y = 0; y < h; y++) {
      const auto* row = reinterpret_cast<const float*>(job->buffer + size_t(y) * job->stride);
      for (uint32_t i = 0; i < values; i++) vector->setElementAt(uint32_t(y) * values + i, row[i]);
    }
  }
  job->releaseBuffer();
  if (withEvent)
    job->dispatchShaderEvent(job->core()->internConstantString("complete"), false, false, bitmapTarget,
                             bytesTarget, vectorTarget);
}

void ScriptShaderJobManager::shutdown() {
  for (int i = 0; i < workerCount_; i++) {
    Worker& w = workers_[i];
    if (!w.thread.isRunning()) continue;
    {
      std::lock_guard<std::mutex> guard(lock_);
      w.stop = true;
    }
    w.work.signal();
    w.thread.stop(0x7FFFFFFF);
  }
  std::lock_guard<std::mutex> guard(lock_);
  for (ShaderJobObject* job = head_; job; job = jobOf(job->next.get())) job->releaseBuffer();
  head_ = nullptr;
}

}  // namespace coreplayer
