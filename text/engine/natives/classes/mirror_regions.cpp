// Event mirrors of a text line: the regions a filled line makes for the atoms of its mirrored elements, the
// region natives, the line's listener test and its dispatch, which forwards what the line hears to the
// mirrors whose regions the pointer is over and tells them "mouseOver" and "mouseOut" as it moves.
#include <algorithm>
#include <cmath>
#include <vector>

#include "natives/events/event_dispatch.h"
#include "natives/events/event_object.h"
#include "natives/events/pointer_key_events.h"
#include "natives/instance_glue.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "text/engine/natives/classes/content_objects.h"
#include "text/engine/natives/classes/engine_natives.h"
#include "text/engine/natives/classes/mirror_region_object.h"
#include "text/engine/natives/classes/text_line_object.h"
#include "vm/core/class_closure.h"
#include "vm/lib/vector_class.h"

namespace coreplayer {

namespace {

namespace en = engine_natives;

constexpr double kTouchTolerance = 0.1;  // pixels

struct Box {
  double left, top, right, bottom;  // pixels, y downwards
};

bool near(double a, double b) {
  return std::fabs(a - b) <= kTouchTolerance;
}

// Grows the box by the atom when it touches one side (in this order); false when it touches none.
bool mergeTouching(Box& box, const Box& atom) {
  if (near(atom.right, box.left)) {
    box.left = atom.left;
  } else if (near(atom.left, box.right)) {
    box.right = atom.right;
  } else if (near(atom.bottom, box.top)) {
    box.top = atom.top;
  } else if (near(atom.top, box.bottom)) {
    box.bottom = atom.bottom;
  } else {
    return false;
  }
  return true;
}

double wholeTwips(double pixels) {
  return std::trunc(pixels * 20) / 20;
}

struct Atom {
  Box box;
  int32_t beginIndex;
};

struct GroupEntry {
  ContentElementObject* group;
};

class RegionBuilder {
 public:
  RegionBuilder(TextLineObject* line, int32_t begin, int32_t contentEnd)
      : line_(line), begin_(begin), contentEnd_(contentEnd) {
    for (int32_t i = 0; i < line->atomCount; i++) {
      if (!line->lookupAtom(TextLineObject::kAtomByIndex, 0, 0, 0, i)) break;
      const AtomCache& a = line->atomCache;
      atoms_.push_back({{a.xMin / 2048.0, a.yMin / 2048.0, a.xMax / 2048.0, a.yMax / 2048.0}, a.beginIndex});
    }
  }

  // Depth first from the block's content; false once an element starts at or after the range's end.
  bool visit(ContentElementObject* e, int32_t s) {
    if (!e) return true;
    if (s >= contentEnd_) return false;
    const int32_t end = s + e->rawTextLength();
    if (s < begin_ && end <= begin_) return true;
    if (auto* group = dynamic_cast<GroupElementObject*>(e)) {
      if (e->eventMirror) stack_.push_back({e});
      int32_t at = s;
      bool more = true;
      for (uint32_t i = 0; more && i < group->count(); i++) {
        ContentElementObject* child = group->child(i);
        more = visit(child, at);
        if (child) at += child->rawTextLength();
      }
      if (e->eventMirror) stack_.pop_back();
      return more;
    }
    if (!e->eventMirror && stack_.empty()) return true;
    if (dynamic_cast<GraphicElementObject*>(e)) {
      if (!e->graphic) return true;
      if (line_->lookupAtom(TextLineObject::kAtomAtCharIndex, 0, 0, s, 0)) {
        const AtomCache& a = line_->atomCache;
        makeRegions(e, {wholeTwips(a.xMin / 2048.0), wholeTwips(a.yMin / 2048.0), wholeTwips(a.xMax / 2048.0),
                        wholeTwips(a.yMax / 2048.0)});
      }
      return true;
    }
    bool open = false;
    Box box{};
    for (const Atom& atom : atoms_) {
      const bool belongs = atom.beginIndex >= s && atom.beginIndex < end && atom.beginIndex >= begin_ &&
                           atom.beginIndex < contentEnd_;
      if (!belongs) {
        if (open) makeRegions(e, box);
        open = false;
      } else if (!open) {
        box = atom.box;
        open = true;
      } else if (!mergeTouching(box, atom.box)) {
        makeRegions(e, box);
        box = atom.box;
      }
    }
    if (open) makeRegions(e, box);
    return true;
  }

 private:
  void makeRegions(ContentElementObject* e, const Box& box) {
    for (const GroupEntry& entry : stack_) makeRegion(entry.group, box);
    if (e->eventMirror) makeRegion(e, box);
  }

