// The planes of a compressed texture container's sections. A section is a run of length-prefixed planes,
// each carrying one field of every block of a level (raw bytes, an LZMA stream, or a JPEG XR image whose
// pixels stand for blocks); the planes are merged in place into the level's blocks. This file knows which
// planes each section holds and how each is merged; the reader (atf_reader.h) decides which sections are
// read and where their blocks go. The DXT1 index plane and the tile rows of large JPEG XR planes run on the
// player's background workers (job kinds 7 to 9).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace host {
class BackgroundThreadManager;
}

namespace coreplayer {

// The sections of a level, in the order they appear for the format (see atfSectionsOf).
enum class AtfSection : uint8_t {
  kDxt1Raw,
  kDxt5Raw,
  kPvrtcRaw,
  kEtc1Raw,
  kEtc2Raw,
  kEtc2EacRaw,
  kDxt1,
  kDxt5,
  kPvrtc,
  kPvrtcAlpha,
  kEtc1,
  kEtc2,  // mode in the samples
  kEtc2ModePlane,
  kEtc2Eac,  // mode in the samples
  kEtc2EacModePlane,
};

// Which target family a section belongs to: 0 DXT, 1 PVRTC, 2 ETC1, 3 ETC2.
int atfSectionFamily(AtfSection s);

// The sections of one level of a block format, in file order; returns their count (at most 4). ETC2
// sections are present only from container version 3.
int atfSectionsOf(uint8_t formatCode, uint8_t version, AtfSection* out);

// Where one section's planes go, and the cursor over the container.
struct AtfSectionReader {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  uint64_t* cursor = nullptr;
  uint8_t version = 0;     // 0: 24-bit length fields, else 32-bit
  uint8_t formatCode = 0;  // decides the ETC2 mode source
  host::BackgroundThreadManager* workers = nullptr;
  uint8_t* blocks = nullptr;      // destination of the section's blocks
  size_t blocksSize = 0;          // bytes available there
  uint32_t across = 0, down = 0;  // the section's block geometry (ETC1 with alpha counts its doubled rows)
};

// Reads the section: decodes each plane into the blocks (decode true), or only steps over the planes' length
// fields and contents without checking them against the data (decode false; the cursor may then lie past
// the data's end, which makes the next section that is read fail). `empty` is set when every plane had
// length 0. False on any failure.
bool readAtfSection(const AtfSectionReader& r, AtfSection section, bool decode, bool* empty);

// One LZMA plane handed to a plane decoder or a worker.
struct AtfJobRecord {
  const uint8_t* plane = nullptr;  // the plane's bytes (properties, then the stream)
  uint32_t length = 0;
  uint32_t across = 0, down = 0;
  int variant = 0;
  uint8_t* blocks = nullptr;
  size_t blocksSize = 0;
  uint32_t blockBytes = 8;
  std::atomic<bool> failed{false};
};

// Job kinds 8 and 9: the bit plane (variant 1: B3 |= byte; variant 0: the three PVRTC bits) and the word
// plane (variant 1: word 0 = word; variant 0: word 1 = word) of 8-byte blocks. They set the record's
// failure flag.
void decodeAtfBitPlane(AtfJobRecord* job);
void decodeAtfWordPlane(AtfJobRecord* job);

// Registers the workers' routines of job kinds 7 to 9 (once per process).
void registerAtfJobHandlers();

}  // namespace coreplayer
