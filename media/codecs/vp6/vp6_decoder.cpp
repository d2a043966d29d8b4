// The VP6 operations on a codec handle: the handle and its context, the frame decode with its failure flag,
// publishing the picture, the alpha pairing and the recorded post-processing mode.
#include "media/codecs/vp6/vp6_decoder.h"

#include "media/codecs/vp6/vp6_context.h"

namespace coreplayer::vcodec {

using vp6::VP6DecoderContext;

namespace {

VP6DecoderContext* contextOf(VideoCodecHandle* handle) {
  return handle ? static_cast<VP6DecoderContext*>(handle->context) : nullptr;
}

void clearPublished(VideoCodecHandle* h) {
  if (h->planes) h->planes->y = h->planes->u = h->planes->v = nullptr;
  h->width = h->height = 0;
  h->lumaStride = h->chromaStride = 0;
}

void detachAlpha(VideoCodecHandle* h, VP6DecoderContext* c) {
  h->alphaStride = 0;
  if (h->planes) h->planes->a = nullptr;
  c->alphaWidth = c->alphaHeight = 0;
}

}  // namespace

VideoCodecHandle* vp6DecoderCreate() {
  vp6::vp6InitOnce();
  auto* h = static_cast<VideoCodecHandle*>(codecAllocZeroed(sizeof(VideoCodecHandle), 0));
  if (!h) return nullptr;
  *h = VideoCodecHandle{};
  h->planes = static_cast<YuvPlanes*>(codecAllocZeroed(sizeof(YuvPlanes), 0));
  if (h->planes) *h->planes = YuvPlanes{};
  h->table = yuvTableCreate(0, false);
  h->context = vp6::vp6ContextCreate(0, 0);
  if (!h->planes || !h->table || !h->context) {
    vp6DecoderDestroy(h);
    return nullptr;
  }
  return h;
}

int32_t vp6DecoderDestroy(VideoCodecHandle* h) {
  if (!h) return kVp6Ok;
  yuvTableFree(h->table);
  vp6::vp6ContextDestroy(contextOf(h));
  codecFree(h->planes);
  codecFree(h);
  return kVp6Ok;
}

int32_t vp6DecoderPeekHeader(VideoCodecHandle* h, const uint8_t* bytes, uint32_t length, int32_t* width,
                             int32_t* height) {
  VP6DecoderContext* c = contextOf(h);
  if (!c) return kVp6InvalidHeader;
  clearPublished(h);
  vp6::bitReaderInit(c->raw, bytes, bytes ? length : 0);
  if (!vp6::vp6ParseFrameHeader(*c)) return kVp6InvalidHeader;
  if (width) *width = 8 * c->blockColumns;
  if (height) *height = 8 * c->blockRows;
  return kVp6Ok;
}

int32_t vp6DecoderDecodeFrame(VideoCodecHandle* h, const uint8_t* bytes, uint32_t length) {
  VP6DecoderContext* c = contextOf(h);
  if (!c) return kVp6DecodeFailed;
  c->lastDecodeFailed = vp6::vp6DecodeFrameData(*c, bytes, length) != 0;
  return c->lastDecodeFailed ? kVp6DecodeFailed : kVp6Ok;
}

int32_t vp6DecoderGetFrame(VideoCodecHandle* h, const RgbSurface* surface, int32_t width, int32_t height,
                           void* sink, Vp6FrameSinkCallback callback) {
  VP6DecoderContext* c = contextOf(h);
  if (!c) return kVp6DecodeFailed;
  if (c->alphaWidth != 0 && c->alphaHeight != 0 && (width != c->alphaWidth || height != c->alphaHeight))
    return kVp6SizeMismatch;
  clearPublished(h);
  const vp6::VP6Frame* picture = c->picture;
  if (c->lastDecodeFailed || !picture || !picture->storage) return kVp6DecodeFailed;
  if (callback) {
    YuvPlanes planes;
    planes.y = picture->origin[0];
    planes.u = picture->origin[1];
    planes.v = picture->origin[2];
    planes.a = h->planes->a;
    callback(sink, 0, picture->height, planes, picture->yStride, picture->chromaStride);
  }
  if (picture->width < width || picture->height < height) return kVp6DecodeFailed;
  h->planes->y = picture->origin[0];
  h->planes->u = picture->origin[1];
  h->planes->v = picture->origin[2];
  h->width = width;
  h->height = height;
  h->lumaStride = picture->yStride;
  h->chromaStride = picture->chromaStride;
  if (surface && videoHandleToRgb(h, surface) != kCodecOk) return kVp6ConversionFailed;
  return kVp6Ok;
}

int32_t vp6DecoderGetPlanes(VideoCodecHandle* h, YuvPlanes* planes, int32_t* lumaStride,
                            int32_t* chromaStride, int32_t* alphaStride) {
  return videoHandleGetPlanes(h, planes, lumaStride, chromaStride, alphaStride);
}

int32_t vp6DecoderAttachAlpha(VideoCodecHandle* h, VideoCodecHandle* alpha) {
  VP6DecoderContext* c = contextOf(h);
  if (!c) return kVp6Ok;
  VP6DecoderContext* a = contextOf(alpha);
  if (!a) {
    detachAlpha(h, c);
    return kVp6Ok;
  }
  if (h->width != 0 && h->height != 0 && (h->width != alpha->width || h->height != alpha->height)) {
    detachAlpha(h, c);
    return kVp6SizeMismatch;
  }
  a->alphaOnly = true;
  c->alphaWidth = alpha->width;
  c->alphaHeight = alpha->height;
  h->alphaStride = alpha->lumaStride;
  h->planes->a = alpha->planes ? alpha->planes->y : nullptr;
  return kVp6Ok;
}

int32_t vp6DecoderSetPostProcessing(VideoCodecHandle* h, int32_t mode, bool threaded) {
  VP6DecoderContext* c = contextOf(h);
  if (!c || mode == c->postProcessingMode) return kVp6Ok;
  c->postProcessingMode = mode == -1 ? 0 : mode;
  if (mode >= 1 && mode <= 5)
    c->postProcessingLevel = mode - 1;
  else
    c->postProcessingBudget = threaded ? 140 : 70;
  return kVp6Ok;
}

}  // namespace coreplayer::vcodec
