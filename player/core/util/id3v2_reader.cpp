// ID3v2: the header test, unsynchronisation, the extended header, and the frame walk with the four text
// encodings converted to UTF-8.
#include "player/core/util/id3v2_reader.h"

#include <cstring>

namespace coreplayer {

namespace {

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

// Text of the encoding (0 Latin-1, 1 UTF-16 with byte-order mark, 2 UTF-16 big-endian, 3 UTF-8) up to its
// terminator or the end; `used` gets the bytes consumed with the terminator.
std::string decodeText(int encoding, const uint8_t* p, size_t n, size_t* used) {
  std::string out;
  size_t i = 0;
  if (encoding == 1 || encoding == 2) {
    bool big = encoding == 2;
    if (encoding == 1 && n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
      big = p[0] == 0xFE;
      i = 2;
    }
    for (; i + 1 < n; i += 2) {
      uint32_t u = big ? uint32_t{p[i]} << 8 | p[i + 1] : uint32_t{p[i + 1]} << 8 | p[i];
      if (u == 0) {
        i += 2;
        break;
      }
      if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
        const uint32_t low = big ? uint32_t{p[i + 2]} << 8 | p[i + 3] : uint32_t{p[i + 3]} << 8 | p[i + 2];
        if (low >= 0xDC00 && low < 0xE000) {
          u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
      appendUtf8(&out, u);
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

}  // namespace

int64_t Id3v2Reader::open(const uint8_t* data, int64_t length) {
  tag_.clear();
  at_ = 0;
  major_ = 0;
  if (!data || length < 10 || std::memcmp(data, "ID3", 3) != 0) return -1;
  const int major = data[3];
  const uint8_t flags = data[5];
  static constexpr uint8_t kKnownFlags[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  if (major < 2 || major > 4 || (flags & ~kKnownFlags[major]) != 0) return -1;
  if ((data[6] | data[7] | data[8] | data[9]) & 0x80) return -1;
  const int64_t size = 10 + int64_t{synchsafe(data + 6)};
  if (length < size) return 0;
  major_ = major;
  if (major == 2 && (flags & 0x40)) return size;  // compressed: no scheme was ever defined, no frames
  const uint8_t* body = data + 10;
  const size_t bodyLength = static_cast<size_t>(size - 10);
  if ((flags & 0x80) && major < 4) {
    // Tag-wide unsynchronisation: each 0xFF 0x00 pair stands for 0xFF.
    tag_.reserve(bodyLength);
    for (size_t i = 0; i < bodyLength; ++i) {
      tag_.push_back(body[i]);
      if (body[i] == 0xFF && i + 1 < bodyLength && body[i + 1] == 0) ++i;
    }
  } else {
    tag_.assign(body, body + bodyLength);
  }
  if ((flags & 0x40) && major >= 3 && tag_.size() >= 4) {
    const size_t extended = major == 3 ? bigEndian(tag_.data(), 4) + 4 : synchsafe(tag_.data());
    at_ = extended <= tag_.size() ? extended : tag_.size();
  }
  return size;
}

bool Id3v2Reader::nextFrame(std::string* identifier, std::string* text) {
  const size_t header = major_ == 2 ? 6 : 10;
  const size_t idLength = major_ == 2 ? 3 : 4;
  while (major_ != 0 && at_ + header <= tag_.size()) {
    const uint8_t* h = tag_.data() + at_;
    if (h[0] == 0) break;  // padding
    for (size_t i = 0; i < idLength; ++i) {
      const bool valid = (h[i] >= 'A' && h[i] <= 'Z') || (h[i] >= '0' && h[i] <= '9');
      if (!valid) {
        at_ = tag_.size();
        return false;
      }
    }
    const size_t size = major_ == 2   ? bigEndian(h + 3, 3)
                        : major_ == 3 ? bigEndian(h + 4, 4)
                                      : synchsafe(h + 4);
    const uint8_t formatFlags = major_ == 2 ? 0 : h[9];
    const size_t start = at_ + header;
    if (size > tag_.size() - start) {
      at_ = tag_.size();
      return false;
    }
    at_ = start + size;
    identifier->assign(reinterpret_cast<const char*>(h), idLength);
    text->clear();
    // Compressed or encrypted frames carry no readable text.
    const bool opaque = (major_ == 3 && (formatFlags & 0xC0)) || (major_ == 4 && (formatFlags & 0x0C));
    const uint8_t* p = tag_.data() + start;
    size_t n = size;
    if (major_ == 4 && (formatFlags & 0x01) && n >= 4) {  // a data length indicator
      p += 4;
      n -= 4;
    }
    if (opaque || n < 1) return true;
    const int encoding = p[0] <= 3 ? p[0] : 0;
    size_t used = 0;
    const bool comment = identifier->compare(0, idLength, major_ == 2 ? "COM" : "COMM") == 0;
    if (comment) {
      if (n < 4) return true;
      decodeText(encoding, p + 4, n - 4, &used);  // the short description
      *text = decodeText(encoding, p + 4 + used, n - 4 - used, &used);
    } else if ((*identifier)[0] == 'T') {
      *text = decodeText(encoding, p + 1, n - 1, &used);
    }
    return true;
  }
  return false;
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
