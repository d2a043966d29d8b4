// The compiled members of vexil.display::InteractiveObject: its pop-up menu. The constructor and the
// contextMenu setter register the "contextMenu" listener (a non-container from its construction, a
// container once its menu is assigned); the getter builds a text field's menu lazily, either a context
// menu with clipboard items or the default edit menu, whose five items send their edit commands through
// closures that capture this object and the menu's activation; the listener brings the menu up to date
// and shows it. The natives behind the text-field questions and the commands belong to the display list.
//
// The accesses that script code makes untyped (on the menu as an Object, on this object's private
// clipboard members) go through the class's late-bound names, which see its private namespace as well as
// the public one; typed accesses go through the receiver's method table, so overrides run.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/traits.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using coreplayer::InteractiveObject;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::ScriptObject;
using scripts_core::callVirtual;

namespace {

Atom atomOf(ScriptObject* object) {
  return object ? object->toAtom() : korvex::kNullObjectAtom;
}
Atom boolean(bool value) {
  return value ? korvex::kTrueAtom : korvex::kFalseAtom;
}
Atom text(MethodEnv* env, const char* value) {
  return env->core()->internStringLatin1(value)->toAtom();
}
ScriptObject* objectOrNull(Atom value) {
  return korvex::isObject(value) && !korvex::isNull(value)
             ? reinterpret_cast<ScriptObject*>(korvex::atomPointer(value))
             : nullptr;
}

// A name of the block's pool: a late-bound name of the class, or a trait's own name.
korvex::Multiname poolName(MethodEnv* env, uint32_t id) {
  korvex::Multiname name;
  env->method()->pool()->parseMultinameAt(id, name);
  return name;
}

bool ask(MethodFrame* frame, InteractiveObject* self, uint32_t dispatchId) {
  return korvex::aotToBoolean(frame, callVirtual(frame, dispatchId, self->toAtom(), {}));
}

// new C() for a class of the library, as the script's `new` finds it.
Atom construct(MethodFrame* frame, int32_t classIndex, uint32_t nameId, std::initializer_list<Atom> args) {
  Atom cls = geom::libraryClass(frame, classIndex, nameId)->toAtom();
  QZgc::AllocaArray<Atom> argv(frame->env()->core()->gc(), {cls}, args);
  return korvex::aotConstruct(frame, cls, int32_t(argv.size()), argv.data());
}

// target.name(args...) late-bound (null or undefined target: TypeError 1009 or 1010).
Atom callLate(MethodFrame* frame, uint32_t nameId, Atom target, std::initializer_list<Atom> args) {
  korvex::Multiname name = poolName(frame->env(), nameId);
  QZgc::AllocaArray<Atom> argv(frame->env()->core()->gc(), {target}, args);
  return korvex::aotCallPropertyArgs(frame, &name, int32_t(argv.size()), argv.data());
}
Atom getLate(MethodFrame* frame, uint32_t nameId, Atom target) {
  korvex::Multiname name = poolName(frame->env(), nameId);
  return korvex::aotGetProperty(frame, &name, target);
}
void setLate(MethodFrame* frame, uint32_t nameId, Atom target, Atom value) {
  korvex::Multiname name = poolName(frame->env(), nameId);
  korvex::aotSetProperty(frame, &name, target, value);
}

// this.configureClipboardItems.call(this, items), both names late-bound.
void configureThroughCall(MethodFrame* frame, InteractiveObject* self, Atom items) {
  Atom configure = getLate(frame, ids::kLate_InteractiveObject_configureClipboardItems, self->toAtom());
  callLate(frame, ids::kLate_InteractiveObject_call, configure, {self->toAtom(), items});
}

// Registers onContextMenuEvent for "contextMenu": capture false, priority -1, a weak reference.
void listenForContextMenu(MethodFrame* frame, InteractiveObject* self) {
  korvex::Multiname handler = poolName(frame->env(), ids::kName_InteractiveObject_private_onContextMenuEvent);
  Atom listener = korvex::aotGetProperty(frame, &handler, self->toAtom());
  callVirtual(frame, ids::kDisp_EventDispatcher_addEventListener, self->toAtom(),
              {text(frame->env(), "contextMenu"), listener, korvex::kFalseAtom,
               korvex::aotDoubleToAtom(frame->env()->core(), -1), korvex::kTrueAtom});
}

Atom field(InteractiveObject* self, uint32_t slot) {
  return self->getSlotAtom(slot);
}

// One row of the default edit menu: its label key, its field, its command closure and the question whose
// answer enables it (0: always enabled).
struct EditRow {
  const char* key;
  uint32_t slot;
  int32_t closure;
  uint32_t enabledBy;
};
constexpr EditRow kEditRows[] = {
    {"EDIT__CUT", ids::kSlot_InteractiveObject_private__cutItem,
     ids::kMethod_InteractiveObject_closure_cutCommand, ids::kDisp_InteractiveObject_private__textCanCut},
    {"EDIT__COPY", ids::kSlot_InteractiveObject_private__copyItem,
     ids::kMethod_InteractiveObject_closure_copyCommand, ids::kDisp_InteractiveObject_private__textCanCopy},
    {"EDIT__PASTE", ids::kSlot_InteractiveObject_private__pasteItem,
     ids::kMethod_InteractiveObject_closure_pasteCommand, ids::kDisp_InteractiveObject_private__textCanPaste},
    {"EDIT__DELETE", ids::kSlot_InteractiveObject_private__deleteItem,
     ids::kMethod_InteractiveObject_closure_clearCommand, ids::kDisp_InteractiveObject_private__textCanClear},
    {"EDIT__SELECT_ALL", ids::kSlot_InteractiveObject_private__selectAllItem,
     ids::kMethod_InteractiveObject_closure_selectAllCommand, 0},
};

// A command closure's body: the interactive object is found through the captured scope, as the script's
// lookup of _doCommand finds it (the activation has no such name), and sent the command.
void sendCommand(MethodEnv* env, const char* command) {
  MethodFrame frame(env->core(), env);
  korvex::Multiname name = poolName(env, ids::kLate_InteractiveObject__doCommand);
  Atom owner = korvex::aotFindPropStrict(&frame, &name, env, -1, 0, nullptr);
  Atom argv[2] = {owner, text(env, command)};
  korvex::aotCallPropertyArgs(&frame, &name, 2, argv);
}

}  // namespace

