// Local-connection headers: the writer of the four layouts, the reader that tells them apart by the value
// kinds, and the receiver's domain decision.
#include "net/localconnection/local_connection_header.h"

#include "net/rtmp/big_endian_stream.h"
#include "net/url/url_resolution.h"
#include "player/core/util/c_string.h"

namespace coreplayer {

namespace {

constexpr uint8_t kNumber = 0, kBoolean = 1, kShortString = 2, kLongString = 12;
constexpr const char* kLocalHost = "localhost";

void writeString(BigEndianStream& out, const std::string& s) {
  const bool longForm = s.size() > 0xFFFF;
  out.writeU8(longForm ? kLongString : kShortString);
  out.writeString(s, longForm ? kStringLong : kStringShort);
}
void writeBoolean(BigEndianStream& out, bool b) {
  out.writeU8(kBoolean);
  out.writeU8(b ? 1 : 0);
}
void writeNumber(BigEndianStream& out, double d) {
  out.writeU8(kNumber);
  out.writeDouble(d);
}

// One value of the header, its marker already read.
class HeaderReader {
 public:
  HeaderReader(const uint8_t* bytes, uint32_t length) { in_.initReader(bytes, int32_t(length)); }
  int32_t peek() const { return in_.position < in_.size ? in_.data[in_.position] : -1; }
  bool string(std::string* out) {
    const uint8_t marker = in_.readU8();
    if (marker != kShortString && marker != kLongString) return false;
    *out = in_.readString(marker == kShortString ? kStringShort : kStringLong);
    return !in_.overrun;
  }
  bool boolean(bool* out) {
    if (in_.readU8() != kBoolean) return false;
    *out = in_.readU8() != 0;
    return !in_.overrun;
  }
  bool number(double* out) {
    if (in_.readU8() != kNumber) return false;
    *out = in_.readDouble();
    return !in_.overrun;
  }
  int32_t position() const { return in_.position; }

 private:
  BigEndianStream in_;
};

bool isString(int32_t marker) {
  return marker == kShortString || marker == kLongString;
}

// A number of the header as a sandbox type or version: whole values in range, else -1 (not a count).
int32_t smallInteger(double d) {
  return d >= 0 && d <= 0x7FFFFFFF && d == double(int32_t(d)) ? int32_t(d) : -1;
}

bool isLocalHost(const std::string& domain) {
  return domain == kLocalHost;
}

}  // namespace

int32_t headerFormatOfVersion(int32_t version) {
  if (version <= 1) return 6;
  return version == 2 ? 7 : version == 3 ? 8 : 9;
}

void writeLocalConnectionHeader(BigEndianStream& out, const LocalConnectionHeader& h) {
  writeString(out, h.target);
  writeString(out, h.domain);
  if (h.format >= 7) {
    writeBoolean(out, h.exact);
    writeBoolean(out, h.https);
  }
  if (h.format >= 8) {
    writeNumber(out, h.sandbox);
    writeNumber(out, h.version);
    if (h.sandbox == 1) writeString(out, h.localPath);
  }
  if (h.format >= 9) writeNumber(out, 0);
  writeString(out, h.method);
}

bool readLocalConnectionHeader(const uint8_t* bytes, uint32_t length, LocalConnectionHeader* out) {
  if (!bytes) return false;
  HeaderReader in(bytes, length);
  LocalConnectionHeader h;
  if (!in.string(&h.target) || !in.string(&h.domain)) return false;
  h.format = 6;
  if (!isString(in.peek())) {
    if (!in.boolean(&h.exact) || !in.boolean(&h.https)) return false;
    h.format = 7;
    if (!isString(in.peek())) {
      double sandbox = 0, version = 0;
      if (!in.number(&sandbox) || !in.number(&version)) return false;
      h.sandbox = smallInteger(sandbox);
      h.version = smallInteger(version);
      if (h.sandbox < 0 || h.version < 0) return false;
      if (h.domain.compare(0, 4, "app#") == 0) h.sandbox = 5;
      if (h.sandbox == 1 && !in.string(&h.localPath)) return false;
      h.format = 8;
      if (!isString(in.peek())) {
        double zero = 0;
        if (!in.number(&zero)) return false;
        h.format = 9;
      }
    }
  }
  if (!in.string(&h.method)) return false;
  h.argumentsAt = in.position();
  *out = std::move(h);
  return true;
}

LocalConnectionDomainChoice chooseDomainMethod(const LocalConnectionReceiverContext& c,
                                               const LocalConnectionHeader& h) {
  LocalConnectionDomainChoice choice;
  choice.domain = h.domain;
  if (h.exact || !c.present || c.exactDomains) {
    choice.byExact = true;
    const bool secureReceiver = !c.present || compareNoCaseN(c.url.c_str(), "https:", 6) == 0;
    const bool oldLocalHost = c.present && c.version <= 7 && isLocalHost(h.domain);
    if (secureReceiver && !h.https && !oldLocalHost) {
      choice.insecure = true;
      choice.method = c.present && !c.exactDomains ? "allowDomain" : "allowInsecureDomain";
    }
    return choice;
  }
  // An old-style receiver compares superdomains.
  if (h.format >= 7 && !isLocalHost(h.domain))
    choice.domain = domainOfUrl(("http://" + h.domain).c_str(), false).c_str();
  return choice;
}

bool allowsSender(const LocalConnectionReceiverContext& c, const LocalConnectionHeader& h,
                  const LocalConnectionDomainChoice& choice, std::optional<bool> answer,
                  LocalConnectionDelivery* report) {
  const bool newLayout = h.format >= 8;
  int32_t sender = h.sandbox;
  const int32_t receiver = c.present ? c.sandbox : 0;
  if (answer) {
    if (!*answer) return false;
    if (!newLayout) return true;
    if ((sender == 1 && receiver == 2) || (sender == 2 && receiver == 1)) return false;
    if (sender == 1 && receiver == 0) {
      *report = {true, h.localPath, c.host, false, h.version, c.version};
      return false;
    }
    if (sender == 0 && receiver == 1) {
      *report = {true, c.url, choice.domain, true, c.version, h.version};
      return false;
    }
    return true;
  }
  const bool localHost = isLocalHost(choice.domain);
  if (!newLayout) {
    if (localHost) return true;
    sender = 0;
    if (choice.insecure) return false;
    if (h.format == 6 && choice.byExact) return false;
  } else {
    if (choice.insecure) return false;
    if (sender == 3) return true;
  }
  if (sender != receiver) return false;
  if (sender != 0) return true;
  const std::string& own = choice.byExact ? c.exactDomain : c.superDomain;
  return c.present && equalsNoCase(own.c_str(), choice.domain.c_str());
}

}  // namespace coreplayer
