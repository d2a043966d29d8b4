// The loader levels that an uncaught error travels: from a movie's root LoaderInfo to the Loader that loaded
// the movie, and on to the movie that holds that Loader.
#include "natives/display/display_bridge.h"
#include "natives/display/display_links.h"
#include "natives/display/display_object.h"
#include "natives/display/loader_info_object.h"
#include "natives/display/loader_object.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

DisplayObject* rootObjectOfMovie(ScriptPlayer* movie) {
  SObject* node = movie ? movie->displayNode : nullptr;
  return node ? asDisplayObject(static_cast<korvex::ScriptObject*>(node->getScriptObject())) : nullptr;
}

}  // namespace

korvex::ScriptObject* DisplayLoaderPath::rootLoaderInfo(ScriptPlayer* movie) {
  DisplayObject* root = rootObjectOfMovie(movie);
  return root ? DisplayObject::getLoaderInfo(root) : nullptr;
}

QZgc::GCObject* DisplayLoaderPath::rootSecurityContext(ScriptPlayer* movie) {
  DisplayObject* root = rootObjectOfMovie(movie);
  if (root && root->securityContext()) return root->securityContext();
  return movie ? movie->securityContext.get() : nullptr;
}

korvex::ScriptObject* DisplayLoaderPath::loaderOf(korvex::ScriptObject* loaderInfo) {
  auto* info = dynamic_cast<LoaderInfoObject*>(loaderInfo);
  return info ? info->loader.get() : nullptr;
}

QZgc::GCObject* DisplayLoaderPath::securityContextOf(korvex::ScriptObject* loader) {
  DisplayObject* d = asDisplayObject(loader);
  return d ? d->securityContext() : nullptr;
}

ScriptPlayer* DisplayLoaderPath::movieContaining(korvex::ScriptObject* loader) {
  DisplayObject* d = asDisplayObject(loader);
  return movieOf(d ? d->node() : nullptr);
}

korvex::ScriptObject* DisplayLoaderPath::uncaughtErrorEventsOf(korvex::ScriptObject* loaderOrInfo) {
  if (auto* info = dynamic_cast<LoaderInfoObject*>(loaderOrInfo)) return info->uncaughtErrorEvents.get();
  if (auto* loader = dynamic_cast<LoaderObject*>(loaderOrInfo)) return loader->uncaughtErrorEvents.get();
  return nullptr;
}

}  // namespace coreplayer
