// AVM1MovieObject: its place on the core's list, its creation for a Loader's legacy movie, its detach and
// the core's teardown pass over the list.
#include "natives/display/avm1_movie_object.h"

#include "natives/display/loader_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/placement.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"

namespace coreplayer {

AVM1MovieObject::AVM1MovieObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : DisplayObject(vtable, delegate) {
  listCore()->linkLegacyMovie(this);
}

AVM1MovieObject::~AVM1MovieObject() {
  if (listed) listCore()->unlinkLegacyMovie(this);
}

AVM1MovieObject* AVM1MovieObject::createFor(LoaderObject* loader, ScriptPlayer* movie) {
  SObject* root = movie ? movie->displayNode : nullptr;
  if (!loader || !root || root->getScriptObject()) return nullptr;
  auto* core = static_cast<PlayerAvmCore*>(loader->core());
  auto* toplevel = static_cast<PlayerToplevel*>(loader->toplevel());
  korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_AVM1Movie);
  // The object belongs to the legacy movie's own context, under the domain of the code that made the Loader.
  korvex::DomainEnv* domain = nullptr;
  if (auto* creator = static_cast<PlayerCodeContext*>(loader->getCreatorCodeContext()))
    domain = creator->domainEnv();
  PlayerCodeContext* context =
      PlayerCodeContext::create(core->gc(), domain, movie, movie->securityContext.get());
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kReportUncaught);
  try {
    auto* made = static_cast<AVM1MovieObject*>(core->createLegacyMovieObject(cls, root, context));
    frame.endTry();
    return made;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    core->reportUncaughtExceptionInContext(thrown.exception, context->securityContext(), toplevel);
    return nullptr;
  }
}

void AVM1MovieObject::detach() {
  SObject* n = node();
  if (!n) return;
  CorePlayer* player = listCore()->player();
  if (player && !(n->flags & SObject::kRemoved)) DisplayList::removeLegacyMovieNode(player->placement(), n);
  setSObject(nullptr);
}

void AVM1MovieObject::tearDown(PlayerAvmCore* core, bool closing) {
  for (AVM1MovieObject* m = firstOf(core); m; m = m->nextMovie()) {
    if ((*QZgc::bitsOf(m) & QZgc::kFreeItem) != QZgc::kMarked) m->setSObject(nullptr);
    if (closing) m->LegacyMovieLinks::coreClosing = true;
  }
}

}  // namespace coreplayer
