// TlmRequest: a peer's command as the decoder makes it through the class registry (the ".request" traits).
// It keeps the method text, the params array (a single non-array value becomes a one-element array) and
// the integer id; the dispatcher and the commands belong to the telemetry session.
#pragma once

#include <cstdint>

#include "diag/telemetry/tlm_object.h"

namespace diag {

class TlmArray;

class TlmRequest final : public TlmObject {
 public:
  TlmRequest() = default;
  ~TlmRequest() override;
  void dropReferences() override;

  TlmTraits* traits() const override;
  bool readSealedMember(TlmAmfReader& reader, const char* name) override;

  // The ".request" traits, whose instances are requests: register them in the connection's class registry.
  static TlmTraits* requestTraits();

  const char* method() const { return method_; }
  TlmArray* params() const { return params_; }
  int32_t id() const { return id_; }
  bool hasId() const { return hasId_; }

 private:
  // The method text: in methodRoom_ when it came from the string table and fits, else its own block.
  char* method_ = nullptr;
  char methodRoom_[32];
  TlmArray* params_ = nullptr;
  int32_t id_ = -1;
  bool hasId_ = false;
};

}  // namespace diag