void InteractiveObject_construct(InteractiveObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  Atom container =
      geom::libraryClass(&frame, ids::kClass_DisplayObjectContainer, ids::kName_DisplayObjectContainer)
          ->toAtom();
  if (!korvex::aotIsType(&frame, self->toAtom(), container)) listenForContextMenu(&frame, self);
}

void InteractiveObject_set_contextMenu(InteractiveObject* self, coreplayer::MenuObject* cm, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  listenForContextMenu(&frame, self);
  self->coerceAndSetSlot(ids::kSlot_InteractiveObject_private_m_contextMenu, atomOf(cm));
}

coreplayer::MenuObject* InteractiveObject_get_contextMenu(InteractiveObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const uint32_t slot = ids::kSlot_InteractiveObject_private_m_contextMenu;
  if (ask(&frame, self, ids::kDisp_InteractiveObject_private__isRichTextEditor) &&
      korvex::isNull(field(self, slot))) {
    Atom menu = construct(&frame, ids::kClass_ContextMenu, ids::kName_ContextMenu, {});
    if (korvex::aotToBoolean(&frame, callLate(&frame, ids::kLate_InteractiveObject_hasOwnProperty, menu,
                                              {text(env, "clipboardItems")}))) {
      // The store comes first: it stays when a later step throws.
      self->coerceAndSetSlot(slot, menu);
      Atom items = getLate(&frame, ids::kLate_InteractiveObject_clipboardItems, self->toAtom());
      setLate(&frame, ids::kLate_InteractiveObject_clipboardItems, menu, items);
      setLate(&frame, ids::kLate_InteractiveObject_clipboardMenu, menu, korvex::kTrueAtom);
      configureThroughCall(&frame, self, getLate(&frame, ids::kLate_InteractiveObject_clipboardItems, menu));
    } else {
      self->coerceAndSetSlot(slot,
                             callVirtual(&frame, ids::kDisp_InteractiveObject_private__defaultKP9ContextMenu,
                                         self->toAtom(), {}));
    }
  }
  return static_cast<coreplayer::MenuObject*>(objectOrNull(field(self, slot)));
}

