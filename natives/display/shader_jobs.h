// Shader jobs and the engine that runs them: a job whose checks passed and that has a program is queued on
// its player's `ScriptShaderJobManager`, whose worker threads (at most 16, one per processor) each fill
// their share of the job's rows into its output buffer; the player's idle work completes the jobs in queue
// order (the target receives the rows, then "complete" is dispatched), a synchronous start waits for the
// workers and completes without events, and the player's close stops the workers. The program factory
// makes no programs on this system, so the engine is reached only by a program handed to `startShaderJob`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/host/threads/condition.h"
#include "platform/host/threads/safe_thread.h"
#include "player/core/player/player_parts.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

class CorePlayer;
class ShaderJobObject;
class ShaderObject;

// What the workers need of a program: its output channel count and its pixels. Called on worker threads,
// concurrently for different rows; it must touch nothing but its own state and `out`.
class ShaderJobProgram {
 public:
  virtual ~ShaderJobProgram() = default;
  virtual int32_t outputChannels() const = 0;
  // count (1 to 4) pixels of row y from column x into out: premultiplied 32-bit words for a bitmap target
  // (pixels true), else outputChannels() floats a pixel.
  virtual void runPixels(int32_t x, int32_t y, int32_t count, bool pixels, void* out) = 0;
};

// The program factory: the shader's data, mode 1 (shader filters and jobs) or 0 (a blend shader), the
// precision hint. Byte code is not compiled on this system: always null.
std::shared_ptr<ShaderJobProgram> makeShaderProgram(korvex::ScriptObject* data, int32_t mode,
                                                    uint8_t precision);

// ShaderJob.start with the program the factory gave (null: ArgumentError 2004 after the argument checks,
// the job left unstarted). Errors: 2172 a second start, 2007 no shader or target, 2171 a shader without
// data, 2004 a target of another kind, a bitmap without pixels or a size below 1, 1000 a size above 8191
// or no memory for the rows.
void startShaderJob(ShaderJobObject* job, std::shared_ptr<ShaderJobProgram> program, bool waitForCompletion);

class ScriptShaderJobManager final : public ShaderJobManager, public QZgc::GCRoot {
 public:
  static constexpr int kMaxWorkers = 16;

  explicit ScriptShaderJobManager(CorePlayer* player);
  ~ScriptShaderJobManager() override;
  // The player's manager, made on first use.
  static ScriptShaderJobManager& of(CorePlayer* player);

  int workerCount() const { return workerCount_; }
  // Appends the job (its buffer ready) and wakes the idle workers.
  void enqueue(ShaderJobObject* job);
  // Waits for the workers and completes every queued job without events.
  void waitForAll();

  // ---- ShaderJobManager
  // Completes the head jobs whose rows are all done, with their events; wakes the workers for the rest.
  void poll() override;
  // Stops the workers, then drops the queued jobs.
  void shutdown() override;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  struct Worker {
    ScriptShaderJobManager* manager = nullptr;
    int index = 0;
    std::atomic<bool> stop{false};
    bool started = false;  // under the lock
    host::TSafeThread thread;
    host::PlatformCondition work;
    host::PlatformCondition idle;
  };

  static void workerEntry(void* argument);
  void runWorker(Worker& worker);
  // The next queued job whose done mask lacks the worker's bit, or null.
  ShaderJobObject* nextJobFor(int index);
  void startWorkers();
  // Unlinks the head job and hands its rows to its target.
  void completeHead(bool withEvent);

  CorePlayer* player_;
  std::mutex lock_;
  ShaderJobObject* head_ = nullptr;  // the jobs in start order, linked through `next`; traced by this root
  Worker workers_[kMaxWorkers];
  int workerCount_ = 1;
  uint32_t allDone_ = 1;
};

}  // namespace coreplayer
