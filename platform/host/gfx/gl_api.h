// The GL face of the platform layer: the GL types and constants the shell uses, and the one table of GL entry
// points through which every GL call of the shell goes. The table is filled once with `eglGetProcAddress`,
// which serves OpenGL ES 1 (the software stage surface) and ES 2/3 (the renderer set-up) alike: the dispatch
// follows the context current on the calling thread. Code above this layer includes this header, never a
// Khronos GL header, and a file that includes this header must not include one either (their macros would
// collide with the constants below, which carry the same names and values).
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::gfx {

using GLenum = unsigned int;
using GLboolean = unsigned char;
using GLbitfield = unsigned int;
using GLbyte = int8_t;
using GLubyte = uint8_t;
using GLshort = int16_t;
using GLushort = uint16_t;
using GLint = int;
using GLuint = unsigned int;
using GLsizei = int;
using GLfloat = float;
using GLclampf = float;
using GLfixed = int32_t;
using GLintptr = intptr_t;
using GLsizeiptr = intptr_t;
using GLchar = char;

// Errors and booleans.
inline constexpr GLenum GL_NO_ERROR = 0;
inline constexpr GLenum GL_INVALID_ENUM = 0x0500;
inline constexpr GLenum GL_INVALID_VALUE = 0x0501;
inline constexpr GLenum GL_INVALID_OPERATION = 0x0502;
inline constexpr GLenum GL_OUT_OF_MEMORY = 0x0505;
inline constexpr GLenum GL_INVALID_FRAMEBUFFER_OPERATION = 0x0506;
inline constexpr GLboolean GL_FALSE = 0;
inline constexpr GLboolean GL_TRUE = 1;

// Strings and state queries.
inline constexpr GLenum GL_VENDOR = 0x1F00;
inline constexpr GLenum GL_RENDERER = 0x1F01;
inline constexpr GLenum GL_VERSION = 0x1F02;
inline constexpr GLenum GL_EXTENSIONS = 0x1F03;
inline constexpr GLenum GL_SHADING_LANGUAGE_VERSION = 0x8B8C;
inline constexpr GLenum GL_MAX_TEXTURE_SIZE = 0x0D33;
inline constexpr GLenum GL_MAX_RENDERBUFFER_SIZE = 0x84E8;
inline constexpr GLenum GL_VIEWPORT = 0x0BA2;
inline constexpr GLenum GL_MAJOR_VERSION = 0x821B;
inline constexpr GLenum GL_MINOR_VERSION = 0x821C;
inline constexpr GLenum GL_NUM_EXTENSIONS = 0x821D;
inline constexpr GLenum GL_TEXTURE_BINDING_2D = 0x8069;
inline constexpr GLenum GL_FRAMEBUFFER_BINDING = 0x8CA6;
inline constexpr GLenum GL_RENDERBUFFER_BINDING = 0x8CA7;
inline constexpr GLenum GL_DRAW_FRAMEBUFFER_BINDING = 0x8CA6;
inline constexpr GLenum GL_READ_FRAMEBUFFER_BINDING = 0x8CAA;
inline constexpr GLenum GL_PIXEL_PACK_BUFFER = 0x88EB;
inline constexpr GLenum GL_PIXEL_PACK_BUFFER_BINDING = 0x88ED;
inline constexpr GLenum GL_PACK_ROW_LENGTH = 0x0D02;
inline constexpr GLenum GL_PACK_SKIP_ROWS = 0x0D03;
inline constexpr GLenum GL_PACK_SKIP_PIXELS = 0x0D04;
inline constexpr GLenum GL_FRAMEBUFFER_BINDING_OES = 0x8CA6;
inline constexpr GLenum GL_RENDERBUFFER_BINDING_OES = 0x8CA7;

// Capabilities, clearing, primitives.
inline constexpr GLenum GL_BLEND = 0x0BE2;
inline constexpr GLenum GL_DEPTH_TEST = 0x0B71;
inline constexpr GLenum GL_SCISSOR_TEST = 0x0C11;
inline constexpr GLenum GL_STENCIL_TEST = 0x0B90;
inline constexpr GLenum GL_DITHER = 0x0BD0;
inline constexpr GLbitfield GL_DEPTH_BUFFER_BIT = 0x0100;
inline constexpr GLbitfield GL_STENCIL_BUFFER_BIT = 0x0400;
inline constexpr GLbitfield GL_COLOR_BUFFER_BIT = 0x4000;
inline constexpr GLenum GL_POINTS = 0;
inline constexpr GLenum GL_LINES = 1;
inline constexpr GLenum GL_LINE_LOOP = 2;
inline constexpr GLenum GL_TRIANGLES = 4;
inline constexpr GLenum GL_TRIANGLE_STRIP = 5;
inline constexpr GLenum GL_TRIANGLE_FAN = 6;
inline constexpr GLenum GL_ZERO = 0;
inline constexpr GLenum GL_ONE = 1;
inline constexpr GLenum GL_SRC_ALPHA = 0x0302;
inline constexpr GLenum GL_ONE_MINUS_SRC_ALPHA = 0x0303;

// Textures and pixel transfer.
inline constexpr GLenum GL_TEXTURE_2D = 0x0DE1;
inline constexpr GLenum GL_TEXTURE0 = 0x84C0;
inline constexpr GLenum GL_TEXTURE_MAG_FILTER = 0x2800;
inline constexpr GLenum GL_TEXTURE_MIN_FILTER = 0x2801;
inline constexpr GLenum GL_TEXTURE_WRAP_S = 0x2802;
inline constexpr GLenum GL_TEXTURE_WRAP_T = 0x2803;
inline constexpr GLenum GL_NEAREST = 0x2600;
inline constexpr GLenum GL_LINEAR = 0x2601;
inline constexpr GLenum GL_CLAMP_TO_EDGE = 0x812F;
inline constexpr GLenum GL_ALPHA = 0x1906;
inline constexpr GLenum GL_RGB = 0x1907;
inline constexpr GLenum GL_RGBA = 0x1908;
inline constexpr GLenum GL_BGRA_EXT = 0x80E1;
inline constexpr GLenum GL_BGRA = 0x80E1;  // the platform's name for the BGRA8888 extension's format
inline constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
inline constexpr GLenum GL_UNSIGNED_SHORT = 0x1403;
inline constexpr GLenum GL_UNSIGNED_INT = 0x1405;
inline constexpr GLenum GL_FLOAT = 0x1406;
inline constexpr GLenum GL_UNSIGNED_SHORT_5_6_5 = 0x8363;
inline constexpr GLenum GL_UNPACK_ROW_LENGTH = 0x0CF2;
inline constexpr GLenum GL_UNPACK_ALIGNMENT = 0x0CF5;
inline constexpr GLenum GL_PACK_ALIGNMENT = 0x0D05;
inline constexpr GLenum GL_TEXTURE_ENV = 0x2300;
inline constexpr GLenum GL_TEXTURE_ENV_MODE = 0x2200;
inline constexpr GLenum GL_MODULATE = 0x2100;
inline constexpr GLenum GL_REPLACE = 0x1E01;

// Shaders, programs, buffers and the sampler state of OpenGL ES 2/3 programs.
inline constexpr GLenum GL_FRAGMENT_SHADER = 0x8B30;
inline constexpr GLenum GL_VERTEX_SHADER = 0x8B31;
inline constexpr GLenum GL_COMPILE_STATUS = 0x8B81;
inline constexpr GLenum GL_LINK_STATUS = 0x8B82;
inline constexpr GLenum GL_INFO_LOG_LENGTH = 0x8B84;
inline constexpr GLenum GL_ARRAY_BUFFER = 0x8892;
inline constexpr GLenum GL_ELEMENT_ARRAY_BUFFER = 0x8893;
inline constexpr GLenum GL_STATIC_DRAW = 0x88E4;
inline constexpr GLenum GL_TEXTURE_CUBE_MAP = 0x8513;
inline constexpr GLenum GL_TEXTURE_CUBE_MAP_POSITIVE_X = 0x8515;
inline constexpr GLenum GL_REPEAT = 0x2901;
inline constexpr GLenum GL_MIRRORED_REPEAT = 0x8370;

// Fixed-function state of OpenGL ES 1.
inline constexpr GLenum GL_VERTEX_ARRAY = 0x8074;
inline constexpr GLenum GL_COLOR_ARRAY = 0x8076;
inline constexpr GLenum GL_TEXTURE_COORD_ARRAY = 0x8078;
inline constexpr GLenum GL_MODELVIEW = 0x1700;
inline constexpr GLenum GL_PROJECTION = 0x1701;
inline constexpr GLenum GL_TEXTURE = 0x1702;

// Framebuffers and renderbuffers (the OES names of OpenGL ES 1 have the same values).
inline constexpr GLenum GL_FRAMEBUFFER = 0x8D40;
inline constexpr GLenum GL_READ_FRAMEBUFFER = 0x8CA8;
inline constexpr GLenum GL_DRAW_FRAMEBUFFER = 0x8CA9;
inline constexpr GLenum GL_RENDERBUFFER = 0x8D41;
inline constexpr GLenum GL_COLOR_ATTACHMENT0 = 0x8CE0;
inline constexpr GLenum GL_DEPTH_ATTACHMENT = 0x8D00;
inline constexpr GLenum GL_STENCIL_ATTACHMENT = 0x8D20;
inline constexpr GLenum GL_RENDERBUFFER_WIDTH = 0x8D42;
inline constexpr GLenum GL_RENDERBUFFER_HEIGHT = 0x8D43;
inline constexpr GLenum GL_RENDERBUFFER_INTERNAL_FORMAT = 0x8D44;
inline constexpr GLenum GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE = 0x8CD0;
inline constexpr GLenum GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME = 0x8CD1;
inline constexpr GLenum GL_FRAMEBUFFER_COMPLETE = 0x8CD5;
inline constexpr GLenum GL_RGBA8 = 0x8058;
inline constexpr GLenum GL_RGB565 = 0x8D62;
inline constexpr GLenum GL_DEPTH_COMPONENT16 = 0x81A5;
inline constexpr GLenum GL_DEPTH_COMPONENT24 = 0x81A6;
inline constexpr GLenum GL_DEPTH24_STENCIL8 = 0x88F0;
inline constexpr GLenum GL_FRAMEBUFFER_OES = 0x8D40;
inline constexpr GLenum GL_RENDERBUFFER_OES = 0x8D41;
inline constexpr GLenum GL_COLOR_ATTACHMENT0_OES = 0x8CE0;
inline constexpr GLenum GL_DEPTH_ATTACHMENT_OES = 0x8D00;
inline constexpr GLenum GL_RENDERBUFFER_WIDTH_OES = 0x8D42;
inline constexpr GLenum GL_RENDERBUFFER_HEIGHT_OES = 0x8D43;
inline constexpr GLenum GL_FRAMEBUFFER_COMPLETE_OES = 0x8CD5;
inline constexpr GLenum GL_RGBA8_OES = 0x8058;
inline constexpr GLenum GL_RGB565_OES = 0x8D62;
inline constexpr GLenum GL_DEPTH_COMPONENT24_OES = 0x81A6;

// Programmable pipeline of OpenGL ES 2/3: shaders, programs, attributes and buffers.
inline constexpr GLenum GL_MAX_VERTEX_ATTRIBS = 0x8869;
inline constexpr GLenum GL_MAX_SAMPLES = 0x8D57;
inline constexpr GLenum GL_CURRENT_PROGRAM = 0x8B8D;
inline constexpr GLenum GL_DYNAMIC_DRAW = 0x88E8;
inline constexpr GLenum GL_STREAM_DRAW = 0x88E0;

// Fragment operations: blending, depth, stencil, culling.
inline constexpr GLenum GL_CULL_FACE = 0x0B44;
inline constexpr GLenum GL_FRONT = 0x0404;
inline constexpr GLenum GL_BACK = 0x0405;
inline constexpr GLenum GL_FRONT_AND_BACK = 0x0408;
inline constexpr GLenum GL_CW = 0x0900;
inline constexpr GLenum GL_CCW = 0x0901;
inline constexpr GLenum GL_NEVER = 0x0200;
inline constexpr GLenum GL_LESS = 0x0201;
inline constexpr GLenum GL_EQUAL = 0x0202;
inline constexpr GLenum GL_LEQUAL = 0x0203;
inline constexpr GLenum GL_GREATER = 0x0204;
inline constexpr GLenum GL_NOTEQUAL = 0x0205;
inline constexpr GLenum GL_GEQUAL = 0x0206;
inline constexpr GLenum GL_ALWAYS = 0x0207;
inline constexpr GLenum GL_KEEP = 0x1E00;
inline constexpr GLenum GL_INCR = 0x1E02;
inline constexpr GLenum GL_DECR = 0x1E03;
inline constexpr GLenum GL_INVERT = 0x150A;
inline constexpr GLenum GL_FUNC_ADD = 0x8006;
inline constexpr GLenum GL_FUNC_SUBTRACT = 0x800A;
inline constexpr GLenum GL_FUNC_REVERSE_SUBTRACT = 0x800B;
inline constexpr GLenum GL_SRC_COLOR = 0x0300;
inline constexpr GLenum GL_ONE_MINUS_SRC_COLOR = 0x0301;
inline constexpr GLenum GL_DST_ALPHA = 0x0304;
inline constexpr GLenum GL_ONE_MINUS_DST_ALPHA = 0x0305;
inline constexpr GLenum GL_DST_COLOR = 0x0306;
inline constexpr GLenum GL_ONE_MINUS_DST_COLOR = 0x0307;
inline constexpr GLenum GL_INCR_WRAP = 0x8507;
inline constexpr GLenum GL_DECR_WRAP = 0x8508;
inline constexpr GLbitfield GL_COVERAGE_BUFFER_BIT_NV = 0x8000;

// More textures, framebuffer and renderbuffer names of OpenGL ES 2/3.
inline constexpr GLenum GL_TEXTURE1 = 0x84C1;
inline constexpr GLenum GL_TEXTURE2 = 0x84C2;
inline constexpr GLenum GL_NEAREST_MIPMAP_LINEAR = 0x2702;
inline constexpr GLenum GL_LINEAR_MIPMAP_LINEAR = 0x2703;
inline constexpr GLenum GL_UNSIGNED_SHORT_4_4_4_4 = 0x8033;
inline constexpr GLenum GL_UNSIGNED_SHORT_5_5_5_1 = 0x8034;
inline constexpr GLenum GL_LUMINANCE = 0x1909;
inline constexpr GLenum GL_LUMINANCE_ALPHA = 0x190A;
inline constexpr GLenum GL_RGBA4 = 0x8056;
inline constexpr GLenum GL_DEPTH_COMPONENT = 0x1902;
inline constexpr GLenum GL_STENCIL_INDEX8 = 0x8D48;
inline constexpr GLenum GL_DEPTH_STENCIL_ATTACHMENT = 0x821A;
inline constexpr GLenum GL_COLOR = 0x1800;
inline constexpr GLenum GL_DEPTH = 0x1801;
inline constexpr GLenum GL_STENCIL = 0x1802;
inline constexpr GLenum GL_TEXTURE_EXTERNAL_OES = 0x8D65;
inline constexpr GLenum GL_GENERATE_MIPMAP_HINT = 0x8192;
inline constexpr GLenum GL_DONT_CARE = 0x1100;
inline constexpr GLenum GL_FASTEST = 0x1101;
inline constexpr GLenum GL_NICEST = 0x1102;

// The entry points: X(result, name, (parameters), (arguments)). One list gives the table's members, the names
// looked up, and the recording thunks of `GLCallRecorder`, so they cannot drift apart. An entry point that
// the current context's API lacks is still filled (the dispatch stub), but calling it is an error of the
// caller: OpenGL ES 1 code uses the OES framebuffer names, ES 2/3 code the core ones.
#define TARRO_GL_FUNCTIONS(X)                                                                                \
  /* Common to OpenGL ES 1 and 2/3. */                                                                       \
  X(void, glActiveTexture, (GLenum texture), (texture))                                                      \
  X(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer))                                    \
  X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))                                 \
  X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                                 \
  X(void, glClear, (GLbitfield mask), (mask))                                                                \
  X(void, glClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),                           \
    (red, green, blue, alpha))                                                                               \
  X(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                              \
  X(void, glDisable, (GLenum cap), (cap))                                                                    \
  X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                     \
  X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),                    \
    (mode, count, type, indices))                                                                            \
  X(void, glEnable, (GLenum cap), (cap))                                                                     \
  X(void, glFinish, (), ())                                                                                  \
  X(void, glFlush, (), ())                                                                                   \
  X(void, glGenTextures, (GLsizei n, GLuint * textures), (n, textures))                                      \
  X(GLenum, glGetError, (), ())                                                                              \
  X(void, glGetIntegerv, (GLenum pname, GLint * data), (pname, data))                                        \
  X(const GLubyte*, glGetString, (GLenum name), (name))                                                      \
  X(GLboolean, glIsTexture, (GLuint texture), (texture))                                                     \
  X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))                                        \
  X(void, glReadPixels,                                                                                      \
    (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels),             \
    (x, y, width, height, format, type, pixels))                                                             \
  X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))               \
  X(void, glTexImage2D,                                                                                      \
    (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,          \
     GLenum format, GLenum type, const void* pixels),                                                        \
    (target, level, internalformat, width, height, border, format, type, pixels))                            \
  X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))               \
  X(void, glTexSubImage2D,                                                                                   \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, \
     GLenum type, const void* pixels),                                                                       \
    (target, level, xoffset, yoffset, width, height, format, type, pixels))                                  \
  X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))              \
  /* OpenGL ES 1 fixed function. */                                                                          \
  X(void, glColor4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha))   \
  X(void, glDisableClientState, (GLenum array), (array))                                                     \
  X(void, glEnableClientState, (GLenum array), (array))                                                      \
  X(void, glLoadIdentity, (), ())                                                                            \
  X(void, glMatrixMode, (GLenum mode), (mode))                                                               \
  X(void, glOrthof, (GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f), (l, r, b, t, n, f))  \
  X(void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),                 \
    (size, type, stride, pointer))                                                                           \
  X(void, glTexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param))                     \
  X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),                   \
    (size, type, stride, pointer))                                                                           \
  /* OpenGL ES 1 framebuffer objects (OES) and the discard extension. */                                     \
  X(void, glBindFramebufferOES, (GLenum target, GLuint framebuffer), (target, framebuffer))                  \
  X(void, glBindRenderbufferOES, (GLenum target, GLuint renderbuffer), (target, renderbuffer))               \
  X(GLenum, glCheckFramebufferStatusOES, (GLenum target), (target))                                          \
  X(void, glDeleteFramebuffersOES, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))               \
  X(void, glDeleteRenderbuffersOES, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))            \
  X(void, glFramebufferRenderbufferOES,                                                                      \
    (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),                      \
    (target, attachment, renderbuffertarget, renderbuffer))                                                  \
  X(void, glFramebufferTexture2DOES,                                                                         \
    (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),                       \
    (target, attachment, textarget, texture, level))                                                         \
  X(void, glGenFramebuffersOES, (GLsizei n, GLuint * framebuffers), (n, framebuffers))                       \
  X(void, glGenRenderbuffersOES, (GLsizei n, GLuint * renderbuffers), (n, renderbuffers))                    \
  X(void, glGetRenderbufferParameterivOES, (GLenum target, GLenum pname, GLint * params),                    \
    (target, pname, params))                                                                                 \
  X(GLboolean, glIsRenderbufferOES, (GLuint renderbuffer), (renderbuffer))                                   \
  X(void, glRenderbufferStorageOES, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),   \
    (target, internalformat, width, height))                                                                 \
  X(void, glDiscardFramebufferEXT, (GLenum target, GLsizei numAttachments, const GLenum* attachments),       \
    (target, numAttachments, attachments))                                                                   \
  /* OpenGL ES 2/3 framebuffer objects and queries. */                                                       \
  X(void, glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))                     \
  X(void, glBindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))                  \
  X(GLenum, glCheckFramebufferStatus, (GLenum target), (target))                                             \
  X(void, glDeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))                  \
  X(void, glDeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))               \
  X(void, glFramebufferRenderbuffer,                                                                         \
    (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),                      \
    (target, attachment, renderbuffertarget, renderbuffer))                                                  \
  X(void, glFramebufferTexture2D,                                                                            \
    (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),                       \
    (target, attachment, textarget, texture, level))                                                         \
  X(void, glGenFramebuffers, (GLsizei n, GLuint * framebuffers), (n, framebuffers))                          \
  X(void, glGenRenderbuffers, (GLsizei n, GLuint * renderbuffers), (n, renderbuffers))                       \
  X(void, glGetFramebufferAttachmentParameteriv,                                                             \
    (GLenum target, GLenum attachment, GLenum pname, GLint * params), (target, attachment, pname, params))   \
  X(void, glGetRenderbufferParameteriv, (GLenum target, GLenum pname, GLint * params),                       \
    (target, pname, params))                                                                                 \
  X(const GLubyte*, glGetStringi, (GLenum name, GLuint index), (name, index))                                \
  X(void, glInvalidateFramebuffer, (GLenum target, GLsizei numAttachments, const GLenum* attachments),       \
    (target, numAttachments, attachments))                                                                   \
  X(GLboolean, glIsRenderbuffer, (GLuint renderbuffer), (renderbuffer))                                      \
  X(void, glRenderbufferStorage, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),      \
    (target, internalformat, width, height))                                                                 \
  X(void, glRenderbufferStorageMultisample,                                                                  \
    (GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height),                  \
    (target, samples, internalformat, width, height))                                                        \
  X(void, glBlitFramebuffer,                                                                                 \
    (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1, \
     GLbitfield mask, GLenum filter),                                                                        \
    (srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter))                                  \
  X(void, glCopyTexSubImage2D,                                                                               \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,              \
     GLsizei height),                                                                                        \
    (target, level, xoffset, yoffset, x, y, width, height))                                                  \
  X(void, glGenerateMipmap, (GLenum target), (target))                                                       \
  /* OpenGL ES 2/3 shaders and programs. */                                                                  \
  X(void, glAttachShader, (GLuint program, GLuint shader), (program, shader))                                \
  X(void, glBindAttribLocation, (GLuint program, GLuint index, const GLchar* name), (program, index, name))  \
  X(void, glCompileShader, (GLuint shader), (shader))                                                        \
  X(GLuint, glCreateProgram, (), ())                                                                         \
  X(GLuint, glCreateShader, (GLenum type), (type))                                                           \
  X(void, glDeleteProgram, (GLuint program), (program))                                                      \
  X(void, glDeleteShader, (GLuint shader), (shader))                                                         \
  X(void, glDetachShader, (GLuint program, GLuint shader), (program, shader))                                \
  X(GLint, glGetAttribLocation, (GLuint program, const GLchar* name), (program, name))                       \
  X(void, glGetProgramiv, (GLuint program, GLenum pname, GLint * params), (program, pname, params))          \
  X(void, glGetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog),        \
    (program, bufSize, length, infoLog))                                                                     \
  X(void, glGetShaderiv, (GLuint shader, GLenum pname, GLint * params), (shader, pname, params))             \
  X(void, glGetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * infoLog),          \
    (shader, bufSize, length, infoLog))                                                                      \
  X(GLint, glGetUniformLocation, (GLuint program, const GLchar* name), (program, name))                      \
  X(GLboolean, glIsProgram, (GLuint program), (program))                                                     \
  X(void, glLinkProgram, (GLuint program), (program))                                                        \
  X(void, glShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length),  \
    (shader, count, string, length))                                                                         \
  X(void, glUseProgram, (GLuint program), (program))                                                         \
  X(void, glValidateProgram, (GLuint program), (program))                                                    \
  /* OpenGL ES 2/3 uniforms. */                                                                              \
  X(void, glUniform1f, (GLint location, GLfloat v0), (location, v0))                                         \
  X(void, glUniform2f, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1))                         \
  X(void, glUniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2), (location, v0, v1, v2))         \
  X(void, glUniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3),                     \
    (location, v0, v1, v2, v3))                                                                              \
  X(void, glUniform1i, (GLint location, GLint v0), (location, v0))                                           \
  X(void, glUniform1fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))     \
  X(void, glUniform2fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))     \
  X(void, glUniform3fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))     \
  X(void, glUniform4fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))     \
  X(void, glUniformMatrix3fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),    \
    (location, count, transpose, value))                                                                     \
  X(void, glUniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),    \
    (location, count, transpose, value))                                                                     \
  /* OpenGL ES 2/3 vertex attributes and buffers. */                                                         \
  X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),                    \
    (target, size, data, usage))                                                                             \
  X(void, glBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),              \
    (target, offset, size, data))                                                                            \
  X(void, glDeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers))                                 \
  X(void, glDisableVertexAttribArray, (GLuint index), (index))                                               \
  X(void, glEnableVertexAttribArray, (GLuint index), (index))                                                \
  X(void, glGenBuffers, (GLsizei n, GLuint * buffers), (n, buffers))                                         \
  X(void, glVertexAttribPointer,                                                                             \
    (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer),      \
    (index, size, type, normalized, stride, pointer))                                                        \
  /* The 3D device's draws, instancing, compressed levels and render targets. */                             \
  X(void, glStencilFuncSeparate, (GLenum face, GLenum func, GLint ref, GLuint mask),                         \
    (face, func, ref, mask))                                                                                 \
  X(void, glVertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (index, x, y, z, w)) \
  X(void, glVertexAttribDivisor, (GLuint index, GLuint divisor), (index, divisor))                           \
  X(void, glDrawElementsInstanced,                                                                           \
    (GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instancecount),                   \
    (mode, count, type, indices, instancecount))                                                             \
  X(void, glCompressedTexImage2D,                                                                            \
    (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border,         \
     GLsizei imageSize, const void* data),                                                                   \
    (target, level, internalformat, width, height, border, imageSize, data))                                 \
  X(void, glDrawBuffers, (GLsizei n, const GLenum* bufs), (n, bufs))                                         \
  X(void, glCopyTexImage2D,                                                                                  \
    (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height,     \
     GLint border),                                                                                          \
    (target, level, internalformat, x, y, width, height, border))                                            \
  /* Blending, depth, stencil, colour mask, culling and hints. */                                            \
  X(void, glBlendColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),                           \
    (red, green, blue, alpha))                                                                               \
  X(void, glBlendEquation, (GLenum mode), (mode))                                                            \
  X(void, glBlendEquationSeparate, (GLenum modeRGB, GLenum modeAlpha), (modeRGB, modeAlpha))                 \
  X(void, glBlendFuncSeparate, (GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha),             \
    (srcRGB, dstRGB, srcAlpha, dstAlpha))                                                                    \
  X(void, glClearDepthf, (GLfloat d), (d))                                                                   \
  X(void, glClearStencil, (GLint s), (s))                                                                    \
  X(void, glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha),                    \
    (red, green, blue, alpha))                                                                               \
  X(void, glCullFace, (GLenum mode), (mode))                                                                 \
  X(void, glDepthFunc, (GLenum func), (func))                                                                \
  X(void, glDepthMask, (GLboolean flag), (flag))                                                             \
  X(void, glFrontFace, (GLenum mode), (mode))                                                                \
  X(void, glHint, (GLenum target, GLenum mode), (target, mode))                                              \
  X(GLboolean, glIsEnabled, (GLenum cap), (cap))                                                             \
  X(void, glLineWidth, (GLfloat width), (width))                                                             \
  X(void, glStencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))                           \
  X(void, glStencilMask, (GLuint mask), (mask))                                                              \
  X(void, glStencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass))                      \
  X(void, glStencilOpSeparate, (GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass),                    \
    (face, sfail, dpfail, dppass))

// The table. Members carry the GL names, so GL code reads as GL code: `gl().glBindTexture(GL_TEXTURE_2D, t)`.
struct GLFunctions {
#define TARRO_GL_MEMBER(result, name, params, args) result(*name) params = nullptr;
  TARRO_GL_FUNCTIONS(TARRO_GL_MEMBER)
#undef TARRO_GL_MEMBER
};

// The process's table, filled on first use (thread-safe). While a `GLCallRecorder` lives, its members are the
// recorder's thunks.
const GLFunctions& gl();

}  // namespace host::gfx
