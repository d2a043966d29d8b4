// The peer's request object: its three members as the decoder offers them.
#include "diag/telemetry/tlm_request.h"

#include <cstring>

#include "diag/telemetry/tlm_array.h"
#include "diag/telemetry/tlm_reader.h"

namespace diag {

void TlmRequest::dropReferences() {
  if (params_) params_->release();
  params_ = nullptr;
}

TlmRequest::~TlmRequest() {
  dropReferences();
  if (method_ != methodRoom_) tlmFree(method_);
}

TlmTraits* TlmRequest::traits() const {
  return requestTraits();
}

TlmTraits* TlmRequest::requestTraits() {
  return tlmMessageTraits(TlmMessageClass::kRequest);
}

bool TlmRequest::readSealedMember(TlmAmfReader& reader, const char* name) {
  // The first letter tells the three members apart.
  const char first = name[0];
  if (first == 'm' && std::strcmp(name, "method") == 0) {
    char* text = nullptr;
    if (reader.readStringInto(methodRoom_, sizeof methodRoom_, &text)) {
      if (method_ != methodRoom_) tlmFree(method_);
      method_ = text;
    }
    return true;
  }
  if (first == 'p' && std::strcmp(name, "params") == 0) {
    TlmArray* array = nullptr;
    if (reader.readArray(&array)) {
      if (params_) params_->release();
      params_ = array;
    }
    return true;
  }
  if (first == 'i' && std::strcmp(name, "id") == 0) {
    uint8_t marker = 0;
    if (!reader.peekMarker(&marker)) return true;
    if (marker == kTlmNull) {
      reader.expectMarker(kTlmNull);
      id_ = -1;
      hasId_ = false;
    } else {
      int32_t id = 0;
      if (reader.readInt(&id)) {
        id_ = id;
        hasId_ = true;
      }
    }
    return true;
  }
  return false;
}

}  // namespace diag
