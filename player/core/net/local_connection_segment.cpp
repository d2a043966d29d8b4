// The name registry and the message slot of the local-connection segment. Offsets, not pointers, are carried
// between steps, and each string is measured with a search bounded by the segment's end, so a table or a
// length field written wrongly by another process can neither send a scan outside the segment nor make a
// copy run past the message slot.
#include "player/core/net/local_connection_segment.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "player/core/util/c_string.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

namespace {

constexpr uint32_t kReadyOffset = 0;
constexpr uint32_t kSecondWordOffset = 4;
constexpr uint32_t kTimestampOffset = 8;
constexpr uint32_t kLengthOffset = 12;

}  // namespace

uint32_t LocalConnectionSegment::word(uint32_t offset) const {
  uint32_t v;
  std::memcpy(&v, segment_ + offset, sizeof v);
  return v;
}

void LocalConnectionSegment::setWord(uint32_t offset, uint32_t value) {
  std::memcpy(segment_ + offset, &value, sizeof value);
}

int32_t LocalConnectionSegment::stringLength(uint32_t offset) const {
  if (offset >= kSegmentSize) return -1;
  const void* nul = std::memchr(segment_ + offset, 0, kSegmentSize - offset);
  return nul ? static_cast<int32_t>(static_cast<const uint8_t*>(nul) - (segment_ + offset)) : -1;
}

bool LocalConnectionSegment::attach(uint8_t* segment, bool initialise) {
  if (!segment) {
    segment_ = nullptr;  // detaching touches no shared state
    return true;
  }
  Guard guard(platform_);
  if (!guard.locked()) return false;
  segment_ = segment;
  if (initialise) {
    setWord(kReadyOffset, 1);
    setWord(kSecondWordOffset, 1);
    clearLocked();
    std::memset(segment_ + kTableOffset, 0, kTableSize);
  }
  return true;
}

bool LocalConnectionSegment::isReady() {
  Guard guard(platform_);
  return guard.locked() && segment_ && word(kReadyOffset) == 1;
}

// Reads the registration whose name starts at `offset`: the name, then up to two strings beginning with "::"
// (the version and the kind). Reports whether it names `name` and conflicts with a lookup of `lookupKind`.
bool LocalConnectionSegment::scanRegistration(uint32_t offset, const char* name, int32_t lookupKind,
                                              Registration* out) const {
  int32_t length = stringLength(offset);
  out->start = offset;
  uint32_t p = offset + static_cast<uint32_t>(length) + 1;
  int32_t suffix[2] = {-1, -1};
  for (int32_t& s : suffix) {
    int32_t n = stringLength(p);
    if (n < 2 || segment_[p] != ':' || segment_[p + 1] != ':') break;
    s = static_cast<int32_t>(p);
    p += static_cast<uint32_t>(n) + 1;
  }
  out->end = p;
  out->version = suffix[0] < 0 ? 1 : segment_[suffix[0] + 2] - '0';
  if (compareNoCase(reinterpret_cast<const char*>(segment_ + offset), name) != 0) return false;
  if (suffix[1] < 0) {
    out->conflicts = true;  // a registration without both suffixes blocks every lookup
  } else {
    int32_t kind = segment_[suffix[1] + 2] - '1';
    // Only "localWithFile" and the two network kinds may share a name.
    bool passes =
        (lookupKind == 1 && (kind == 0 || kind == 2)) || ((lookupKind == 0 || lookupKind == 2) && kind == 1);
    out->conflicts = !passes;
  }
  return out->conflicts;
}

bool LocalConnectionSegment::findLocked(const char* name, int32_t lookupKind, Registration* out) const {
  uint32_t p = kTableOffset;
  while (p < kSegmentSize) {
    int32_t length = stringLength(p);
    if (length <= 0) break;  // the table's end, or a string without its NUL: treated as the end
    if (segment_[p] == ':') {
      p += static_cast<uint32_t>(length) + 1;  // a suffix string without its name
      continue;
    }
    if (scanRegistration(p, name, lookupKind, out)) return true;
    p = out->end;
  }
  *out = Registration{};
  out->start = out->end = std::min(p, kSegmentSize);
  return false;
}

