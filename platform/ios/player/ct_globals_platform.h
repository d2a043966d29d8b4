// The platform part of the platform globals, over the host's `CTGlobals`: its two thread-specific slots,
// its default limits, its two critical sections, and the set-up that makes it the process's: the time base,
// the configuration files (read when the host globals know their directory; without one the globals still
// initialise) and the sections. The process's player host makes one and shuts it down last.
#pragma once

#include <cstdint>

#include "platform/host/globals/ct_globals.h"
#include "platform/host/threads/critical_section.h"

namespace ios {

class CTGlobalsPlatform {
 public:
  // constructPlatform: no flags, the default limits, the sections made but not initialised.
  explicit CTGlobalsPlatform(host::CTGlobals& globals);
  ~CTGlobalsPlatform();
  CTGlobalsPlatform(const CTGlobalsPlatform&) = delete;
  CTGlobalsPlatform& operator=(const CTGlobalsPlatform&) = delete;

  // Makes these the process's platform globals, starts the time base, acquires the host globals (their
  // first acquisition reads the configuration files) and initialises both sections. False when a section
  // cannot be initialised.
  bool initPlatform();
  // Forgets the process's platform globals, destroys both sections and releases the host globals.
  void shutdownPlatform();
  static CTGlobalsPlatform* current();

  bool initialised() const { return initialised_; }
  host::PlatformCriticalSection& firstSection() { return first_; }
  host::PlatformCriticalSection& secondSection() { return second_; }
  uint32_t flags() const { return flags_; }
  // The default limits: a pair of 16-bit values and a count of 32.
  uint16_t limitLow() const { return limitLow_; }
  uint16_t limitHigh() const { return limitHigh_; }
  int32_t limitCount() const { return limitCount_; }

  // The two thread-specific slots: each thread sees its own values.
  static void*& threadSlot(int index);

 private:
  host::CTGlobals& globals_;
  uint32_t flags_ = 0;
  uint16_t limitLow_ = 0xFFFF;
  uint16_t limitHigh_ = 0xFFFF;
  int32_t limitCount_ = 32;
  host::PlatformCriticalSection first_;
  host::PlatformCriticalSection second_;
  bool initialised_ = false;
};

}  // namespace ios
