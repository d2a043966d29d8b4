// The asynchronous cross-domain check of an import: the host queues it and answers it once. It holds counted
// handles of both movies, so either may go away meanwhile; an importer that went away is left alone, an
// exporter that went away gives a binding without aliases.
#pragma once

#include "player/movie/timeline/array_list.h"

namespace QZgc {
class GCObject;
}

namespace coreplayer {

struct ImportCheck {
  ScriptPlayerHandle* importer = nullptr;
  ScriptPlayerHandle* exporter = nullptr;
  QZgc::GCObject* importerContext = nullptr;  // kept alive by the importer's script object
  bool exactDomains = false;

  static ImportCheck* create(ScriptPlayer* importer, ScriptPlayer* exporter);
  // The answer: the binding proper runs (characters bound only when allowed); the request is freed.
  static void complete(ImportCheck* check, bool allowed);
  // No answer will come (the host dropped the request): the importer is no longer marked as checking, so
  // its pending import is tried again; the request is freed.
  static void cancel(ImportCheck* check);

 private:
  static void release(ImportCheck* check);
};

}  // namespace coreplayer
