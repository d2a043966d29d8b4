// LocalConnectionSegment: the protocol over the shared segment in which local connections of one user's
// players meet: a header with the message slot's timestamp and length, one message slot, and a table of
// registered connection names with their version and kind suffixes. Other processes write this memory, so
// every scan is bounded by the segment and every length read from it is clamped; a string of the table
// that has no NUL before the segment's end counts as the table's end.
//
// The lock, the clock and the message time-out come from the platform (LocalConnectionPlatform); every
// operation takes the lock first and fails (false, null or 0) when it cannot.
#pragma once

#include <cstddef>
#include <cstdint>

namespace coreplayer {

class LocalConnectionPlatform {
 public:
  virtual ~LocalConnectionPlatform() = default;
  // The cross-process lock; false when it could not be taken in time. Re-entrant on the holding thread.
  virtual bool lock() = 0;
  virtual void unlock() = 0;
  virtual int32_t clock() = 0;
  // Clock units after which a pending message counts as stale.
  virtual int32_t timeout() = 0;
};

// Holds the platform's lock for a scope (re-entrant on the holding thread, so scopes nest).
class LocalConnectionLock {
 public:
  explicit LocalConnectionLock(LocalConnectionPlatform* platform)
      : platform_(platform), locked_(platform && platform->lock()) {}
  ~LocalConnectionLock() {
    if (locked_) platform_->unlock();
  }
  LocalConnectionLock(const LocalConnectionLock&) = delete;
  LocalConnectionLock& operator=(const LocalConnectionLock&) = delete;
  bool locked() const { return locked_; }

 private:
  LocalConnectionPlatform* platform_;
  bool locked_;
};

class LocalConnectionSegment {
 public:
  static constexpr uint32_t kSegmentSize = 64528;
  static constexpr uint32_t kMessageOffset = 16;
  static constexpr uint32_t kMessageCapacity = 40960;
  static constexpr uint32_t kTableOffset = 40976;
  static constexpr uint32_t kTableSize = 23552;
  static constexpr uint32_t kNameBufferSize = 1024;

  // sendMessage results.
  enum SendResult : int32_t { kSendFailed = 0, kSent = 1, kNotDelivered = 2 };

  explicit LocalConnectionSegment(LocalConnectionPlatform* platform) : platform_(platform) {}

  // `segment` must hold kSegmentSize bytes (or be null to detach). With `initialise`: the header words 1, 1,
  // an empty table and an empty slot.
  bool attach(uint8_t* segment, bool initialise);
  bool isReady();

  // Offset of the first registration of `name` that conflicts with a lookup of `lookupKind`, or of the end of
  // the table; -1 when not attached or the lock fails.
  int32_t findRegistration(const char* name, int32_t lookupKind);
  // 0 without a conflicting registration; else its version digit, or 1 when it carries no version string.
  int32_t registrationVersion(const char* name, int32_t lookupKind);
  bool addName(const char* name, int32_t lookupKind, int32_t recordKind, char versionChar);
  bool removeName(const char* name, int32_t lookupKind);
  // A new array (QZgc::systemFree it) of pointers into the table: the names that begin with `prefix` and end
  // with `suffix` (ASCII case ignored; null matches all); null when none.
  const char** listNames(int32_t* count, const char* prefix, const char* suffix);

  bool readTargetName(char* out, size_t outSize);
  int32_t sendMessage(const uint8_t* data, uint32_t length, int32_t senderVersion, int32_t expectedVersion,
                      int32_t kind);
  bool clearMessage();
  bool expireMessage();
  // The pending message (a pointer into the segment, valid while the caller holds the data unchanged).
  bool peekMessage(const uint8_t** data, uint32_t* length);

 private:
  using Guard = LocalConnectionLock;
  struct Registration {
    uint32_t start = 0;   // offset of the name string
    uint32_t end = 0;     // offset just past its last suffix string
    int32_t version = 0;  // version character minus '0', 1 without a version string
    bool conflicts = false;
  };

  uint32_t word(uint32_t offset) const;
  void setWord(uint32_t offset, uint32_t value);
  // Length of the NUL-terminated string at `offset`, or -1 when no NUL comes before the segment's end.
  int32_t stringLength(uint32_t offset) const;
  uint32_t tableEnd() const;
  bool scanRegistration(uint32_t offset, const char* name, int32_t lookupKind, Registration* out) const;
  bool findLocked(const char* name, int32_t lookupKind, Registration* out) const;
  bool removeLocked(const char* name, int32_t lookupKind);
  bool readTargetNameLocked(char* out, size_t outSize) const;
  void clearLocked();

  LocalConnectionPlatform* platform_;
  uint8_t* segment_ = nullptr;
};

}  // namespace coreplayer
