// The root movie's version test before its load: the movie's SWF version read from the first bytes of its
// file, and the API level the player then runs at. The runtime object applies it with its own maximum
// (`TARRORuntime::checkRootSwfVersion`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ios {

// The version byte of a movie header ("FWS", "CWS" or "ZWS" and a non-zero version); nothing for anything
// else, a shorter file included.
std::optional<int> swfHeaderVersion(const uint8_t* bytes, size_t length);

// The stage size of a movie header in whole pixels (the frame rectangle's width and height in twips / 20,
// rounded): the first bytes of the body, inflated for "CWS" and "ZWS" movies; nothing for a file that is not
// a movie, a rectangle that is not complete or a body that cannot be decompressed.
struct SwfStageSize {
  int width = 0;
  int height = 0;
};
std::optional<SwfStageSize> swfStageSize(const uint8_t* bytes, size_t length);
// The stage size of the movie file at `path`, from its first bytes; nothing as above or when it cannot be
// read.
std::optional<SwfStageSize> readSwfStageSize(const std::string& path);

// The SWF version of the movie an "app:" URL names under the bundle (the file must stay inside it); nothing
// for other URLs, missing or unreadable files and files without a movie header.
std::optional<int> readRootSwfVersion(const std::string& bundleRoot, const std::string& url);

// The API level of a movie version: 1 up to 9, 2v - 11 from 10 to 43, 77 above.
int movieApiLevel(int swfVersion);

// A version of 255 passes whatever the maximum.
constexpr int kAnySwfVersion = 255;

// The test itself: v is the movie's version, or the maximum when it has none; false when v is above the
// maximum (and not 255). On success *apiVersion becomes the smaller of the movie's level and the
// descriptor's API version when that is below it.
bool checkRootSwfVersion(std::optional<int> version, int maxSWFMajorVersion, int descriptorApiVersion,
                         int* apiVersion);

}  // namespace ios
