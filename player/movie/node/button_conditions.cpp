// The walk over a DefineButton2 definition's condition action records, shared by the transition actions and
// the key actions.
#include "player/movie/node/button_conditions.h"

namespace coreplayer {

namespace {

constexpr int64_t kConditionHeaderBytes = 4;

}  // namespace

ButtonWalk walkButtonConditions(SwfBitParser* p,
                                const std::function<bool(const ButtonConditionRecord&)>& visit) {
  const int64_t start = p->position, end = p->end;
  if (start + 2 > end) return ButtonWalk::kStop;
  const uint16_t offset = p->readU16();
  if (p->error) return ButtonWalk::kStop;
  if (offset == 0) return ButtonWalk::kNoMatch;
  int64_t at = start + offset;
  for (;;) {
    if (at + kConditionHeaderBytes > end) return ButtonWalk::kStop;
    p->position = int32_t(at);
    const uint16_t size = p->readU16();
    const uint16_t conditions = p->readU16();
    if (p->error) return ButtonWalk::kStop;
    if (size != 0 && size < kConditionHeaderBytes) return ButtonWalk::kStop;
    if (size != 0 && at + size > end) return ButtonWalk::kStop;
    const int64_t actionsEnd = size ? at + size : end;
    ButtonConditionRecord record;
    record.conditions = conditions;
    record.actionsAt = int32_t(at + kConditionHeaderBytes);
    record.actionsLength = int32_t(actionsEnd - at - kConditionHeaderBytes);
    if (visit(record)) return ButtonWalk::kMatch;
    if (size == 0) return ButtonWalk::kNoMatch;
    at += size;
  }
}

ButtonWalk findButtonKeyActions(SwfBitParser* p, int32_t keyCode, ButtonConditionRecord* out) {
  return walkButtonConditions(p, [&](const ButtonConditionRecord& r) {
    const int32_t key = buttonConditionKey(r.conditions);
    if (key <= 0 || key != keyCode) return false;
    *out = r;
    return true;
  });
}

}  // namespace coreplayer