uint32_t LocalConnectionSegment::tableEnd() const {
  Registration none;
  findLocked("", -1, &none);  // no registration has an empty name, so this walks to the end
  return none.start;
}

int32_t LocalConnectionSegment::findRegistration(const char* name, int32_t lookupKind) {
  Guard guard(platform_);
  if (!guard.locked() || !segment_ || !name) return -1;
  Registration r;
  findLocked(name, lookupKind, &r);
  return static_cast<int32_t>(r.start);
}

int32_t LocalConnectionSegment::registrationVersion(const char* name, int32_t lookupKind) {
  Guard guard(platform_);
  if (!guard.locked() || !segment_ || !name) return 0;
  Registration r;
  return findLocked(name, lookupKind, &r) ? r.version : 0;
}

bool LocalConnectionSegment::addName(const char* name, int32_t lookupKind, int32_t recordKind,
                                     char versionChar) {
  Guard guard(platform_);
  if (!guard.locked() || !segment_ || !name || name[0] == 0 || name[0] == ':') return false;
  Registration r;
  if (findLocked(name, lookupKind, &r)) return false;
  uint32_t end = r.start;
  size_t length = std::strlen(name);
  // The name and its NUL, "::v" and "::k" with theirs, and the table's new final NUL.
  if (end >= kSegmentSize || length + 10 > kSegmentSize - end) return false;
  uint8_t* p = segment_ + end;
  std::memcpy(p, name, length + 1);
  p += length + 1;
  const uint8_t suffixes[9] = {
      ':', ':', static_cast<uint8_t>(versionChar), 0, ':', ':', static_cast<uint8_t>('1' + recordKind), 0, 0};
  std::memcpy(p, suffixes, sizeof suffixes);
  return true;
}

bool LocalConnectionSegment::removeLocked(const char* name, int32_t lookupKind) {
  Registration r;
  if (!findLocked(name, lookupKind, &r)) return false;
  uint32_t end = tableEnd();  // at or after r.end; its byte is (or stands for) the final NUL
  uint32_t moved = end - r.end;
  std::memmove(segment_ + r.start, segment_ + r.end, moved);
  uint32_t clearFrom = r.start + moved;
  std::memset(segment_ + clearFrom, 0, std::min(end + 1, kSegmentSize) - clearFrom);
  return true;
}

bool LocalConnectionSegment::removeName(const char* name, int32_t lookupKind) {
  Guard guard(platform_);
  if (!guard.locked() || !segment_ || !name) return false;
  return removeLocked(name, lookupKind);
}

const char** LocalConnectionSegment::listNames(int32_t* count, const char* prefix, const char* suffix) {
  *count = 0;
  Guard guard(platform_);
  if (!guard.locked() || !segment_) return nullptr;
  std::vector<const char*> names;
  size_t suffixLength = suffix ? std::strlen(suffix) : 0;
  for (uint32_t p = kTableOffset; p < kSegmentSize;) {
    int32_t length = stringLength(p);
    if (length <= 0) break;
    const char* s = reinterpret_cast<const char*>(segment_ + p);
    p += static_cast<uint32_t>(length) + 1;
    if (s[0] == ':' || s[1] == ':') continue;
    if (prefix && compareNoCaseN(s, prefix, std::strlen(prefix)) != 0) continue;
    if (suffix && (static_cast<size_t>(length) < suffixLength ||
                   compareNoCase(s + length - suffixLength, suffix) != 0)) {
      continue;
    }
    names.push_back(s);
  }
  if (names.empty()) return nullptr;
  auto** out = static_cast<const char**>(QZgc::systemAlloc(names.size() * sizeof(const char*)));
  std::copy(names.begin(), names.end(), out);
  *count = static_cast<int32_t>(names.size());
  return out;
}

