// The player's error messages: the table of the codes the player raises (sorted, so looked up by halving)
// with their texts per message language, and the substitution of a message's placeholders "%1" to "%8".
// The core's formatting ("Error #<code>: <text>" while a debugger is attached) is PlayerAvmCore's.
#pragma once

#include <cstdint>
#include <string>

namespace coreplayer {

constexpr int32_t kPlayerMessageCount = 538;
extern const int32_t kPlayerMessageCodes[kPlayerMessageCount];

bool isPlayerMessageCode(int32_t code);
// The text of a code of the player table in a message language, null when the code is not in the table or
// has no text of its own.
const char* findPlayerMessage(int32_t code, int32_t language);

// Copies message with "%1".."%8" replaced by the matching argument (nothing for a null one); a "%" before
// any other character is dropped together with that character, a "%" that ends the text stays.
std::string substituteMessageArguments(const std::string& message, const char* const arguments[8]);

}  // namespace coreplayer