coreplayer::MenuObject* InteractiveObject_private__defaultKP9ContextMenu(InteractiveObject* self,
                                                                         MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  ScriptObject* activation = korvex::aotNewActivation(env);
  const uint32_t menuSlot = ids::kActivationSlot_InteractiveObject_private__defaultKP9ContextMenu_menu;
  activation->coerceAndSetSlot(menuSlot,
                               construct(&frame, ids::kClass_NativeMenu, ids::kName_NativeMenu, {}));
  // The closures capture this object and the activation, typed as the method sees them.
  korvex::Traits* scopeTraits[2] = {env->method()->declaringTraits(), activation->traits()};
  Atom scopeValues[2] = {self->toAtom(), activation->toAtom()};
  for (const EditRow& row : kEditRows) {
    Atom label = callVirtual(&frame, ids::kDisp_InteractiveObject_private__getEditString, self->toAtom(),
                             {text(env, row.key)});
    Atom item =
        construct(&frame, ids::kClass_NativeMenuItem, ids::kName_NativeMenuItem, {label, korvex::kFalseAtom});
    self->coerceAndSetSlot(row.slot, item);
    callVirtual(&frame, ids::kDisp_NativeMenu_addItem, activation->getSlotAtom(menuSlot), {item});
    korvex::FunctionObject* command =
        korvex::aotNewFunction(env, row.closure, scopeTraits, 0, 2, scopeValues);
    callVirtual(&frame, ids::kDisp_EventDispatcher_addEventListener, item,
                {text(env, "select"), reinterpret_cast<ScriptObject*>(command)->toAtom(), korvex::kFalseAtom,
                 korvex::aotDoubleToAtom(env->core(), 0), korvex::kFalseAtom});
    bool enabled = row.enabledBy == 0 || ask(&frame, self, row.enabledBy);
    callVirtual(&frame, ids::kDisp_NativeMenuItem_set_enabled, item, {boolean(enabled)});
  }
  return static_cast<coreplayer::MenuObject*>(objectOrNull(activation->getSlotAtom(menuSlot)));
}

void InteractiveObject_closure_cutCommand(Atom, coreplayer::EventObject*, MethodEnv* env) {
  sendCommand(env, "cut");
}
void InteractiveObject_closure_copyCommand(Atom, coreplayer::EventObject*, MethodEnv* env) {
  sendCommand(env, "copy");
}
void InteractiveObject_closure_pasteCommand(Atom, coreplayer::EventObject*, MethodEnv* env) {
  sendCommand(env, "paste");
}
void InteractiveObject_closure_clearCommand(Atom, coreplayer::EventObject*, MethodEnv* env) {
  sendCommand(env, "clear");
}
void InteractiveObject_closure_selectAllCommand(Atom, coreplayer::EventObject*, MethodEnv* env) {
  sendCommand(env, "selectAll");
}

