// The header of a local-connection message: the AMF0 values before the arguments, in one of four layouts
// (formats 6 to 9) chosen by the protocol version of the target's listener, and the receiver's decision
// whether the sender's domain may call it. Messages come from other processes, so the reader checks every
// value's kind and length against the bytes it was given and drops a message that does not fit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "net/localconnection/local_connection_manager.h"

namespace coreplayer {

class BigEndianStream;

struct LocalConnectionHeader {
  int32_t format = 6;     // 6 (version 0 or 1), 7 (2), 8 (3), 9 (above 3)
  std::string target;     // the target's full connection name
  std::string domain;     // the sender's connection domain
  bool exact = false;     // the sender uses exact domains (format 7 on)
  bool https = false;     // the sender's URL starts with "https:" (format 7 on)
  int32_t sandbox = 0;    // the sender's sandbox type (format 8 on): 0 remote, 1 local-with-file, ... 5 app
  int32_t version = 0;    // the sender's movie version (format 8 on)
  std::string localPath;  // the sender's root URL as a local path (format 8 on, local-with-file senders)
  std::string method;
  int32_t argumentsAt = 0;  // offset of the first argument
};

// The layout a target of protocol version V is sent.
int32_t headerFormatOfVersion(int32_t version);
// Writes the header of the layout of `header.format` (its other fields as they apply).
void writeLocalConnectionHeader(BigEndianStream& out, const LocalConnectionHeader& header);
// Reads a header, telling the layouts apart by the kinds of the values; false (the message is dropped) for
// a value of an unexpected kind or one that runs past the bytes.
bool readLocalConnectionHeader(const uint8_t* bytes, uint32_t length, LocalConnectionHeader* out);

// The receiving object's security context as the domain decision reads it (none when `present` is false).
struct LocalConnectionReceiverContext {
  bool present = false;
  bool exactDomains = false;
  std::string url;
  std::string host;
  int32_t version = 0;
  int32_t sandbox = 0;      // as the header's numbers
  std::string exactDomain;  // its connection domain in both forms
  std::string superDomain;
};

// Step 1 of the decision: the receiver's method to ask ("allowDomain" or "allowInsecureDomain"), the
// domain to hand it, whether the message counts as insecure and whether the choice was made by exact
// domains.
struct LocalConnectionDomainChoice {
  const char* method = "allowDomain";
  std::string domain;
  bool insecure = false;
  bool byExact = false;
};
LocalConnectionDomainChoice chooseDomainMethod(const LocalConnectionReceiverContext& receiver,
                                               const LocalConnectionHeader& header);

// The decision given the receiver method's answer (none when the receiver has no such method): true
// allows the call. A refusal between a local-with-file and a remote content fills `report` for the
// local-security prompt.
bool allowsSender(const LocalConnectionReceiverContext& receiver, const LocalConnectionHeader& header,
                  const LocalConnectionDomainChoice& choice, std::optional<bool> methodAnswer,
                  LocalConnectionDelivery* report);

}  // namespace coreplayer
