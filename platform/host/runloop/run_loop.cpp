// The run loop over poll and an eventfd that other threads write to wake it. Every list is guarded by one
// mutex that is never held while a callback runs, so callbacks may post, add and cancel freely.
#include "platform/host/runloop/run_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/host/clock.h"

namespace host {
namespace {

int64_t deadlineOf(int64_t start, const Period& period, int64_t count) {
  __int128 offset = static_cast<__int128>(count) * period.numNanos / period.den;
  return start + static_cast<int64_t>(offset);
}

unsigned toFdEvents(short revents) {
  unsigned events = 0;
  if (revents & (POLLIN | POLLPRI | POLLHUP)) events |= kFdReadable;
  if (revents & POLLOUT) events |= kFdWritable;
  if (revents & (POLLERR | POLLNVAL)) events |= kFdError;
  return events;
}

short toPollEvents(unsigned events) {
  short poll = 0;
  if (events & kFdReadable) poll |= POLLIN;
  if (events & kFdWritable) poll |= POLLOUT;
  return poll;
}

}  // namespace

struct RunLoop::Impl {
  struct Timer {
    int64_t start;
    Period period;
    int64_t count;  // fires so far
    int64_t deadline;
    std::shared_ptr<std::function<void()>> fire;
  };
  struct FdSource {
    SourceId id;
    int fd;
    unsigned events;
    std::shared_ptr<std::function<void(unsigned)>> ready;
  };
  struct Observer {
    SourceId id;
    bool repeats;
    std::shared_ptr<std::function<void()>> fire;
  };

  mutable std::mutex mutex;
  std::deque<std::function<void()>> posts;
  std::map<TimerId, Timer> timers;
  std::vector<FdSource> fds;
  std::vector<Observer> observers;
  uint64_t nextId = 1;
  bool stopPending = false;
  std::atomic<bool> drivesVirtualTime{true};
  std::atomic<int> depth{0};
  int wakeFd = -1;
  std::shared_ptr<std::function<void()>> wakeHook;

  void wake() {
    uint64_t one = 1;
    ssize_t n;
    do {
      n = ::write(wakeFd, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
    std::shared_ptr<std::function<void()>> hook;
    {
      std::lock_guard<std::mutex> guard(mutex);
      hook = wakeHook;
    }
    if (hook) (*hook)();
  }

  void drainWake() {
    uint64_t value;
    while (::read(wakeFd, &value, sizeof value) > 0) {
    }
  }

  bool consumeStop() {
    std::lock_guard<std::mutex> guard(mutex);
    bool pending = stopPending;
    stopPending = false;
    return pending;
  }

  void fireObservers() {
    std::vector<std::shared_ptr<std::function<void()>>> fire;
    {
      std::lock_guard<std::mutex> guard(mutex);
      for (const Observer& o : observers) fire.push_back(o.fire);
      std::erase_if(observers, [](const Observer& o) { return !o.repeats; });
    }
    for (auto& f : fire) (*f)();
  }

  void runPosts() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> guard(mutex);
      batch.swap(posts);
    }
    // Posts made by these tasks wait for the next turn.
    for (auto& task : batch) task();
  }

  void fireDueTimers(int64_t now) {
    std::vector<std::pair<int64_t, TimerId>> due;
    {
      std::lock_guard<std::mutex> guard(mutex);
      for (const auto& [id, timer] : timers) {
        if (timer.deadline <= now) due.emplace_back(timer.deadline, id);
      }
    }
    // Earliest first; timers with the same deadline in the order they were added. Each fires at most once a
    // turn.
    std::sort(due.begin(), due.end());
    for (const auto& [deadline, id] : due) {
      std::shared_ptr<std::function<void()>> fire;
      {
        std::lock_guard<std::mutex> guard(mutex);
        auto it = timers.find(id);
        if (it == timers.end()) continue;
        Timer& timer = it->second;
        fire = timer.fire;
        if (timer.period.repeats()) {
          ++timer.count;
          timer.deadline = deadlineOf(timer.start, timer.period, timer.count);
          if (timer.deadline <= now) {
            // Fell behind (a slow callback on the real clock): fires that were missed are skipped.
            __int128 behind =
                static_cast<__int128>(now - timer.start) * timer.period.den / timer.period.numNanos;
            timer.count = static_cast<int64_t>(behind) + 1;
            timer.deadline = deadlineOf(timer.start, timer.period, timer.count);
          }
        } else {
          timers.erase(it);
        }
      }
      (*fire)();
    }
  }