void InteractiveObject_private_onContextMenuEvent(InteractiveObject* self,
                                                  coreplayer::MouseEventObject* event, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!event) korvex::aotThrowNullReference(env);
  const Atom e = event->toAtom();
  if (korvex::aotToBoolean(&frame, callVirtual(&frame, ids::kDisp_Event_isDefaultPrevented, e, {}))) return;
  Atom menu = callVirtual(&frame, ids::kDisp_InteractiveObject_get_contextMenu, self->toAtom(), {});
  if (korvex::isNull(menu)) return;
  callVirtual(&frame, ids::kDisp_InteractiveObject_private__setContextMenuOwner, self->toAtom(), {});
  if (ask(&frame, self, ids::kDisp_InteractiveObject_private__isRichTextEditor)) {
    Atom own = field(self, ids::kSlot_InteractiveObject_private_m_contextMenu);
    if (korvex::aotToBoolean(&frame, callLate(&frame, ids::kLate_InteractiveObject_hasOwnProperty, own,
                                              {text(env, "clipboardItems")}))) {
      Atom items = getLate(&frame, ids::kLate_InteractiveObject_clipboardItems, own);
      if (!korvex::isNullOrUndefined(items)) configureThroughCall(&frame, self, items);
      Atom link =
          callVirtual(&frame, ids::kDisp_InteractiveObject_private__getTextLinkAtMouse, self->toAtom(), {e});
      Atom request = korvex::aotToBoolean(&frame, link)
                         ? construct(&frame, ids::kClass_URLRequest, ids::kName_URLRequest, {link})
                         : korvex::kNullObjectAtom;
      setLate(&frame, ids::kLate_InteractiveObject_link, own, request);
    } else if (korvex::aotToBoolean(&frame, field(self, ids::kSlot_InteractiveObject_private__cutItem))) {
      for (const EditRow& row : kEditRows) {
        bool enabled = row.enabledBy == 0 || ask(&frame, self, row.enabledBy);
        callVirtual(&frame, ids::kDisp_NativeMenuItem_set_enabled, field(self, row.slot), {boolean(enabled)});
      }
    }
  }
  callVirtual(&frame, ids::kDisp_NativeMenu_dispatchContextMenuSelect, menu, {e});
  Atom stage = callVirtual(&frame, ids::kDisp_DisplayObject_get_stage, self->toAtom(), {});
  Atom stageX = callVirtual(&frame, ids::kDisp_MouseEvent_get_stageX, e, {});
  Atom stageY = callVirtual(&frame, ids::kDisp_MouseEvent_get_stageY, e, {});
  callVirtual(&frame, ids::kDisp_NativeMenu_display, menu, {stage, stageX, stageY});
  callVirtual(&frame, ids::kDisp_Event_stopPropagation, e, {});
}

ScriptObject* InteractiveObject_private_get_clipboardItems(InteractiveObject*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return objectOrNull(
      construct(&frame, ids::kClass_ContextMenuClipboardItems, ids::kName_ContextMenuClipboardItems, {}));
}

// _textCanCut is asked before the items are touched, so a null items object fails after it.
Atom InteractiveObject_private_configureClipboardItems(InteractiveObject* self, ScriptObject* items,
                                                       MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  bool cut = ask(&frame, self, ids::kDisp_InteractiveObject_private__textCanCut);
  if (!items) korvex::aotThrowNullReference(env);
  const struct {
    uint32_t setter;
    uint32_t question;
  } kRows[] = {
      {ids::kDisp_ContextMenuClipboardItems_set_copy, ids::kDisp_InteractiveObject_private__textCanCopy},
      {ids::kDisp_ContextMenuClipboardItems_set_paste, ids::kDisp_InteractiveObject_private__textCanPaste},
      {ids::kDisp_ContextMenuClipboardItems_set_clear, ids::kDisp_InteractiveObject_private__textCanClear},
  };
  callVirtual(&frame, ids::kDisp_ContextMenuClipboardItems_set_cut, items->toAtom(), {boolean(cut)});
  for (const auto& row : kRows)
    callVirtual(&frame, row.setter, items->toAtom(), {boolean(ask(&frame, self, row.question))});
  callVirtual(&frame, ids::kDisp_ContextMenuClipboardItems_set_selectAll, items->toAtom(),
              {korvex::kTrueAtom});
  return korvex::kUndefinedAtom;
}

}  // namespace scripts_platform::compiled
