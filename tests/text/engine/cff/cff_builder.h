// A CFF font writer for tests: INDEXes, DICT operands and a builder that lays out a whole font (plain or
// CID-keyed with font dicts and FDSelect), and a font opened over such bytes in memory.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "text/engine/fontengine/cff/cff_font.h"
#include "text/engine/fontengine/face/byte_source.h"

namespace fontengine {
namespace cff_fixture {

using Bytes = std::vector<uint8_t>;

inline void append(Bytes& to, const Bytes& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// An integer operand in its five-byte form, so that offsets keep their size while the font is laid out.
inline Bytes num(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  return {29, uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}

inline Bytes index(const std::vector<Bytes>& entries) {
  if (entries.empty()) return {0, 0};
  Bytes out{uint8_t(entries.size() >> 8), uint8_t(entries.size()), 4};
  uint32_t offset = 1;
  auto put = [&](uint32_t o) {
    append(out, {uint8_t(o >> 24), uint8_t(o >> 16), uint8_t(o >> 8), uint8_t(o)});
  };
  put(offset);
  for (const Bytes& e : entries) put(offset += static_cast<uint32_t>(e.size()));
  for (const Bytes& e : entries) append(out, e);
  return out;
}

// A CFF font: header, Name, Top DICT, String and Global Subrs INDEXes, CharStrings, then either one Private
// DICT with its local Subrs or, for a CID-keyed font, the FDArray, the font dicts' Private DICTs and
// FDSelect.
struct CffBuilder {
  uint8_t major = 1;
  std::vector<Bytes> names{{'T'}};
  Bytes topExtra;
  bool withCharStrings = true;
  std::vector<Bytes> charstrings{{14}, {14}, {14}};
  std::vector<Bytes> globalSubrs;
  Bytes privateDict;
  int32_t privateSize = -1;  // −1: the Private DICT's real size
  std::vector<Bytes> localSubrs;
  // CID-keyed when font dicts are given: each one's extra DICT bytes and its Private DICT.
  std::vector<Bytes> fdExtra, fdPrivates;
  Bytes fdSelect;

  Bytes build() const {
    const bool cid = !fdPrivates.empty() || !fdExtra.empty();
    auto topDict = [&](uint32_t charStringsAt, uint32_t privateAt, uint32_t privateLength, uint32_t fdArrayAt,
                       uint32_t fdSelectAt) {
      Bytes d;
      if (cid) append(d, {139, 139, 139, 12, 30});
      append(d, topExtra);
      if (withCharStrings) append(d, num(int32_t(charStringsAt))), d.push_back(17);
      if (cid) {
        append(d, num(int32_t(fdArrayAt))), append(d, {12, 36});
        if (!fdSelect.empty()) append(d, num(int32_t(fdSelectAt))), append(d, {12, 37});
      } else {
        append(d, num(int32_t(privateLength))), append(d, num(int32_t(privateAt))), d.push_back(18);
      }
      return d;
    };
    Bytes priv = privateDict;
    if (!localSubrs.empty()) append(priv, num(int32_t(privateDict.size() + 6))), priv.push_back(19);

    Bytes head{major, 0, 4, 4};
    append(head, index(names));
    const size_t topSize = index({topDict(0, 0, 0, 0, 0)}).size();
    const Bytes tail = index({}) /* strings */;
    const Bytes gsubrs = index(globalSubrs);
    const Bytes chars = index(charstrings);
    const uint32_t charsAt = uint32_t(head.size() + topSize + tail.size() + gsubrs.size());
    uint32_t at = charsAt + uint32_t(chars.size());
    Bytes rest;
    uint32_t privateAt = 0, fdArrayAt = 0, fdSelectAt = 0;
    if (!cid) {
      privateAt = at;
      append(rest, priv);
      append(rest, index(localSubrs));
    } else {
      // Font dicts hold fixed-size Private operands, so their size is known before the offsets.
      std::vector<Bytes> dicts(fdPrivates.size());
      size_t fdArraySize = 0;
      {
        std::vector<Bytes> probe;
        for (size_t i = 0; i < fdPrivates.size(); ++i) {
          Bytes d = fdExtra[i];
          append(d, num(0)), append(d, num(0)), d.push_back(18);
          probe.push_back(d);
        }
        fdArraySize = index(probe).size();
      }
      fdArrayAt = at;
      uint32_t privAt = at + uint32_t(fdArraySize);
      Bytes privs;
      for (size_t i = 0; i < fdPrivates.size(); ++i) {
        Bytes d = fdExtra[i];
        append(d, num(int32_t(fdPrivates[i].size()))), append(d, num(int32_t(privAt + privs.size()))),
            d.push_back(18);
        dicts[i] = d;
        append(privs, fdPrivates[i]);
      }
      append(rest, index(dicts));
      append(rest, privs);
      fdSelectAt = at + uint32_t(rest.size());
      append(rest, fdSelect);
    }
    Bytes out = head;
    const uint32_t privateLength = privateSize < 0 ? uint32_t(priv.size()) : uint32_t(privateSize);
    append(out, index({topDict(charsAt, privateAt, privateLength, fdArrayAt, fdSelectAt)}));
    append(out, tail);
    append(out, gsubrs);
    append(out, chars);
    append(out, rest);
    return out;
  }
};

struct Opened {
  Bytes bytes;
  EngineError status = 0;
  ByteSource* source = nullptr;
  FontStream stream{};
  CffFont* font = nullptr;

  explicit Opened(Bytes data) : bytes(std::move(data)) {
    source = openMemoryByteSource(systemEngineAllocator(), &status, bytes.data(), int64_t(bytes.size()));
    stream.init(source, &status);
    font = CffFont::open(systemEngineAllocator(), &status, &stream);
  }
  ~Opened() {
    if (font) font->close();
    releaseByteSource(source);
  }
};

}  // namespace cff_fixture
}  // namespace fontengine