  // The last region of the element in this line, else in the previous line while that one is valid.
  TextLineMirrorRegionObject* lastRegionOf(ContentElementObject* e) {
    for (TextLineObject* line : {line_, line_->previousLine.get()}) {
      if (!line || !line->mirrorRegions || !line->isValidity("valid")) continue;
      korvex::ObjectVectorObject* regions = line->mirrorRegions;
      for (uint32_t i = regions->length(); i-- > 0;) {
        auto* region = en::nativeEntry<TextLineMirrorRegionObject>(regions, i);
        if (region && region->element == e) return region;
      }
    }
    return nullptr;
  }

  void makeRegion(ContentElementObject* e, const Box& box) {
    auto* toplevel = static_cast<PlayerToplevel*>(line_->toplevel());
    korvex::ClassClosure* cls =
        toplevel->platformClasses()->lazyGetClass(scripts_platform_ids::kClass_TextLineMirrorRegion);
    korvex::ClassClosure* rectangle = toplevel->platformClass(scripts_platform_ids::kClass_Rectangle);
    if (!cls || !rectangle) return;
    auto* region =
        static_cast<TextLineMirrorRegionObject*>(korvex::createInstanceOf<TextLineMirrorRegionObject>(cls));
    region->textLine = line_;
    region->mirror = e->eventMirror;
    region->element = e;
    region->x = box.left, region->y = box.top;
    region->width = box.right - box.left, region->height = box.bottom - box.top;
    region->bounds = scripts_platform::geom::newInstanceOf(
        rectangle, {region->x, region->y, region->width, region->height});
    if (TextLineMirrorRegionObject* previous = lastRegionOf(e)) {
      region->previousRegion = previous;
      previous->nextRegion = region;
    }
    if (!line_->mirrorRegions) {
      korvex::ClassClosure* elementClass =
          toplevel->platformClass(scripts_platform_ids::kClass_TextLineMirrorRegion);
      line_->mirrorRegions =
          static_cast<korvex::ObjectVectorObject*>(korvex::VectorClass::newVector(toplevel, elementClass, 0));
    }
    korvex::Atom a = region->toAtom();
    line_->mirrorRegions->push(&a, 1);
  }