  int64_t nextDeadline() const {
    int64_t next = -1;
    for (const auto& [id, timer] : timers) {
      if (next < 0 || timer.deadline < next) next = timer.deadline;
    }
    return next;
  }

  // Waits up to `timeoutNanos` (negative: without limit) for a source or a wake-up and dispatches the ready
  // sources. True when anything happened.
  bool poll(int64_t timeoutNanos) {
    std::vector<FdSource> sources;
    {
      std::lock_guard<std::mutex> guard(mutex);
      sources = fds;
    }
    std::vector<pollfd> polls;
    polls.push_back({wakeFd, POLLIN, 0});
    for (const FdSource& s : sources) polls.push_back({s.fd, toPollEvents(s.events), 0});
    timespec timeout{};
    timespec* timeoutPtr = nullptr;
    if (timeoutNanos >= 0) {
      timeout.tv_sec = static_cast<time_t>(timeoutNanos / kNanosPerSecond);
      timeout.tv_nsec = static_cast<long>(timeoutNanos % kNanosPerSecond);
      timeoutPtr = &timeout;
    }
    int n = ::ppoll(polls.data(), polls.size(), timeoutPtr, nullptr);
    if (n <= 0) return n < 0 && errno == EINTR;
    bool happened = false;
    if (polls[0].revents) {
      drainWake();
      happened = true;
    }
    for (size_t i = 1; i < polls.size(); ++i) {
      if (!polls[i].revents) continue;
      const FdSource& s = sources[i - 1];
      {
        // A source removed by an earlier callback of this turn is not called.
        std::lock_guard<std::mutex> guard(mutex);
        if (std::none_of(fds.begin(), fds.end(), [&](const FdSource& f) { return f.id == s.id; })) continue;
      }
      (*s.ready)(toFdEvents(polls[i].revents));
      happened = true;
    }
    return happened;
  }
};

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {
  impl_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

RunLoop::~RunLoop() {
  if (impl_->wakeFd >= 0) ::close(impl_->wakeFd);
}

RunLoop& RunLoop::current() {
  thread_local std::unique_ptr<RunLoop> loop;
  if (!loop) loop = std::make_unique<RunLoop>();
  return *loop;
}

void RunLoop::run() {
  runUntil(false, 0, nullptr);
}

bool RunLoop::runFor(int64_t nanos) {
  return runUntil(true, monotonicNanos() + std::max<int64_t>(nanos, 0), nullptr);
}

void RunLoop::runWith(const std::function<bool(int64_t timeoutNanos)>& wait) {
  runUntil(false, 0, &wait);
}

void RunLoop::setWakeHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  impl_->wakeHook = hook ? std::make_shared<std::function<void()>>(std::move(hook)) : nullptr;
}

bool RunLoop::runUntil(bool hasEnd, int64_t end, const std::function<bool(int64_t)>* wait) {
  Impl& d = *impl_;
  struct Depth {
    std::atomic<int>& depth;
    explicit Depth(std::atomic<int>& value) : depth(value) { ++depth; }
    ~Depth() { --depth; }
  } depth(d.depth);

  d.fireObservers();
  for (;;) {
    if (d.consumeStop()) return false;
    d.runPosts();
    // Work held for the virtual clock (what the last step started, such as the sound sink's pull) is done
    // before what that time brings.
    if (!(VirtualClock::enabled() && d.drivesVirtualTime.load(std::memory_order_relaxed) &&
          VirtualClock::timeHeld()))
      d.fireDueTimers(monotonicNanos());
    if (d.consumeStop()) return false;
    if (hasEnd && monotonicNanos() >= end) return true;

    bool postsPending;
    bool hasFds;
    int64_t target;
    {
      std::lock_guard<std::mutex> guard(d.mutex);
      postsPending = !d.posts.empty() || d.stopPending;
      hasFds = !d.fds.empty();
      target = d.nextDeadline();
    }
    if (hasEnd && (target < 0 || end < target)) target = end;
    bool virtualTime = VirtualClock::enabled();
    const bool drivesTime = d.drivesVirtualTime.load(std::memory_order_relaxed);
    int64_t timeout;
    if (postsPending) {
      timeout = 0;
    } else if (target < 0) {
      timeout = -1;
    } else if (virtualTime && !drivesTime) {
      timeout = std::min<int64_t>(std::max<int64_t>(target - monotonicNanos(), 0), kFollowSliceNanos);
    } else if (virtualTime) {
      // Time waits for held work on other threads: its post ends the wait.
      timeout = VirtualClock::timeHeld() ? kFollowSliceNanos : 0;
    } else {
      timeout = std::max<int64_t>(target - monotonicNanos(), 0);
    }
    bool happened;
    if (wait) {
      // The outside wait cannot see our descriptors: look at them first, then wait no longer than the fd
      // polling interval while any exist. A post made after postsPending was read calls the wake hook, which
      // ends the wait.
      happened = d.poll(0);
      if (happened) timeout = 0;
      if (hasFds && (timeout < 0 || timeout > kExternalFdPollNanos)) timeout = kExternalFdPollNanos;
      happened = (*wait)(timeout) || happened;
    } else {
      happened = d.poll(timeout);
    }
    // Nothing else can happen before the next deadline: virtual time goes straight there.
    if (virtualTime && drivesTime && !happened && !postsPending && target >= 0 && !VirtualClock::timeHeld())
      VirtualClock::advanceTo(target);
  }
}

void RunLoop::setDrivesVirtualTime(bool drives) {
  impl_->drivesVirtualTime.store(drives, std::memory_order_relaxed);
}

void RunLoop::stop() {
  {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->stopPending = true;
  }
  impl_->wake();
}

bool RunLoop::isRunning() const {
  return impl_->depth.load() > 0;
}

void RunLoop::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->posts.push_back(std::move(task));
  }
  impl_->wake();
}