bool LocalConnectionSegment::readTargetNameLocked(char* out, size_t outSize) const {
  // The length field is another process's word: never trust it past the slot.
  uint32_t length = std::min(word(kLengthOffset), kMessageCapacity);
  if (length < 2) return false;
  const uint8_t* m = segment_ + kMessageOffset;
  uint32_t header;
  uint64_t nameLength;
  if (m[0] == 2) {
    if (length < 3) return false;
    header = 3;
    nameLength = static_cast<uint32_t>(m[1]) << 8 | m[2];
  } else if (m[0] == 12) {
    if (length < 5) return false;
    header = 5;
    nameLength = static_cast<uint32_t>(m[1]) << 24 | static_cast<uint32_t>(m[2]) << 16 |
                 static_cast<uint32_t>(m[3]) << 8 | m[4];
    if (nameLength == 0xFFFFFFFFu) return false;
  } else {
    return false;
  }
  if (header + nameLength > length || nameLength + 1 > outSize) return false;
  std::memcpy(out, m + header, nameLength);
  out[nameLength] = 0;
  return true;
}

bool LocalConnectionSegment::readTargetName(char* out, size_t outSize) {
  Guard guard(platform_);
  return guard.locked() && segment_ && out && readTargetNameLocked(out, outSize);
}

void LocalConnectionSegment::clearLocked() {
  setWord(kTimestampOffset, 0);
  setWord(kLengthOffset, 0);
}

bool LocalConnectionSegment::clearMessage() {
  Guard guard(platform_);
  if (!guard.locked() || !segment_) return false;
  clearLocked();
  return true;
}

int32_t LocalConnectionSegment::sendMessage(const uint8_t* data, uint32_t length, int32_t senderVersion,
                                            int32_t expectedVersion, int32_t kind) {
  Guard guard(platform_);
  if (!guard.locked() || !segment_ || word(kLengthOffset) != 0) return kSendFailed;
  // The slot holds 40960 bytes; a longer (or empty) message is refused here rather than trusted to callers.
  if (!data || length == 0 || length > kMessageCapacity) return kSendFailed;
  setWord(kTimestampOffset, static_cast<uint32_t>(platform_->clock()));
  setWord(kLengthOffset, length);
  std::memcpy(segment_ + kMessageOffset, data, length);
  char target[kNameBufferSize];
  if (!readTargetNameLocked(target, sizeof target)) return kSent;
  Registration r;
  if (!findLocked(target, kind, &r)) {
    clearLocked();  // nobody listens under that name
    return kNotDelivered;
  }
  if (senderVersion < 9 || r.version == expectedVersion) return kSent;
  if (senderVersion > 10) clearLocked();
  return kNotDelivered;
}

bool LocalConnectionSegment::expireMessage() {
  Guard guard(platform_);
  if (!guard.locked() || !segment_ || word(kLengthOffset) == 0) return false;
  auto age = static_cast<int32_t>(static_cast<uint32_t>(platform_->clock()) - word(kTimestampOffset));
  if (!(platform_->timeout() < age)) return false;
  char target[kNameBufferSize];
  if (readTargetNameLocked(target, sizeof target)) {
    // Kind 3 conflicts with every registration, so each pass removes one; the table shrinks every time.
    while (removeLocked(target, 3)) {
    }
  }
  clearLocked();
  return true;
}

bool LocalConnectionSegment::peekMessage(const uint8_t** data, uint32_t* length) {
  *data = nullptr;
  *length = 0;
  Guard guard(platform_);
  if (!guard.locked() || !segment_) return false;
  uint32_t n = std::min(word(kLengthOffset), kMessageCapacity);
  if (n == 0) return false;
  *data = segment_ + kMessageOffset;
  *length = n;
  return true;
}

}  // namespace coreplayer
