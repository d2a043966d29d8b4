// ID3v2: the header test, unsynchronisation, the extended header, the frame walk (flags, compression and
// the four text encodings converted to UTF-8); the ID3v1 fields.
#include "player/core/util/id3v2_reader.h"

#include <zlib.h>

#include <cstring>

namespace coreplayer {

namespace {

// Frames larger than this are never read, and a compressed frame may declare at most this much text.
constexpr size_t kMaxFrameSize = 715827882;
constexpr size_t kMaxInflatedSize = size_t{1} << 20;
constexpr size_t kMaxInflateRatio = 64;

uint32_t synchsafe(const uint8_t* p) {
  return (uint32_t{p[0]} & 0x7F) << 21 | (uint32_t{p[1]} & 0x7F) << 14 | (uint32_t{p[2]} & 0x7F) << 7 |
         (p[3] & 0x7F);
}

uint32_t bigEndian(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

void appendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | c >> 6));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | c >> 12));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | c >> 18));
    out->push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Text of the encoding (0 Latin-1, 1 UTF-16 after its byte-order rule, 2 UTF-16 big-endian, 3 UTF-8) up to
// and including its terminator or to the end; `used` gets the bytes consumed. UTF-16 with a byte-order mark:
// FF FE is little-endian and skipped, FF FF is skipped and read big-endian, anything else (FE FF included) is
// big-endian from the first byte. A high surrogate not followed by a low one is dropped with that unit.
std::string decodeText(int encoding, const uint8_t* p, size_t n, size_t* used) {
  std::string out;
  size_t i = 0;
  if (encoding == 1 || encoding == 2) {
    bool big = true;
    if (encoding == 1 && n >= 2 && p[0] == 0xFF && (p[1] == 0xFE || p[1] == 0xFF)) {
      big = p[1] == 0xFF;
      i = 2;
    }
    uint32_t high = 0;
    for (; i + 1 < n; i += 2) {
      const uint32_t u = big ? uint32_t{p[i]} << 8 | p[i + 1] : uint32_t{p[i + 1]} << 8 | p[i];
      if (u == 0) {
        i += 2;
        break;
      }
      if (high != 0) {
        if (u >= 0xDC00 && u < 0xE000) appendUtf8(&out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
        high = 0;
      } else if (u >= 0xD800 && u < 0xDC00) {
        high = u;
      } else {
        appendUtf8(&out, u);
      }
    }
    if (i > n) i = n;
  } else {
    for (; i < n; ++i) {
      if (p[i] == 0) {
        ++i;
        break;
      }
      if (encoding == 3) {
        out.push_back(static_cast<char>(p[i]));
      } else {
        appendUtf8(&out, p[i]);
      }
    }
  }
  *used = i;
  return out;
}

// Each 0xFF 0x00 pair stands for 0xFF.
std::vector<uint8_t> undoUnsynchronisation(const uint8_t* p, size_t n) {
  std::vector<uint8_t> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(p[i]);
    if (p[i] == 0xFF && i + 1 < n && p[i + 1] == 0) ++i;
  }
  return out;
}

}  // namespace

int64_t Id3v2Reader::open(const uint8_t* data, int64_t length) {
  tag_.clear();
  at_ = 0;
  major_ = 0;
  unsynchronised_ = false;
  if (!data || length < 10 || std::memcmp(data, "ID3", 3) != 0) return -1;
  const int major = data[3];
  const uint8_t flags = data[5];
  if (major < 2 || major > 4 || (flags & ~0xD0) != 0) return -1;
  if ((data[6] | data[7] | data[8] | data[9]) & 0x80) return -1;
  const int64_t size = 10 + int64_t{synchsafe(data + 6)};
  if (length < size) return 0;
  major_ = major;
  if (major == 2) return size;  // version 2.2 tags give no frames
  const uint8_t* body = data + 10;
  const size_t bodyLength = static_cast<size_t>(size - 10);
  if ((flags & 0x80) && major == 3) {
    tag_ = undoUnsynchronisation(body, bodyLength);  // version 3: over the whole tag
  } else {
    tag_.assign(body, body + bodyLength);
    unsynchronised_ = (flags & 0x80) != 0;  // version 4: frame by frame
  }
  if ((flags & 0x40) && tag_.size() >= 4) {
    const size_t extended = major == 3 ? size_t{bigEndian(tag_.data(), 4)} + 4 : synchsafe(tag_.data());
    at_ = extended <= tag_.size() ? extended : tag_.size();
  }
  return size;
}

