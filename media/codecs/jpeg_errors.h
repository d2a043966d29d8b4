// The JPEG library's error handling as the codecs use it. The library reports a fatal error through
// error_exit and must not return to it; the documented way out is a jump back to the call that handed it
// the data, so only plain C state may lie between the two. Warnings are not written anywhere: the result
// tells the caller.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace coreplayer::jpeg {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf exit;
};

inline void exitOnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->exit, 1);
}

inline void ignoreMessage(j_common_ptr) {}

// Points `decoder` at `errors`, set up as above.
inline void useErrors(jpeg_decompress_struct* decoder, ErrorManager* errors) {
  decoder->err = jpeg_std_error(&errors->base);
  errors->base.error_exit = exitOnError;
  errors->base.output_message = ignoreMessage;
}

}  // namespace coreplayer::jpeg