TimerId RunLoop::addTimer(int64_t delayNanos, Period period, std::function<void()> fire) {
  int64_t start = monotonicNanos() + std::max<int64_t>(delayNanos, 0);
  TimerId id;
  {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    id = impl_->nextId++;
    // The first fire is at start; the n-th repeat at start + n * period.
    impl_->timers[id] =
        Impl::Timer{start, period, 0, start, std::make_shared<std::function<void()>>(std::move(fire))};
  }
  impl_->wake();
  return id;
}

TimerId RunLoop::addPeriodicTimer(Period period, std::function<void()> fire) {
  if (!period.repeats()) period = Period::millis(1);
  int64_t start = monotonicNanos();
  TimerId id;
  {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    id = impl_->nextId++;
    impl_->timers[id] = Impl::Timer{start, period, 1, deadlineOf(start, period, 1),
                                    std::make_shared<std::function<void()>>(std::move(fire))};
  }
  impl_->wake();
  return id;
}

bool RunLoop::cancelTimer(TimerId id) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return impl_->timers.erase(id) != 0;
}

int64_t RunLoop::timerDeadline(TimerId id) const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  auto it = impl_->timers.find(id);
  return it == impl_->timers.end() ? -1 : it->second.deadline;
}

size_t RunLoop::timerCount() const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return impl_->timers.size();
}

SourceId RunLoop::addFdSource(int fd, unsigned events, std::function<void(unsigned)> ready) {
  SourceId id;
  {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    id = impl_->nextId++;
    impl_->fds.push_back({id, fd, events, std::make_shared<std::function<void(unsigned)>>(std::move(ready))});
  }
  impl_->wake();
  return id;
}

void RunLoop::removeFdSource(SourceId id) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  std::erase_if(impl_->fds, [id](const Impl::FdSource& s) { return s.id == id; });
}

SourceId RunLoop::addEntryObserver(std::function<void()> observer, bool repeats) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  SourceId id = impl_->nextId++;
  impl_->observers.push_back({id, repeats, std::make_shared<std::function<void()>>(std::move(observer))});
  return id;
}

void RunLoop::removeEntryObserver(SourceId id) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  std::erase_if(impl_->observers, [id](const Impl::Observer& o) { return o.id == id; });
}

}  // namespace host