bool Id3v2Reader::nextFrame(std::string* identifier, std::string* text) {
  constexpr size_t kHeader = 10;
  while ((major_ == 3 || major_ == 4) && at_ + kHeader <= tag_.size()) {
    const uint8_t* h = tag_.data() + at_;
    if (h[0] == 0) break;  // padding
    const size_t size = major_ == 3 ? bigEndian(h + 4, 4) : synchsafe(h + 4);
    const uint16_t flags = static_cast<uint16_t>(h[8] << 8 | h[9]);
    const size_t start = at_ + kHeader;
    if (size > tag_.size() - start || size > kMaxFrameSize) break;
    at_ = start + size;
    const std::string id(reinterpret_cast<const char*>(h), 4);
    if (id[0] != 'T' && id[0] != 'W' && id != "COMM") continue;

    const uint8_t* p = tag_.data() + start;
    size_t n = size;
    bool readable = true;
    bool compressed = false;
    bool unsynchronised = false;
    size_t declared = 0;
    auto skip = [&](size_t bytes) {
      if (n < bytes) {
        readable = false;
        return false;
      }
      p += bytes;
      n -= bytes;
      return true;
    };
    if (major_ == 4) {
      if (flags & ~0x704F) readable = false;
      if (flags & 0x40) skip(1);  // grouping
      if (flags & 0x04) {         // encryption
        skip(1);
        readable = false;
      }
      unsynchronised = unsynchronised_ || (flags & 0x02);
      compressed = (flags & 0x08) != 0;
      if ((flags & 0x01) && n >= 4) {  // the data length indicator
        declared = synchsafe(p);
        skip(4);
      }
    } else {
      if (flags & ~0xE0E0) readable = false;
      compressed = (flags & 0x80) != 0;
      if (compressed && n >= 4) {
        declared = bigEndian(p, 4);
        skip(4);
      }
      if (flags & 0x40) {  // encryption
        skip(1);
        readable = false;
      }
      if (flags & 0x20) skip(1);  // grouping
    }
    if (!readable) continue;

    std::vector<uint8_t> undone;
    if (unsynchronised) {
      undone = undoUnsynchronisation(p, n);
      p = undone.data();
      n = undone.size();
    }
    std::vector<uint8_t> inflated;
    if (compressed) {
      // A declared size far beyond what the frame could hold is refused: the frame is skipped.
      if (declared == 0 || declared > kMaxInflatedSize || declared > kMaxInflateRatio * size) continue;
      inflated.resize(declared);
      uLongf written = static_cast<uLongf>(declared);
      if (uncompress(inflated.data(), &written, p, static_cast<uLong>(n)) != Z_OK || written != declared) {
        at_ = tag_.size();
        return false;
      }
      p = inflated.data();
      n = inflated.size();
    }
    if (n < 1) continue;

    const bool userDefined = id.compare(1, 3, "XXX") == 0;
    const bool described = id == "COMM" || userDefined;
    if (id[0] == 'W' && !userDefined) {
      // A URL frame holds Latin-1 text from its first byte.
      size_t used = 0;
      *text = decodeText(0, p, n, &used);
      *identifier = id;
      return true;
    }
    const int encoding = p[0];
    if (encoding > 3) continue;
    skip(1);
    if (id == "COMM" && !skip(3)) continue;  // the language
    size_t used = 0;
    text->clear();
    if (described) {
      const bool wide = encoding == 1 || encoding == 2;
      if (!wide || n >= 2) {
        decodeText(encoding, p, n, &used);  // the description
        *text = decodeText(id[0] == 'W' ? 0 : encoding, p + used, n - used, &used);
      }
    } else {
      *text = decodeText(encoding, p, n, &used);
    }
    *identifier = id;
    return true;
  }
  at_ = tag_.size();
  return false;
}

Id3v1Fields readId3v1(const uint8_t* tag) {
  auto field = [&](int offset, int length) {
    std::string text(reinterpret_cast<const char*>(tag + offset), static_cast<size_t>(length));
    text.resize(std::strlen(text.c_str()));
    trimTrailingSpace(&text);
    return text;
  };
  Id3v1Fields out;
  const bool numbered = tag[125] == 0;
  out.songName = field(3, 30);
  out.artist = field(33, 30);
  out.album = field(63, 30);
  out.year = field(93, 4);
  out.comment = field(97, numbered ? 28 : 30);
  if (numbered) out.track = std::to_string(tag[126]);
  out.genre = std::to_string(tag[127]);
  return out;
}

bool endsWithId3v1(const uint8_t* data, int64_t length) {
  return data && length >= 128 && std::memcmp(data + length - 128, "TAG", 3) == 0;
}

void trimTrailingSpace(char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\n' || text[n - 1] == '\r')) {
    text[--n] = 0;
  }
}

void trimTrailingSpace(std::string* text) {
  while (!text->empty()) {
    const char c = text->back();
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    text->pop_back();
  }
}

}  // namespace coreplayer
