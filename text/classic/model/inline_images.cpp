// Inline images float at the left or right edge of the field below the line that reaches their placeholder;
// the lines beside an image take its width and spaces as extra margin, so that text flows around it. From
// SWF 9 an image on the side of another one still beside the lines is stacked below it. The images' display
// objects take the positions and scales computed here.
#include <algorithm>
#include <cmath>

#include "player/movie/node/sobject.h"
#include "text/classic/model/rich_edit.h"
#include "text/classic/model/text_host.h"
#include "vm/gc/alloca_array.h"

namespace textclassic {

namespace {

constexpr int32_t kMaxPixels = 0x7FFF;  // image sizes and spaces are taken up to this many pixels
// The display properties of an image's node (their legacy indexes).
constexpr int32_t kPropertyX = 0, kPropertyY = 1, kPropertyXScale = 2, kPropertyYScale = 3,
                  kPropertyWidth = 8, kPropertyHeight = 9;

int32_t pixels(int32_t v) {
  return std::clamp(v, 0, kMaxPixels);
}

}  // namespace

int32_t RichEdit::lineLeftMargin(int32_t line, const EParaFormat& pf) const {
  return toLayoutUnits(pf.leftMargin + imageMarginOf(line).left, false);
}

int32_t RichEdit::lineRightMargin(int32_t line, const EParaFormat& pf) const {
  return toLayoutUnits(pf.rightMargin + imageMarginOf(line).right, false);
}

namespace {

// The image's full height with its spaces, in layout units.
int32_t imageExtent(const RichEdit& f, const RichEdit::ImageTag& image) {
  return f.toLayoutUnits((pixels(image.height) + 2 * pixels(image.vspace)) * 20, true);
}

// The margin (twips) an image gives the lines beside it.
int32_t imageMargin(const RichEdit::ImageTag& image) {
  return (pixels(image.width) + 2 * pixels(image.hspace) + (image.align ? image.rightX : image.leftX)) * 20;
}

}  // namespace

void RichEdit::startImageLayout() {
  // Every line's margins may change: their runs and metrics are measured again.
  if (!imageMargins.empty())
    for (auto& l : lines) l->invalidate();
  imageMargins.clear();
  imageSumHeight_ = 0;
  imageSumChars_ = 0;
  for (ImageTag& image : images) image.placement = 0;
  if (images.empty() || !images.front().firstInText) return;
  ImageTag& first = images.front();
  first.y = 0;
  first.placement = 2;
  first.wanted = true;
  if (first.height <= 0) return;
  const EParaFormat& pf =
      lineCount() && lines[0]->count() ? paraFormats[lines[0]->chars[0].paraFormat] : paraFormat;
  (first.align ? first.rightX : first.leftX) = (first.align ? pf.rightMargin : pf.leftMargin) / 20;
  imageMargins.resize(1);
  (first.align ? imageMargins[0].right : imageMargins[0].left) = imageMargin(first);
}

void RichEdit::applyImageMargins(int32_t line) {
  if (images.empty() || line < 0 || line >= lineCount()) return;
  const ELine* l = lines[line].get();
  const int32_t n = l->count();
  imageSumChars_ += n;
  imageSumHeight_ += lineMetrics(line).height;
  const EParaFormat& pf = n ? paraFormats[l->chars[0].paraFormat] : paraFormat;
  const int64_t sumHeight = imageSumHeight_;
  for (ImageTag& image : images) {
    if (imageSumChars_ >= image.index && imageSumChars_ - n < image.index) {
      image.placement = 2;
      image.wanted = true;
      image.y = static_cast<int32_t>(std::min<int64_t>(sumHeight, INT32_MAX));
      if (swfVersion >= 9) {
        for (const ImageTag& other : images) {
          if (&other == &image || other.align != image.align) continue;
          if (other.placement == 2) {
            image.y = other.y + imageExtent(*this, other);
            image.placement = 1;
          } else if (other.placement == 1) {
            image.y += imageExtent(*this, other);
          }
        }
      }
      if (image.height > 0)
        (image.align ? image.rightX : image.leftX) = (image.align ? pf.rightMargin : pf.leftMargin) / 20;
    } else if (swfVersion >= 9 && image.placement == 1 && sumHeight >= image.y) {
      image.placement = 2;
    }
    if (image.placement != 2 || image.height <= 0) continue;
    if (sumHeight < int64_t{image.y} + imageExtent(*this, image)) {
      if (static_cast<int32_t>(imageMargins.size()) <= line + 1) imageMargins.resize(line + 2);
      int32_t& side = image.align ? imageMargins[line + 1].right : imageMargins[line + 1].left;
      side = std::max(side, imageMargin(image));
      if (line + 1 < lineCount()) lines[line + 1]->invalidate();
    } else {
      image.placement = 0;
    }
  }
}

void RichEdit::layoutImages() {
  if (images.empty() || lines.empty()) return;
  int32_t last = lineCount() - 1;
  if (last > 0 && lines[last]->count() == 0) last--;
  const int64_t n = lines[last]->count();
  int64_t total = 0;
  for (int32_t i = 0; i < lineCount(); i++) total += lineMetrics(i).height;
  for (ImageTag& image : images) {
    if (image.index > length - n && image.placement == 0 &&
        !(image.firstInText && &image == &images.front())) {
      image.y = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
      image.wanted = true;
      if (swfVersion >= 9)
        for (const ImageTag& other : images)
          if (&other != &image && other.align == image.align && other.placement != 0)
            image.y = std::max(image.y, other.y + imageExtent(*this, other));
    }
  }
  const int32_t above = heightAboveScroll();
  for (ImageTag& image : images) {
    placeImageX(image);
    placeImageY(image, above);
  }
}

void RichEdit::placeImageX(ImageTag& image) {
  const double width = pixels(image.width), space = pixels(image.hspace);
  if (image.align) {
    image.placedX =
        bounds_.width() / 20.0 + (swfVersion < 9 ? -4 : bounds_.xmin / 20.0) - width - space - image.rightX;
  } else {
    image.placedX = space + image.leftX + (swfVersion >= 9 ? bounds_.xmin / 20.0 + 2 : 0);
  }
  if (host && isPositioned(image)) host->setImageProperty(image.content, kPropertyX, image.placedX);
}

void RichEdit::placeImageY(ImageTag& image, int32_t above) {
  if (above < 0) above = heightAboveScroll();
  const int32_t unit = toLayoutUnits(2000, true);
  const double s = unit ? 100.0 / unit : 0;
  double y = s * image.y + pixels(image.vspace) - std::trunc(s * above);
  if (swfVersion >= 9) y += 2 + (bounds_.ymin != 0 ? bounds_.ymin / 20.0 - 2 : 0);
  image.placedY = y;
  if (host && isPositioned(image)) host->setImageProperty(image.content, kPropertyY, image.placedY);
}

const RichEdit::ImageTag* RichEdit::imageAtPoint(int32_t x, int32_t y) const {
  if (images.empty()) return nullptr;
  const int32_t above = const_cast<RichEdit*>(this)->heightAboveScroll();
  for (const ImageTag& image : images) {
    const int64_t w = toLayoutUnits((pixels(image.width) + 2 * pixels(image.hspace)) * 20, false);
    const int64_t h = imageExtent(*this, image);
    const int64_t left = image.align ? viewRect.xmax - w : viewRect.xmin;
    const int64_t top = int64_t{viewRect.ymin} + image.y - above;
    if (x > left && x < left + w && y > top && y < top + h) return &image;
  }
  return nullptr;
}

void RichEdit::removeImages(int64_t begin, int64_t end) {
  if (images.empty() || end <= begin) return;
  auto gone = [&](const ImageTag& image) { return image.index >= begin && image.index < end; };
  // The display objects leave after the list changed: their removal may run script.
  const size_t count = static_cast<size_t>(std::count_if(images.begin(), images.end(), gone));
  QZgc::AllocaArray<coreplayer::SObject*> nodes(QZgc::gcOf(this), 2 * count);
  size_t n = 0;
  for (const ImageTag& image : images) {
    if (!gone(image)) continue;
    nodes[n++] = image.content;
    nodes[n++] = image.clip;
  }
  std::erase_if(images, gone);
  if (count) imagesGeneration_++;
  for (ImageTag& image : images)
    if (image.index >= end) image.index -= end - begin;
  for (size_t i = 0; i + 1 < n; i += 2) removeImageObjects(nodes[i], nodes[i + 1]);
}

void RichEdit::clearImages() {
  if (images.empty()) return;
  removeImages(INT64_MIN, INT64_MAX);
  images.clear();
}

void RichEdit::removeImageObjects(coreplayer::SObject* content, coreplayer::SObject* clip) {
  if (!host) return;
  if (content && content->parent() == node) host->removeImageObject(this, content);
  if (clip && clip->parent() == node) host->removeImageObject(this, clip);
}

void RichEdit::setImageNode(coreplayer::SObject** slot, coreplayer::SObject* value) {
  QZgc::gcOf(this)->writeBarrier(this, slot, value);
}

bool RichEdit::isPositioned(const ImageTag& image) {
  return image.content && (!image.isMediaFile || image.loaded || (image.width > 0 && image.height > 0));
}

void RichEdit::createDueImages() {
  if (!host || creatingImages_ || images.empty() || !node) return;
  creatingImages_ = true;
  bool resized = false;
  const uint32_t generation = imagesGeneration_;
  for (size_t i = 0; i < images.size() && generation == imagesGeneration_; i++)
    if (images[i].wanted && !images[i].attempted) resized |= createImage(i);
  creatingImages_ = false;
  // The lines beside a symbol image follow the size it took from its display object.
  if (resized && generation == imagesGeneration_) reflow(0, 0);
}

bool RichEdit::createImage(size_t i) {
  images[i].attempted = true;
  // Copies: making the object runs script, which may replace the images.
  const std::string source = images[i].source, id = images[i].id;
  const bool checkPolicy = images[i].checkPolicyFile;
  const uint32_t generation = imagesGeneration_;
  bool media = images[i].isMediaFile;
  coreplayer::SObject* made = nullptr;
  int32_t depth = 0;
  const bool script = host->scriptImages(this);
  if (script) {
    const int32_t sandbox = host->sandboxType(movie());
    if (sandbox == 4 || sandbox == 5) media = true;
    if (!media && !source.empty()) {
      bool raised = false;
      made = host->createImageFromClass(this, source, id, &raised);
      if (raised) media = true;
    }
    if (media) made = host->loadImageFromUrl(this, source, id, checkPolicy);
  } else {
    made = host->placeImageSymbol(this, media ? std::string() : source, id, &depth);
  }
  if (!made) return false;
  if (generation != imagesGeneration_ || i >= images.size()) {
    removeImageObjects(made, nullptr);
    return false;
  }
  ImageTag& image = images[i];
  image.isMediaFile = media;
  setImageNode(&image.content, made);
  image.depth = depth;
  if (image.id.empty()) image.id = host->imageName(this, made);
  bool resized = false;
  if (!media) {
    if (image.width > 0 && image.height > 0) {
      host->setImageProperty(made, kPropertyWidth, image.width);
      host->setImageProperty(made, kPropertyHeight, image.height);
    } else {
      const int32_t w = pixels(static_cast<int32_t>(std::lround(host->imageProperty(made, kPropertyWidth))));
      const int32_t h = pixels(static_cast<int32_t>(std::lround(host->imageProperty(made, kPropertyHeight))));
      resized = w != image.width || h != image.height;
      image.width = w;
      image.height = h;
    }
    placeImageX(image);
    placeImageY(image);
    createImageClip(i);
  } else {
    if (image.width > 0 && image.height > 0) {
      placeImageX(image);
      placeImageY(image);
    }
    if (!script) host->loadImageInto(this, made, source, checkPolicy);
  }
  return resized;
}

void RichEdit::createImageClip(size_t i) {
  if (i >= images.size() || images[i].clip || !images[i].content) return;
  const uint32_t generation = imagesGeneration_;
  const SRECT box = bounds_;
  coreplayer::SObject* made =
      host->createImageClip(this, box.width(), std::max(box.height() - 60, 0), images[i].depth);
  if (!made) return;
  if (generation != imagesGeneration_ || i >= images.size() || !images[i].content) {
    removeImageObjects(made, nullptr);
    return;
  }
  setImageNode(&images[i].clip, made);
  images[i].content->setMask(made);
}

void RichEdit::inlineImageLoaded(coreplayer::SObject* loaded, int32_t naturalWidth, int32_t naturalHeight) {
  if (!loaded) return;
  for (size_t i = 0; i < images.size(); i++) {
    if (images[i].content != loaded || !images[i].isMediaFile) continue;
    imageLoaded(images[i].id, naturalWidth, naturalHeight);
    return;
  }
  if (host) imageLoaded(host->imageName(this, loaded), naturalWidth, naturalHeight);
}

bool RichEdit::imageLoaded(const std::string& id, int32_t naturalWidth, int32_t naturalHeight) {
  auto it = std::find_if(images.begin(), images.end(),
                         [&](const ImageTag& image) { return image.isMediaFile && image.id == id; });
  if (it == images.end()) return false;
  const size_t i = static_cast<size_t>(it - images.begin());
  it->loaded = true;
  if (it->width > 0 && it->height > 0) {
    it->scaleX = naturalWidth ? it->width * 100.0 / naturalWidth : 0;
    it->scaleY = naturalHeight ? it->height * 100.0 / naturalHeight : 0;
    if (host && it->content) {
      host->setImageProperty(it->content, kPropertyXScale, it->scaleX);
      host->setImageProperty(it->content, kPropertyYScale, it->scaleY);
      placeImageX(*it);
      placeImageY(*it);
      createImageClip(i);
    }
    return true;
  }
  it->width = pixels(naturalWidth);
  it->height = pixels(naturalHeight);
  if (host && it->content) createImageClip(i);
  reflow(0, 0);
  if (host) {
    if (isLegacyEditText())
      host->queueLegacyEvent(this, TextHost::kLegacyChanged);
    else
      host->dispatchFieldEvent(this, "change");
  }
  if (node) node->setDirty(coreplayer::SObject::kChanged);
  return true;
}

}  // namespace textclassic
