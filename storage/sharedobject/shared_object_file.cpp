// Writing and parsing the shared-object file image. The parse trusts nothing: the tag header, its length,
// the marker and the version are checked before the body is read, the body reader sees only the bytes of
// tag 2, and a damaged body gives the properties read before the damage.
#include "storage/sharedobject/shared_object_file.h"

#include "net/rtmp/big_endian_stream.h"
#include "net/rtmp/script_value_codec.h"
#include "player/core/util/c_string.h"
#include "storage/sharedobject/shared_object_core.h"

namespace coreplayer::storage {

namespace {

constexpr uint16_t kTagImage = 2;
constexpr uint16_t kTagStorageKey = 3;

// Reads the tag 2 header and the fixed fields; the end of tag 2 in *end, the stored name in *name.
bool readHeader(BigEndianStream& in, int32_t length, int32_t* end, uint16_t* version, uint32_t* headerWord,
                std::string* name) {
  if (length < 10) return false;
  uint32_t tagLength = 0;
  if (in.readTagHeader(&tagLength) != kTagImage) return false;
  if (int64_t(in.position) + tagLength > length) return false;
  *end = in.position + int32_t(tagLength);
  if (in.readU32() != kSharedObjectMarker) return false;
  *version = in.readU16();
  if (*version < 2 || *version > 4) return false;
  *headerWord = *version >= 4 ? in.readU32() : 0;
  *name = in.readString(kStringShort);
  return !in.overrun && in.position <= *end;
}

}  // namespace

int32_t writeSharedObjectFile(SharedObjectCore& core, ScriptValueWriter& out, bool* empty) {
  BigEndianStream& s = out.stream;
  s.beginTagHeader(kTagImage, true);
  s.writeU32(kSharedObjectMarker);
  s.writeU16(kSharedObjectFileVersion);
  s.writeU32(core.headerWord);
  s.writeString(core.name, kStringShort);
  *empty = !core.writeBody(out, 0);
  s.endTagHeader();
  if (!core.storageKey.empty()) {
    s.beginTagHeader(kTagStorageKey, true);
    s.writeString(core.storageKey, kStringShort);
    s.endTagHeader();
  }
  return s.position;
}

ImageParse parseSharedObjectImage(SharedObjectCore& core, const uint8_t* bytes, int32_t length) {
  ScriptValueReader reader(core.toplevel(), bytes, length, 0);
  int32_t end = 0;
  uint16_t version = 0;
  uint32_t headerWord = 0;
  std::string name;
  if (!readHeader(reader.stream, length, &end, &version, &headerWord, &name)) return ImageParse::kRefused;
  if (version >= 4) core.headerWord = headerWord;
  if (!equalsNoCase(name.c_str(), core.name.c_str())) return ImageParse::kOtherName;
  // The body sees the bytes of tag 2 only.
  reader.stream.size = end;
  core.readBody(reader, end, 1);
  core.afterLoad();
  return ImageParse::kApplied;
}

bool readSharedObjectStorageKey(const uint8_t* bytes, int32_t length, std::string* key) {
  BigEndianStream in;
  in.initReader(bytes, length);
  int32_t end = 0;
  uint16_t version = 0;
  uint32_t headerWord = 0;
  std::string name;
  if (!readHeader(in, length, &end, &version, &headerWord, &name)) return false;
  in.position = end;
  uint32_t tagLength = 0;
  if (in.readTagHeader(&tagLength) != kTagStorageKey) return false;
  if (int64_t(in.position) + tagLength > length) return false;
  in.size = in.position + int32_t(tagLength);
  *key = in.readString(kStringShort);
  return !in.overrun;
}

}  // namespace coreplayer::storage
