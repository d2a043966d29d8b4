// The GL enumerations the 3D device uses beyond those of the platform layer's face (gl_api.h): limits,
// half floats, the compressed formats, mip filters, cube faces and the extra colour attachments. Kept in
// the device's own namespace so that they never collide with the platform layer's names.
#pragma once

#include "platform/host/gfx/gl_api.h"

namespace coreplayer::gl3d {

using host::gfx::GLenum;

inline constexpr GLenum GL_NONE = 0;
inline constexpr GLenum GL_MAX_VIEWPORT_DIMS = 0x0D3A;
inline constexpr GLenum GL_MAX_CUBE_MAP_TEXTURE_SIZE = 0x851C;
inline constexpr GLenum GL_MAX_VERTEX_UNIFORM_VECTORS = 0x8DFB;
inline constexpr GLenum GL_MAX_FRAGMENT_UNIFORM_VECTORS = 0x8DFD;
inline constexpr GLenum GL_HALF_FLOAT_OES = 0x8D61;
inline constexpr GLenum GL_HALF_FLOAT = 0x140B;
inline constexpr GLenum GL_RGBA16F = 0x881A;
inline constexpr GLenum GL_COMPRESSED_RGB_S3TC_DXT1_EXT = 0x83F0;
inline constexpr GLenum GL_COMPRESSED_RGBA_S3TC_DXT5_EXT = 0x83F3;
inline constexpr GLenum GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG = 0x8C00;
inline constexpr GLenum GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG = 0x8C02;
inline constexpr GLenum GL_COMPRESSED_RGB8_ETC2 = 0x9274;
inline constexpr GLenum GL_COMPRESSED_SRGB8_ETC2 = 0x9275;
inline constexpr GLenum GL_COMPRESSED_RGBA8_ETC2_EAC = 0x9278;
inline constexpr GLenum GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC = 0x9279;
inline constexpr GLenum GL_NEAREST_MIPMAP_NEAREST = 0x2700;
inline constexpr GLenum GL_LINEAR_MIPMAP_NEAREST = 0x2701;
inline constexpr GLenum GL_TEXTURE_BINDING_CUBE_MAP = 0x8514;

}  // namespace coreplayer::gl3d
