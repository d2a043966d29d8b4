// The error ids the 3D natives raise, each named once for all of them (the texts are the player's message
// table's).
#pragma once

#include <cstdint>

namespace coreplayer::stage3d_errors {

inline constexpr int32_t kInvalidParameter = 2004;
inline constexpr int32_t kInvalidBitmapData = 2015;
inline constexpr int32_t kBadInputSize = 3669;
inline constexpr int32_t kBufferTooBig = 3670;
inline constexpr int32_t kBufferZeroSize = 3671;
inline constexpr int32_t kBufferCreationFailed = 3672;
inline constexpr int32_t kCubeSide = 3673;
inline constexpr int32_t kMipLevelTooLarge = 3674;
inline constexpr int32_t kFormatMismatch = 3675;
inline constexpr int32_t kTextureDecodingFailed = 3677;
inline constexpr int32_t kTextureNotSquare = 3678;
inline constexpr int32_t kTextureSizeMismatch = 3679;
inline constexpr int32_t kTextureSizeZero = 3681;
inline constexpr int32_t kTextureNotPowerOfTwo = 3682;
inline constexpr int32_t kTextureTooBig = 3683;
inline constexpr int32_t kTextureCreationFailed = 3684;
inline constexpr int32_t kTooManyDrawCalls = 3690;
inline constexpr int32_t kResourceLimit = 3691;
inline constexpr int32_t kDisposed = 3694;
inline constexpr int32_t kCubeTooBig = 3705;
inline constexpr int32_t kDescriptorDepthMismatch = 3709;
inline constexpr int32_t kOperationFailed = 3710;
inline constexpr int32_t kStreamingLevelsTooLarge = 3711;
inline constexpr int32_t kOldProfileOutputs = 3724;
inline constexpr int32_t kSharedByteArray = 3735;
inline constexpr int32_t kFormatNotInProfile = 3759;
inline constexpr int32_t kRectangleFormat = 3762;
inline constexpr int32_t kNeedsBaselineOrExtended = 3765;
inline constexpr int32_t kRectangleTooBig = 3766;
inline constexpr int32_t kColorOutputIndex = 3770;
inline constexpr int32_t k2DSurfaceSelector = 3771;
inline constexpr int32_t kCubeSurfaceSelector = 3772;
inline constexpr int32_t kRectangleSurfaceSelector = 3773;
inline constexpr int32_t kNeedsStandard = 3779;
inline constexpr int32_t kBackBufferWidthRange = 3780;
inline constexpr int32_t kNeedsBaseline = 3782;
inline constexpr int32_t kBackBufferHeightRange = 3781;
inline constexpr int32_t kInstancesPerElement = 3784;
inline constexpr int32_t kNeedsStandardExtended = 3787;
inline constexpr int32_t kTextureUploadFailed = 3790;
inline constexpr int32_t kAsyncMipLevel = 3791;
inline constexpr int32_t kPermissionDenied = 3800;
inline constexpr int32_t kOffsetOutsideStage = 3802;
inline constexpr int32_t kLittleEndianPrograms = 3612;
inline constexpr int32_t kProgramTooShort = 3615;

}  // namespace coreplayer::stage3d_errors
