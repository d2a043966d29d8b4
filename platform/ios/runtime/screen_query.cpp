#include "platform/ios/runtime/screen_query.h"

#include <algorithm>

#include "platform/host/ui/application.h"
#include "platform/host/ui/screen.h"
#include "platform/host/ui/window.h"
#include "platform/ios/app/ct_utilities.h"

namespace ios {

namespace {

ScreenQuery* gQuery = nullptr;

// The key window's bounds in points; the screen's while there is none (the key window covers it).
host::ui::CGRect keyWindowBounds() {
  host::ui::Application* application = host::ui::Application::sharedApplication();
  host::ui::Window* key = application ? application->keyWindow() : nullptr;
  return key ? key->bounds() : host::ui::Screen::mainScreen().bounds();
}

int32_t truncated(double value) {
  return static_cast<int32_t>(static_cast<float>(value));
}

}  // namespace

ScreenQuery& ScreenQuery::instance() {
  if (!gQuery) gQuery = new ScreenQuery();
  return *gQuery;
}

ScreenQuery::~ScreenQuery() {
  if (gQuery == this) gQuery = nullptr;
}

void ScreenQuery::toScreenEdges(const host::ui::CGRect& points, double scale, double height,
                                int32_t edges[4]) {
  const double x = points.origin.x * scale, y = points.origin.y * scale;
  const double w = points.size.width * scale, h = points.size.height * scale;
  edges[0] = truncated(x);
  edges[1] = truncated(x + w);
  edges[2] = truncated(height - (y + h));
  edges[3] = truncated(height - y);
}

ScreenDescription ScreenQuery::mainScreen() {
  const host::ui::Screen& screen = host::ui::Screen::mainScreen();
  const double scale = CTUtilities::scale();
  const host::ui::CGRect key = keyWindowBounds();
  const double height = (key.origin.y + key.size.height) * scale;
  ScreenDescription record;
  toScreenEdges(screen.bounds(), scale, height, record.bounds);
  toScreenEdges(screen.applicationFrame(), scale, height, record.visibleBounds);
  return record;
}

std::vector<ScreenDescription> ScreenQuery::allScreens() {
  return {mainScreen()};
}

std::vector<ScreenDescription> ScreenQuery::screensForRectangle(int32_t left, int32_t right, int32_t top,
                                                                int32_t bottom) {
  const host::ui::CGRect key = keyWindowBounds();
  const double keyBottom = key.origin.y + key.size.height;
  const double x = left, y = keyBottom - bottom, w = double(right) - left, h = double(bottom) - top;
  // The two rectangles share an area (edges that only touch do not count).
  const bool meets = std::max(x, key.minX()) < std::min(x + w, key.maxX()) &&
                     std::max(y, key.minY()) < std::min(y + h, key.maxY());
  if (!meets) return {};
  return {mainScreen()};
}

}  // namespace ios