  TextLineObject* line_;
  int32_t begin_, contentEnd_;
  std::vector<Atom> atoms_;
  std::vector<GroupEntry> stack_;
};

}  // namespace

void TextLineObject::buildMirrorRegions(TextBlockObject* block, int32_t begin, int32_t contentEnd) {
  RegionBuilder builder(this, begin, contentEnd);
  builder.visit(block->content, 0);
}

bool TextLineObject::hasListenersFor(korvex::String* type, bool filterByAccess) {
  if (mirrorRegions && mirrorRegions->length() > 0) {
    if (type && (type->equalsLatin1("mouseMove") || type->equalsLatin1("rollOut"))) return true;
    for (uint32_t i = 0; i < mirrorRegions->length(); i++) {
      auto* region = en::nativeEntry<TextLineMirrorRegionObject>(mirrorRegions, i);
      if (region && region->mirror && region->mirror->hasListenersFor(type, filterByAccess)) return true;
    }
  }
  return ContainerObject::hasListenersFor(type, filterByAccess);
}

void TextLineObject::invokeListeners(EventObject* event, PlayerAvmCore* core, bool currentTargetIsStage) {
  korvex::String* type = event->type();
  if (ContainerObject::hasListenersFor(type, false))
    ContainerObject::invokeListeners(event, core, currentTargetIsStage);
  if (event->propagationStopped() || event->currentTarget() != this || !mirrorRegions ||
      mirrorRegions->length() == 0 || !isValidity("valid"))
    return;
  mirrorEvent(event, core);
}

void TextLineObject::mirrorEvent(EventObject* event, PlayerAvmCore* core) {
  auto* toplevel = static_cast<PlayerToplevel*>(core->toplevel());
  korvex::String* type = event->type();
  std::vector<TextLineMirrorRegionObject*> regions;
  for (uint32_t i = 0; i < mirrorRegions->length(); i++)
    if (auto* region = engine_natives::nativeEntry<TextLineMirrorRegionObject>(mirrorRegions, i))
      regions.push_back(region);
  std::vector<TextLineMirrorRegionObject*> receivers, outs, overs;
  auto* mouse = isInstanceOf(toplevel, scripts_platform_ids::kClass_MouseEvent, event)
                    ? static_cast<MouseEventObject*>(event)
                    : nullptr;
  if (!mouse) {
    receivers = regions;
  } else {
    double x = mouse->localX, y = mouse->localY;
    if (event->target() != this) {
      // Through the stage into this line's space, in whole twips.
      const double stageX = stageCoordinate(event, mouse->localX, mouse->localY, false);
      const double stageY = stageCoordinate(event, mouse->localX, mouse->localY, true);
      SPOINT p{int32_t(std::trunc(stageX * 20)), int32_t(std::trunc(stageY * 20))};
      CorePlayer* player = core->player();
      if (player && node()) player->globalToLocalPoint(node(), &p, false);
      x = p.x / 20.0, y = p.y / 20.0;
    }
    std::vector<TextLineMirrorRegionObject*> hit;
    for (TextLineMirrorRegionObject* r : regions)
      if (x >= r->x && x < r->x + r->width && y >= r->y && y < r->y + r->height) hit.push_back(r);
    auto is = [&](const char* name) { return type && type->equalsLatin1(name); };
    if (is("mouseMove")) {
      receivers = hit;
      for (TextLineMirrorRegionObject* r : regions) {
        const bool inside = std::find(hit.begin(), hit.end(), r) != hit.end();
        if (inside && !r->pointerOver) {
          r->pointerOver = true;
          overs.push_back(r);
        } else if (!inside && r->pointerOver) {
          r->pointerOver = false;
          outs.push_back(r);
        }
      }
    } else if (is("rollOut")) {
      if (event->target() == this) {
        for (TextLineMirrorRegionObject* r : regions) {
          if (!r->pointerOver) continue;
          r->pointerOver = false;
          outs.push_back(r);
        }
      }
    } else if (!is("mouseOver") && !is("mouseOut") && !is("rollOver")) {
      receivers = hit;
    }
  }
  auto isStage = [&](EventDispatcherObject* mirror) {
    return isInstanceOf(toplevel, scripts_platform_ids::kClass_Stage, mirror);
  };
  for (TextLineMirrorRegionObject* r : receivers) {
    EventDispatcherObject* mirror = r->mirror;
    if (!mirror || !mirror->hasListenersFor(type, false)) continue;
    mirror->invokeListeners(event, core, isStage(mirror));
    if (event->immediatePropagationStopped()) break;
  }
  auto tell = [&](const std::vector<TextLineMirrorRegionObject*>& list, const char* name) {
    korvex::String* told = core->internConstantString(name);
    for (TextLineMirrorRegionObject* r : list) {
      EventDispatcherObject* mirror = r->mirror;
      if (!mirror || !mirror->hasListenersFor(told, false)) continue;
      const ModifierKeys keys = modifierKeys();
      CorePlayer* player = core->player();
      const korvex::Atom args[14] = {told->toAtom(),
                                     korvex::kFalseAtom,
                                     korvex::kFalseAtom,
                                     core->doubleToAtom(mouse ? mouse->localX : 0),
                                     core->doubleToAtom(mouse ? mouse->localY : 0),
                                     toAtom(),
                                     korvex::booleanAtom(keys.control),
                                     korvex::booleanAtom(keys.alt),
                                     korvex::booleanAtom(keys.shift),
                                     korvex::booleanAtom(player && player->anyMouseButtonDown()),
                                     korvex::intToAtom(0),
                                     korvex::kFalseAtom,
                                     korvex::kFalseAtom,
                                     korvex::intToAtom(0)};
      EventObject* made = constructEvent(toplevel, scripts_platform_ids::kClass_MouseEvent, 14, args);
      if (!made) continue;
      made->setTarget(this);
      made->setCurrentTarget(this);
      made->setEventPhase(EventObject::kAtTarget);
      mirror->invokeListeners(made, core, isStage(mirror));
    }
  };
  tell(outs, "mouseOut");
  tell(overs, "mouseOver");
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::TextLineMirrorRegionObject;

coreplayer::TextLineObject* TextLineMirrorRegion_get_textLine(TextLineMirrorRegionObject* self) {
  return self->textLine;
}
TextLineMirrorRegionObject* TextLineMirrorRegion_get_nextRegion(TextLineMirrorRegionObject* self) {
  return self->nextRegion;
}
TextLineMirrorRegionObject* TextLineMirrorRegion_get_previousRegion(TextLineMirrorRegionObject* self) {
  return self->previousRegion;
}
coreplayer::EventDispatcherObject* TextLineMirrorRegion_get_mirror(TextLineMirrorRegionObject* self) {
  return self->mirror;
}
coreplayer::ContentElementObject* TextLineMirrorRegion_get_element(TextLineMirrorRegionObject* self) {
  if (!self->textLine || !self->textLine->isValidity("valid"))
    self->toplevel()->throwIllegalOperationError(2160);
  return self->element;
}
coreplayer::RectangleObject* TextLineMirrorRegion_get_bounds(TextLineMirrorRegionObject* self) {
  return self->bounds.get();
}

}  // namespace scripts_platform::natives
