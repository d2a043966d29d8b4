// File's script half, as far as it is written: the constructor (a file URL or app URL goes to `url`, any
// other path to `nativePath`), the `nativePath` accessors, the two path helpers they use, and toString. A
// path set through `nativePath` is programmatic (flag 8) and has no redline. The natives (storage/files) keep
// the file information and apply the access rules.
#include <string>
#include <vector>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace {

namespace ids = scripts_platform_ids;

constexpr int32_t kNullPointer = 2007;
constexpr int32_t kInvalidParam = 2004;
constexpr int32_t kNullObject = 1009;
constexpr uint32_t kProgrammatic = 8;

coreplayer::FileClass* fileClass(korvex::MethodEnv* env) {
  return static_cast<coreplayer::FileClass*>(env->toplevel()->hostClassLookup(ids::kClass_File));
}

std::u16string unitsOf(korvex::String* s) {
  korvex::StringUtf16Buffer b(s);
  return std::u16string(b.c_str(), size_t(b.length()));
}

// Whether the text begins with "file:", "app:" or "app-storage:" in any letter case.
bool namesAUrl(korvex::String* path) {
  const std::u16string text = unitsOf(path);
  for (const char* scheme : {"file:", "app:", "app-storage:"}) {
    const size_t n = std::char_traits<char>::length(scheme);
    if (text.size() < n) continue;
    bool same = true;
    for (size_t i = 0; i < n && same; i++) {
      char16_t c = text[i];
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
      same = c == char16_t(scheme[i]);
    }
    if (same) return true;
  }
  return false;
}

// One component by the rules of the list: empty and "." are skipped, ".." removes the last entry while the
// list is longer than `base`, anything else is appended.
void addComponent(std::vector<std::u16string>& list, std::u16string piece, size_t base) {
  if (piece.empty() || piece == u".") return;
  if (piece == u"..") {
    if (list.size() > base) list.pop_back();
    return;
  }
  list.push_back(std::move(piece));
}

void addPath(std::vector<std::u16string>& list, const std::u16string& path, size_t base) {
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find(u'/', start);
    addComponent(
        list, path.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start), base);
    if (slash == std::u16string::npos) break;
    start = slash + 1;
  }
}

}  // namespace

void File_construct(coreplayer::FileObject* self, korvex::String* path, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  const Atom receiver = self->toAtom();
  scripts_core::constructBase(env, receiver);
  if (!path) return;
  scripts_core::callVirtual(&frame,
                            namesAUrl(path) ? ids::kDisp_File_set_url : ids::kDisp_File_set_nativePath,
                            receiver, {path->toAtom()});
}

korvex::String* File_static_private_normalizePath(coreplayer::FileClass* self, korvex::String* path,
                                                  korvex::ArrayObject* moreComponents, bool protectBase,
                                                  korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  if (!path) env->toplevel()->throwTypeError(kNullObject);
  std::vector<std::u16string> list;
  addPath(list, unitsOf(path), 0);
  const size_t base = protectBase ? list.size() : 0;
  if (moreComponents) {
    const uint32_t n = moreComponents->getLength();
    for (uint32_t i = 0; i < n; i++)
      addComponent(list, unitsOf(env->core()->atomToString(moreComponents->getUintProperty(i))), base);
  }
  std::u16string out;
  for (const std::u16string& piece : list) out += u"/" + piece;
  if (out.empty()) out = u"/";
  return env->core()->newStringUTF16(out.data(), int32_t(out.size()));
}

bool File_static_private_pathIsRelative(coreplayer::FileClass*, korvex::String* path,
                                        korvex::MethodEnv* env) {
  if (!path) env->toplevel()->throwTypeError(kNullObject);
  return path->length() == 0 || path->charAt(0) != u'/';
}

korvex::String* File_get_nativePath(coreplayer::FileObject* self, korvex::MethodEnv* env) {
  coreplayer::FileClass* cls = fileClass(env);
  natives::File_static_private__checkPathAccessFor(cls, self);
  return natives::File_static_private__getNativePath(cls, self);
}

void File_set_nativePath(coreplayer::FileObject* self, korvex::String* value, korvex::MethodEnv* env) {
  coreplayer::FileClass* cls = fileClass(env);
  natives::File_static_private__checkAccessFor(cls, nullptr);
  if (!value) env->toplevel()->throwArgumentError(kNullPointer);
  if (File_static_private_pathIsRelative(cls, value, env)) env->toplevel()->throwArgumentError(kInvalidParam);
  natives::File_private__setFileInfo(self, File_static_private_normalizePath(cls, value, nullptr, false, env),
                                     kProgrammatic, 0);
}

// EventDispatcher's toString, as a String.
korvex::String* File_toString(coreplayer::FileObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return env->core()->atomToString(net::callBase(&frame, ids::kDisp_File_toString, self->toAtom(), {}));
}

}  // namespace scripts_platform::compiled
