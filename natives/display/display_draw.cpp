// The content of the display-list nodes as the off-screen draw of the script VM's natives sees it, and the
// draw's security answers.
#include "natives/display/display_draw.h"

#include "natives/display/display_links.h"
#include "natives/display/display_object.h"
#include "natives/events/event_hooks.h"
#include "net/security/security_context.h"
#include "player/core/avm/player_avm_core.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

const SecurityContext* drawContextOf(QZgc::GCObject* context) {
  return SecurityContext::from(context);
}

QZgc::GCObject* gcContextOf(const SecurityContext* context) {
  return const_cast<SecurityContext*>(context);
}

}  // namespace

DrawNode::Content DisplayObjectDrawContent::contentOf(SObject* node, const SecurityContext*) {
  DrawNode::Content content;
  // The node's script object's context, or without one the context of the movie that shows the node.
  QZgc::GCObject* context = nullptr;
  if (DisplayObject* object = asDisplayObject(node->getScriptObject())) {
    context = object->securityContext();
  } else if (ScriptPlayer* movie = movieOf(node)) {
    context = movie->securityContext.get();
  }
  if (context) {
    content.kind = DrawNode::Content::kContext;
    content.context = drawContextOf(context);
  }
  return content;
}

int32_t DisplayDrawSecurity::accessResult(const SecurityContext* caller, const SecurityContext* content) {
  return eventHooksOf(core_).security->getAccessResult(gcContextOf(caller), gcContextOf(content));
}

std::string DisplayDrawSecurity::urlOf(const SecurityContext* context) {
  return core_->securityContextUrl(gcContextOf(context));
}

}  // namespace coreplayer
