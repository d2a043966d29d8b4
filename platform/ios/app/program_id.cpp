// The program id's validation; the computation is not available here.
#include "platform/ios/app/program_id.h"

#include <cctype>

#include "vm/lib/vm_string.h"

namespace ios {

namespace {

constexpr size_t kMaxApplicationIdBytes = 212;
constexpr size_t kPublisherIdBytes = 42;

bool validApplicationId(const std::string& id) {
  if (id.empty() || id.size() > kMaxApplicationIdBytes) return false;
  for (unsigned char c : id) {
    if (!std::isalnum(c) && c != '.' && c != '-') return false;
  }
  return true;
}

bool validPublisherId(const std::string& id) {
  if (id.empty()) return true;
  if (id.size() != kPublisherIdBytes || id.compare(40, 2, ".1") != 0) return false;
  for (size_t i = 0; i < 40; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
  }
  return true;
}

std::string utf8(korvex::String* s) {
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), static_cast<size_t>(b.length()));
}

}  // namespace

int programIdLength(const std::string& applicationId, const std::string& publisherId) {
  if (!validApplicationId(applicationId)) return -1;
  if (!validPublisherId(publisherId)) return -2;
  return -3;
}

korvex::String* computeProgramId(korvex::AvmCore*, korvex::String* applicationId,
                                 korvex::String* publisherId) {
  if (!applicationId || !publisherId) return nullptr;
  // Only a positive length would lead on to computing the id, and the query never gives one here.
  (void)programIdLength(utf8(applicationId), utf8(publisherId));
  return nullptr;
}

}  // namespace ios
