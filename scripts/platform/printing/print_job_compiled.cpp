// The compiled members of the printing classes. Printing is not supported here: a job never starts,
// takes a page or is sent (IOError), while its job name, printer and orientation are kept in the job's
// property bag so that they read back. The print options check their print method.
#include <limits>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;

namespace {

constexpr int32_t kJobNotStarted = 2055, kJobNotSent = 2056, kPageNotAdded = 2057;

korvex::String* nameOf(korvex::MethodEnv* env, const char* name) {
  return env->core()->internStringLatin1(name);
}

}  // namespace

void PrintJob_construct(coreplayer::PrintJobObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  PrintJob_private_initStubProperties(self, env);
  for (const char* name : {"orientation", "printer", "jobName"})
    PrintJob_private_setStubProperty(self, nameOf(env, name), korvex::kNullObjectAtom, env);
}

bool PrintJob_start(coreplayer::PrintJobObject*, korvex::MethodEnv* env) {
  env->toplevel()->throwIOError(kJobNotStarted);
}

bool PrintJob_start2(coreplayer::PrintJobObject*, korvex::ScriptObject*, bool, korvex::MethodEnv* env) {
  env->toplevel()->throwIOError(kJobNotStarted);
}

void PrintJob_addPage(coreplayer::PrintJobObject*, coreplayer::SpriteObject*, coreplayer::RectangleObject*,
                      korvex::ScriptObject*, int32_t, korvex::MethodEnv* env) {
  env->toplevel()->throwIOError(kPageNotAdded);
}

void PrintJob_send(coreplayer::PrintJobObject*, korvex::MethodEnv* env) {
  env->toplevel()->throwIOError(kJobNotSent);
}

void PrintJob_private_initStubProperties(coreplayer::PrintJobObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_PrintJob_private_stubProperties,
                         korvex::aotNewObject(&frame, 0, nullptr)->toAtom());
}

void PrintJob_private_setStubProperty(coreplayer::PrintJobObject* self, korvex::String* name, Atom value,
                                      korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  korvex::Multiname property = net::runtimeName(env, name);
  korvex::aotSetProperty(&frame, &property, self->getSlotAtom(ids::kSlot_PrintJob_private_stubProperties),
                         value);
}

Atom PrintJob_private_getStubProperty(coreplayer::PrintJobObject* self, korvex::String* name,
                                      korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  korvex::Multiname property = net::runtimeName(env, name);
  return korvex::aotGetProperty(&frame, &property,
                                self->getSlotAtom(ids::kSlot_PrintJob_private_stubProperties));
}

#define TARRO_PRINT_JOB_TEXT(Name, key)                                                           \
  korvex::String* PrintJob_get_##Name(coreplayer::PrintJobObject* self, korvex::MethodEnv* env) { \
    Atom value = PrintJob_private_getStubProperty(self, nameOf(env, key), env);                   \
    return env->core()->atomToStringOrNull(value);                                                \
  }                                                                                               \
  void PrintJob_set_##Name(coreplayer::PrintJobObject* self, korvex::String* value,               \
                           korvex::MethodEnv* env) {                                              \
    PrintJob_private_setStubProperty(self, nameOf(env, key),                                      \
                                     value ? value->toAtom() : korvex::kNullObjectAtom, env);     \
  }
TARRO_PRINT_JOB_TEXT(jobName, "jobName")
TARRO_PRINT_JOB_TEXT(printer, "printer")
TARRO_PRINT_JOB_TEXT(orientation, "orientation")
#undef TARRO_PRINT_JOB_TEXT

void PrintJobOptions_construct(korvex::ScriptObject* self, bool printAsBitmap, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_PrintJobOptions_pixelsPerInch,
                         env->core()->doubleToAtom(std::numeric_limits<double>::quiet_NaN()));
  scripts_core::constructBase(env, self->toAtom());
  self->coerceAndSetSlot(ids::kSlot_PrintJobOptions_printAsBitmap,
                         printAsBitmap ? korvex::kTrueAtom : korvex::kFalseAtom);
}

korvex::String* PrintJobOptions_get_printMethod(korvex::ScriptObject* self, korvex::MethodEnv* env) {
  return env->core()->atomToStringOrNull(self->getSlotAtom(ids::kSlot_PrintJobOptions_private__printMethod));
}

void PrintJobOptions_set_printMethod(korvex::ScriptObject* self, korvex::String* value,
                                     korvex::MethodEnv* env) {
  bool accepted = false;
  for (const char* method : {"auto", "bitmap", "vector"})
    accepted = accepted || (value && value->equalsLatin1(method));
  if (!accepted) env->toplevel()->throwArgumentError(korvex::kInvalidEnumError, nameOf(env, "printMethod"));
  self->coerceAndSetSlot(ids::kSlot_PrintJobOptions_private__printMethod, value->toAtom());
}

}  // namespace scripts_platform::compiled
