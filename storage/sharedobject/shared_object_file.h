// The file image of one shared object (".sol", ".sor", ".ssl", ".ssr"): tag 2 in long form holding "TCSO",
// the format version, the header word, the object's name and the body of its script world, and, for objects
// whose file name was hashed, tag 3 holding the storage key. All integers are big-endian.
#pragma once

#include <cstdint>
#include <string>

namespace coreplayer {
class ScriptValueWriter;
}  // namespace coreplayer

namespace coreplayer::storage {

class SharedObjectCore;

inline constexpr uint16_t kSharedObjectFileVersion = 4;
inline constexpr uint32_t kSharedObjectMarker = 0x5443534F;  // "TCSO"

// Appends the complete image of the object to the writer's stream and answers the stream's length; empty
// is set when the body wrote no property record.
int32_t writeSharedObjectFile(SharedObjectCore& core, ScriptValueWriter& out, bool* empty);

enum class ImageParse {
  kApplied,    // the body was read into the object
  kOtherName,  // a valid image of another object: nothing applied
  kRefused,    // tag, length, marker or version refused: nothing applied
};
// Parses a whole file in memory into the object (images under 10 bytes count as refused).
ImageParse parseSharedObjectImage(SharedObjectCore& core, const uint8_t* bytes, int32_t length);

// The storage key of tag 3 after tag 2, or false when the image has none (or is refused).
bool readSharedObjectStorageKey(const uint8_t* bytes, int32_t length, std::string* key);

}  // namespace coreplayer::storage
