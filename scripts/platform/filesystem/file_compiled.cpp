// File's script half: the constructor (a file URL or app URL goes to `url`, any other path to
// `nativePath`), the path algorithms (normalising, prefixes, resolving components against a file's redline,
// relative paths, parent, canonicalize, clone), the `nativePath` and `url` accessors with the "file:",
// "app:" and "app-storage:" schemes, the special directories with their cached paths, temporary items, the
// platform strings and the status getters. A path set through `nativePath` is programmatic (flag 8) and has
// no redline; a file of the application directory or of its storage directory carries that directory's
// length as redline, which resolution never climbs above. The natives (storage/files) keep the file
// information and apply the access rules.
#include <string>
#include <vector>

#include "player/core/avm/player_toplevel.h"
#include "scripts/core/object_compiled.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/uri_coding.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace {

namespace ids = scripts_platform_ids;

constexpr int32_t kNullPointer = 2007;
constexpr int32_t kInvalidParam = 2004;
constexpr int32_t kNullObject = 1009;
constexpr int32_t kInvalidCall = 2037;
constexpr int32_t kBadPathName = 3000;
constexpr int32_t kAccessDenied = 3001;
constexpr int32_t kDoesNotExist = 3003;
constexpr uint32_t kProgrammatic = 8;
constexpr uint32_t kLocalStore = 16;
constexpr uint32_t kTemp = 32;
constexpr uint32_t kAppResource = 64;

using korvex::Atom;
using korvex::String;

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

String* stringOf(korvex::MethodEnv* env, const std::u16string& text) {
  return env->core()->newStringUTF16(text.data(), int32_t(text.size()));
}

// The pieces of the text between its slashes (an empty text is one empty piece).
std::vector<std::u16string> piecesOf(const std::u16string& text) {
  std::vector<std::u16string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t slash = text.find(u'/', start);
    pieces.push_back(
        text.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start));
    if (slash == std::u16string::npos) return pieces;
    start = slash + 1;
  }
}

// An Array of the pieces of the text between its slashes.
korvex::ArrayObject* splitAtSlashes(korvex::MethodEnv* env, const std::u16string& text) {
  korvex::ArrayObject* list = korvex::ArrayClass::of(env->toplevel())->newArray();
  for (const std::u16string& piece : piecesOf(text)) list->push(stringOf(env, piece)->toAtom());
  return list;
}

// A File made by its constructor with the arguments (none, or the path).
coreplayer::FileObject* constructFile(korvex::MethodEnv* env, String* path) {
  korvex::ClassClosure* cls =
      static_cast<coreplayer::PlayerToplevel*>(env->toplevel())->platformClass(ids::kClass_File);
  Atom argv[2] = {cls->toAtom(), path ? path->toAtom() : korvex::kNullObjectAtom};
  return reinterpret_cast<coreplayer::FileObject*>(korvex::atomPointer(cls->construct(path ? 1 : 0, argv)));
}

coreplayer::FileObject* fileOf(Atom value) {
  return korvex::isNullOrUndefined(value)
             ? nullptr
             : reinterpret_cast<coreplayer::FileObject*>(korvex::atomPointer(value));
}

// The URI reference's parts as the splitter of RFC 3986 appendix B gives them; false when the text does not
// match (a line terminator in the fragment).
struct UriParts {
  std::u16string scheme, authority, path;
};

bool splitUri(const std::u16string& text, UriParts* out) {
  size_t at = 0;
  const size_t colon = text.find_first_of(u":/?#");
  if (colon != std::u16string::npos && colon > 0 && text[colon] == u':') {
    out->scheme = text.substr(0, colon);
    at = colon + 1;
  }
  if (text.compare(at, 2, u"//") == 0) {
    const size_t end = std::min(text.find_first_of(u"/?#", at + 2), text.size());
    out->authority = text.substr(at + 2, end - at - 2);
    at = end;
  }
  const size_t end = std::min(text.find_first_of(u"?#", at), text.size());
  out->path = text.substr(at, end - at);
  const size_t hash = text.find(u'#', end);
  if (hash != std::u16string::npos)
    for (size_t i = hash + 1; i < text.size(); i++)
      if (text[i] == u'\n' || text[i] == u'\r' || text[i] == 0x2028 || text[i] == 0x2029) return false;
  return true;
}

String* stringSlot(coreplayer::FileClass* cls, uint32_t slot) {
  const Atom value = cls->getSlotAtom(slot);
  return korvex::isNullOrUndefined(value) ? nullptr : reinterpret_cast<String*>(korvex::atomPointer(value));
}

// A cached directory path: computed on the first read at which the cache is null or empty.
String* cachedPath(coreplayer::FileClass* cls, uint32_t slot, korvex::MethodEnv* env,
                   String* (*compute)(coreplayer::FileClass*, korvex::MethodEnv*)) {
  String* cached = stringSlot(cls, slot);
  if (cached && cached->length() > 0) return cached;
  String* path = compute(cls, env);
  cls->coerceAndSetSlot(slot, path ? path->toAtom() : korvex::kNullObjectAtom);
  return path;
}

String* normalized(coreplayer::FileClass* cls, String* path, korvex::MethodEnv* env);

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

namespace {

String* normalized(coreplayer::FileClass* cls, String* path, korvex::MethodEnv* env) {
  return File_static_private_normalizePath(cls, path, nullptr, false, env);
}

String* nativePathOf(coreplayer::FileClass* cls, coreplayer::FileReferenceObject* file) {
  return natives::File_static_private__getNativePathFor(cls, file);
}

bool hasPrefix(coreplayer::FileClass* cls, String* path, String* prefix, korvex::MethodEnv* env) {
  return File_static_private_pathHasPrefix(cls, path, prefix, env) == korvex::kTrueAtom;
}

coreplayer::FileObject* resolveOn(korvex::MethodFrame* frame, coreplayer::FileObject* file,
                                  korvex::ArrayObject* components, coreplayer::FileObject* target,
                                  bool protectBase) {
  return fileOf(
      scripts_core::callVirtual(frame, ids::kDisp_File_resolveComponents, file->toAtom(),
                                {components->toAtom(), target ? target->toAtom() : korvex::kNullObjectAtom,
                                 korvex::booleanAtom(protectBase)}));
}

}  // namespace

Atom File_static_private_pathHasPrefix(coreplayer::FileClass*, String* path, String* prefix,
                                       korvex::MethodEnv* env) {
  if (!path || !prefix) env->toplevel()->throwTypeError(kNullObject);
  const int32_t n = prefix->length();
  bool answer;
  if (path->length() < n)
    answer = false;
  else if (path->length() == n)
    answer = path->equals(prefix);
  else if (!path->substring(0, n)->equals(prefix))
    answer = false;
  else if (n > 0 && prefix->charAt(n - 1) == u'/')
    answer = true;
  else
    answer = path->charAt(n) == u'/';
  return korvex::booleanAtom(answer);
}

coreplayer::FileObject* File_static_private_getFile(coreplayer::FileClass*, String* path, uint32_t flags,
                                                    uint32_t redline, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  coreplayer::FileObject* file = constructFile(env, nullptr);
  File_private_setFileInfo(file, path, flags, redline, env);
  return file;
}

void File_private_setFileInfo(coreplayer::FileObject* self, String* path, uint32_t flags, uint32_t redline,
                              korvex::MethodEnv* env) {
  if (redline == 0 && (flags & (kAppResource | kLocalStore | kTemp))) {
    if (!path) env->toplevel()->throwTypeError(kNullObject);
    redline = uint32_t(path->length());
  }
  natives::File_private__setFileInfo(self, path, flags | kProgrammatic, redline);
}

coreplayer::FileObject* File_resolvePath(coreplayer::FileObject* self, String* path, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  if (!path) env->toplevel()->throwArgumentError(kNullPointer);
  if (File_static_private_pathIsRelative(fileClass(env), path, env))
    return resolveOn(&frame, self, splitAtSlashes(env, unitsOf(path)), nullptr, false);
  return constructFile(env, path);
}

coreplayer::FileObject* File_resolveComponents(coreplayer::FileObject* self, korvex::ArrayObject* components,
                                               coreplayer::FileObject* target, bool protectBase,
                                               korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  coreplayer::FileClass* cls = fileClass(env);
  if (!target) target = constructFile(env, nullptr);
  String* path = nativePathOf(cls, self);
  if (!path) env->toplevel()->throwIllegalOperationError(kInvalidCall);
  String* resolved = File_static_private_normalizePath(cls, path, components, protectBase, env);
  uint32_t redline = natives::File_static_private__getRedlineFor(cls, self);
  uint32_t flags = natives::File_static_private__getFlagsFor(cls, self);
  if (redline != 0) {
    String* root = path->substring(0, int32_t(std::min<uint32_t>(redline, uint32_t(path->length()))));
    if (!hasPrefix(cls, resolved, root, env)) {
      if (flags & (kLocalStore | kAppResource)) {
        resolved = root;
      } else {
        flags = kProgrammatic;
        redline = 0;
      }
    }
  }
  File_private_setFileInfo(target, resolved, flags, redline, env);
  return target;
}

String* File_getRelativePath(coreplayer::FileObject* self, coreplayer::FileReferenceObject* other,
                             bool allowParentSteps, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  coreplayer::FileClass* cls = fileClass(env);
  if (!other) env->toplevel()->throwArgumentError(kNullPointer);
  natives::File_static_private__checkAccessFor(cls, self);
  natives::File_static_private__checkAccessFor(cls, other);
  const uint32_t differ = natives::File_static_private__getFlagsFor(cls, self) ^
                          natives::File_static_private__getFlagsFor(cls, other);
  if (differ & (kLocalStore | kAppResource)) return nullptr;
  auto piecesOfPath = [&](coreplayer::FileReferenceObject* file) {
    String* path = nativePathOf(cls, file);
    std::vector<std::u16string> pieces = piecesOf(path ? unitsOf(path) : std::u16string());
    if (pieces.size() == 1 && pieces[0].empty()) pieces.clear();
    return pieces;
  };
  const std::vector<std::u16string> mine = piecesOfPath(self), theirs = piecesOfPath(other);
  if (!allowParentSteps && theirs.size() < mine.size()) return nullptr;
  size_t i = 0;
  while (i < mine.size() && i < theirs.size() && mine[i] == theirs[i]) i++;
  if (!allowParentSteps && i != mine.size()) return nullptr;
  if (allowParentSteps) {
    if (i == 0) return nullptr;
    if (i <= 2 && mine[0].empty() && mine.size() > 1 && (mine[1] == u"mnt" || mine[1] == u"Volumes"))
      return nullptr;
  }
  std::u16string out;
  for (size_t k = i; k < mine.size(); k++) out += out.empty() ? u".." : u"/..";
  for (size_t k = i; k < theirs.size(); k++) {
    if (!out.empty() || k > i) out += u"/";
    out += theirs[k];
  }
  return stringOf(env, out);
}

coreplayer::FileObject* File_get_parent(coreplayer::FileObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  coreplayer::FileClass* cls = fileClass(env);
  auto* parentComps = reinterpret_cast<korvex::ArrayObject*>(
      korvex::atomPointer(cls->getSlotAtom(ids::kSlot_File_static_private_parentComps)));
  coreplayer::FileObject* up = resolveOn(&frame, self, parentComps, nullptr, false);
  return String::equalsNullable(nativePathOf(cls, up), nativePathOf(cls, self)) ? nullptr : up;
}

void File_canonicalize(coreplayer::FileObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  coreplayer::FileClass* cls = fileClass(env);
  natives::File_static_private__checkPathAccessFor(cls, self);
  String* canonical = natives::File_private__getCanonicalPath(self);
  String* n = normalized(cls, canonical, env);
  uint32_t redline = natives::File_static_private__getRedlineFor(cls, self);
  uint32_t flags = natives::File_static_private__getFlagsFor(cls, self);
  if (redline != 0 &&
      !hasPrefix(cls, n,
                 canonical->substring(0, int32_t(std::min<uint32_t>(redline, uint32_t(canonical->length())))),
                 env)) {
    redline = 0;
    flags = kProgrammatic;
  }
  natives::File_private__setFileInfo(self, n, flags, redline);
}

coreplayer::FileObject* File_clone(coreplayer::FileObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  coreplayer::FileClass* cls = fileClass(env);
  String* path = nativePathOf(cls, self);
  if (!path || path->length() == 0) return constructFile(env, nullptr);
  return File_static_private_getFile(cls, path, natives::File_static_private__getFlagsFor(cls, self),
                                     natives::File_static_private__getRedlineFor(cls, self), env);
}

String* File_get_url(coreplayer::FileObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  coreplayer::FileClass* cls = fileClass(env);
  natives::File_static_private__checkAccessFor(cls, self);
  const uint32_t flags = natives::File_static_private__getFlagsFor(cls, self);
  if (flags & (kLocalStore | kAppResource)) {
    const bool store = flags & kLocalStore;
    coreplayer::FileObject* directory = store ? File_static_get_applicationStorageDirectory(cls, env)
                                              : File_static_get_applicationDirectory(cls, env);
    String* relative = env->core()->atomToStringOrNull(scripts_core::callVirtual(
        &frame, ids::kDisp_File_getRelativePath, directory->toAtom(), {self->toAtom()}));
    if (!relative) env->toplevel()->throwIllegalOperationError(kInvalidCall);
    String* out = env->core()->newStringLatin1(store ? "app-storage:" : "app:");
    String* slash = env->core()->newStringLatin1("/");
    String* text = env->core()->emptyString();
    for (const std::u16string& piece : piecesOf(unitsOf(relative)))
      text = String::concat(String::concat(text, slash),
                            korvex::globalEncodeURIComponent(env->toplevel(), stringOf(env, piece)));
    return String::concat(out, text->length() ? text : slash);
  }
  std::u16string u = unitsOf(
      natives::File_static_private_urlFromPath(cls, natives::File_static_private__getNativePath(cls, self)));
  if (u == u"file:") u = u"file:///";
  static constexpr char16_t kLocalhost[] = u"file://localhost/";
  const size_t n = std::char_traits<char16_t>::length(kLocalhost);
  if (u.size() >= n) {
    bool same = true;
    for (size_t i = 0; i < n && same; i++) {
      char16_t c = u[i];
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
      same = c == kLocalhost[i];
    }
    if (same) u = u"file:///" + u.substr(n);
  }
  return stringOf(env, u);
}

void File_set_url(coreplayer::FileObject* self, String* value, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  UriParts parts;
  std::u16string scheme;
  const bool matched = splitUri(value ? unitsOf(value) : std::u16string(u"null"), &parts);
  if (!matched || parts.scheme.empty()) env->toplevel()->throwArgumentError(kInvalidParam);
  for (char16_t c : parts.scheme) scheme += (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  if (!parts.authority.empty() && parts.authority != u"localhost")
    env->toplevel()->throwArgumentError(kInvalidParam);
  if (parts.path.empty() || parts.path[0] != u'/') env->toplevel()->throwArgumentError(kInvalidParam);
  coreplayer::FileClass* cls = fileClass(env);
  if (scheme == u"file") {
    String* path = natives::File_static_private_pathFromUrl(cls, stringOf(env, u"file://" + parts.path));
    scripts_core::callVirtual(&frame, ids::kDisp_File_set_nativePath, self->toAtom(), {path->toAtom()});
    return;
  }
  if (scheme != u"app-storage" && scheme != u"app") env->toplevel()->throwArgumentError(kInvalidParam);
  String* decoded = korvex::globalDecodeURIComponent(env->toplevel(), stringOf(env, parts.path));
  coreplayer::FileObject* directory = scheme == u"app"
                                          ? File_static_get_applicationDirectory(cls, env)
                                          : File_static_get_applicationStorageDirectory(cls, env);
  resolveOn(&frame, directory, splitAtSlashes(env, unitsOf(decoded)), self, true);
}

// ---- the special directories

namespace {

String* nativeDirectory(coreplayer::FileClass* cls, String* (*native)(coreplayer::FileClass*),
                        korvex::MethodEnv* env) {
  return normalized(cls, native(cls), env);
}

// A platform string kept in its slot once the native has given it.
String* platformString(coreplayer::FileClass* cls, uint32_t slot, String* (*native)(coreplayer::FileClass*)) {
  if (String* kept = stringSlot(cls, slot)) return kept;
  String* value = native(cls);
  cls->coerceAndSetSlot(slot, value->toAtom());
  return value;
}

}  // namespace

// The separator and the system character set are asked of the natives on first use, so that a program
// without the file natives can still create the class.
void File_classInit(coreplayer::FileClass* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_File_static_private__lineEnding,
                         env->core()->newStringLatin1("\n")->toAtom());
  korvex::ArrayObject* parentComps = korvex::ArrayClass::of(env->toplevel())->newArray();
  parentComps->push(env->core()->newStringLatin1("..")->toAtom());
  self->coerceAndSetSlot(ids::kSlot_File_static_private_parentComps, parentComps->toAtom());
  self->coerceAndSetSlot(ids::kSlot_File_static_private_ensureappStorageDir, korvex::kTrueAtom);
}

String* File_static_private_get_userDirectoryPath(coreplayer::FileClass* self, korvex::MethodEnv* env) {
  return cachedPath(self, ids::kSlot_File_static_private_m_userDirectoryPath, env,
                    [](coreplayer::FileClass* c, korvex::MethodEnv* e) {
                      return nativeDirectory(c, &natives::File_static_private_initUserDir, e);
                    });
}

String* File_static_private_get_documentsDirectoryPath(coreplayer::FileClass* self, korvex::MethodEnv* env) {
  return cachedPath(self, ids::kSlot_File_static_private_m_documentsDirectoryPath, env,
                    [](coreplayer::FileClass* c, korvex::MethodEnv* e) {
                      return nativeDirectory(c, &natives::File_static_private_initDocumentsDir, e);
                    });
}

String* File_static_private_get_desktopDirectoryPath(coreplayer::FileClass* self, korvex::MethodEnv* env) {
  return cachedPath(self, ids::kSlot_File_static_private_m_desktopDirectoryPath, env,
                    [](coreplayer::FileClass* c, korvex::MethodEnv* e) {
                      return nativeDirectory(c, &natives::File_static_private_initDesktopDir, e);
                    });
}

String* File_static_private_get_cacheDirectoryPath(coreplayer::FileClass* self, korvex::MethodEnv* env) {
  return cachedPath(self, ids::kSlot_File_static_private_m_cacheDirectoryPath, env,
                    [](coreplayer::FileClass* c, korvex::MethodEnv* e) {
                      return nativeDirectory(c, &natives::File_static_private_initCacheDir, e);
                    });
}

String* File_static_private_get_appResourceDirectoryPath(coreplayer::FileClass* self,
                                                         korvex::MethodEnv* env) {
  return cachedPath(self, ids::kSlot_File_static_private_m_appResourceDirectoryPath, env,
                    [](coreplayer::FileClass* c, korvex::MethodEnv* e) {
                      return nativeDirectory(c, &natives::File_static_private_initAppResourceDir, e);
                    });
}

String* File_static_private_get_appDataDirectoryPath(coreplayer::FileClass* self, korvex::MethodEnv* env) {
  return cachedPath(self, ids::kSlot_File_static_private_m_appDataDirectoryPath, env,
                    [](coreplayer::FileClass* c, korvex::MethodEnv* e) {
                      String* path = String::concat(natives::File_static_private_initAppDataDirRoot(c),
                                                    File_static_get_separator(c, e));
                      path = String::concat(path, natives::File_static_private__getAppId(c));
                      String* publisher = natives::File_static_private__getPubId(c);
                      if (publisher && publisher->length() > 0)
                        path =
                            String::concat(String::concat(path, e->core()->newStringLatin1(".")), publisher);
                      return normalized(c, path, e);
                    });
}

String* File_static_private_get_appStorageDirectoryPath(coreplayer::FileClass* self, korvex::MethodEnv* env) {
  return cachedPath(self, ids::kSlot_File_static_private_m_appStorageDirectoryPath, env,
                    [](coreplayer::FileClass* c, korvex::MethodEnv* e) {
                      String* path = String::concat(File_static_private_get_appDataDirectoryPath(c, e),
                                                    File_static_get_separator(c, e));
                      return normalized(c, String::concat(path, e->core()->newStringLatin1("Local Store")),
                                        e);
                    });
}

coreplayer::FileObject* File_static_get_userDirectory(coreplayer::FileClass* self, korvex::MethodEnv* env) {
  return File_static_private_getFile(self, File_static_private_get_userDirectoryPath(self, env), 0, 0, env);
}

coreplayer::FileObject* File_static_get_documentsDirectory(coreplayer::FileClass* self,
                                                           korvex::MethodEnv* env) {
  return File_static_private_getFile(self, File_static_private_get_documentsDirectoryPath(self, env), 0, 0,
                                     env);
}

coreplayer::FileObject* File_static_get_desktopDirectory(coreplayer::FileClass* self,
                                                         korvex::MethodEnv* env) {
  return File_static_private_getFile(self, File_static_private_get_desktopDirectoryPath(self, env), 0, 0,
                                     env);
}

coreplayer::FileObject* File_static_get_cacheDirectory(coreplayer::FileClass* self, korvex::MethodEnv* env) {
  return File_static_private_getFile(self, File_static_private_get_cacheDirectoryPath(self, env), 0, 0, env);
}

coreplayer::FileObject* File_static_get_applicationDirectory(coreplayer::FileClass* self,
                                                             korvex::MethodEnv* env) {
  return File_static_private_getFile(self, File_static_private_get_appResourceDirectoryPath(self, env),
                                     kAppResource, 0, env);
}

// The storage directory is made on the first read.
coreplayer::FileObject* File_static_get_applicationStorageDirectory(coreplayer::FileClass* self,
                                                                    korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  coreplayer::FileObject* directory = File_static_private_getFile(
      self, File_static_private_get_appStorageDirectoryPath(self, env), kLocalStore, 0, env);
  if (self->getSlotAtom(ids::kSlot_File_static_private_ensureappStorageDir) == korvex::kTrueAtom) {
    scripts_core::callVirtual(&frame, ids::kDisp_File_createDirectory, directory->toAtom(), {});
    self->coerceAndSetSlot(ids::kSlot_File_static_private_ensureappStorageDir, korvex::kFalseAtom);
  }
  return directory;
}

coreplayer::FileObject* File_static_get_applicationRemovableStorageDirectory(coreplayer::FileClass* self,
                                                                             korvex::MethodEnv* env) {
  String* path = natives::File_static_private_get_appRemovableStoragePath(self);
  if (!path || path->length() == 0) return nullptr;
  return File_static_private_getFile(self, path, kLocalStore, 0, env);
}

coreplayer::FileObject* File_static_get_workingDirectory(coreplayer::FileClass* self,
                                                         korvex::MethodEnv* env) {
  String* cached = stringSlot(self, ids::kSlot_File_static_private_m_workingDirectoryPath);
  if (!cached || cached->length() == 0) {
    String* path = natives::File_static_private_get_workingDirectoryPath(self);
    if (!path) return nullptr;
    cached = normalized(self, path, env);
    self->coerceAndSetSlot(ids::kSlot_File_static_private_m_workingDirectoryPath, cached->toAtom());
  }
  return File_static_private_getFile(self, cached, 0, 0, env);
}

String* File_static_get_separator(coreplayer::FileClass* self, korvex::MethodEnv*) {
  return platformString(self, ids::kSlot_File_static_private__separator,
                        &natives::File_static_private_initSeparator);
}

String* File_static_get_lineEnding(coreplayer::FileClass* self, korvex::MethodEnv*) {
  return stringSlot(self, ids::kSlot_File_static_private__lineEnding);
}

String* File_static_get_systemCharset(coreplayer::FileClass* self, korvex::MethodEnv*) {
  natives::File_static_private__checkAccessFor(self, nullptr);
  return platformString(self, ids::kSlot_File_static_private__systemCharset,
                        &natives::File_static_private_initSystemCharset);
}

coreplayer::FileObject* File_static_createTempFile(coreplayer::FileClass* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return constructFile(env, natives::File_static_private__createTempFile(self));
}

coreplayer::FileObject* File_static_createTempDirectory(coreplayer::FileClass* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return constructFile(env, natives::File_static_private__createTempDirectory(self));
}

// ---- status

bool File_get_exists(coreplayer::FileObject* self, korvex::MethodEnv*) {
  return natives::File_private__exists(self);
}

bool File_get_isHidden(coreplayer::FileObject* self, korvex::MethodEnv*) {
  return natives::File_private__isHidden(self);
}

bool File_get_isDirectory(coreplayer::FileObject* self, korvex::MethodEnv*) {
  return natives::File_private__isDirectory(self);
}

bool File_get_isPackage(coreplayer::FileObject* self, korvex::MethodEnv*) {
  return natives::File_private__isPackage(self);
}

bool File_get_isSymbolicLink(coreplayer::FileObject* self, korvex::MethodEnv*) {
  return natives::File_private__isSymbolicLink(self);
}

bool File_get_downloaded(coreplayer::FileObject* self, korvex::MethodEnv* env) {
  natives::File_static_private__checkAccessFor(fileClass(env), self);
  return natives::File_private__getDownloadedStatus(self);
}

// A pending asynchronous operation reports nothing more.
void File_cancel(coreplayer::FileObject* self, korvex::MethodEnv*) {
  natives::File_private__cancel(self);
}

void File_set_downloaded(coreplayer::FileObject* self, bool value, korvex::MethodEnv* env) {
  natives::File_static_private__checkAccessFor(fileClass(env), self);
  natives::File_private__setDownloadedStatus(self, value);
}

bool File_private_get__isInApplicationStorageDirectory(coreplayer::FileObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  coreplayer::FileClass* cls = fileClass(env);
  String* path = nativePathOf(cls, self);
  if (!path) env->toplevel()->throwTypeError(kNullObject);
  return hasPrefix(cls, path, File_static_private_get_appResourceDirectoryPath(cls, env), env);
}

// A file of the application directory is never opened; the rules, the blacklist and the file's existence
// are checked before anything is opened.
void File_openWithDefaultApplication(coreplayer::FileObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  coreplayer::FileClass* cls = fileClass(env);
  if (File_private_get__isInApplicationStorageDirectory(self, env))
    env->toplevel()->throwIllegalOperationError(kBadPathName);
  natives::File_static_private__checkAccessFor(cls, self);
  if (natives::File_private__isBlackListed(self)) env->toplevel()->throwIllegalOperationError(kAccessDenied);
  if (!korvex::AvmCore::toBoolean(
          scripts_core::callVirtual(&frame, ids::kDisp_File_get_exists, self->toAtom(), {})))
    env->toplevel()->throwIOError(kDoesNotExist);
  natives::File_private__openWithDefaultApplication(self);
}

}  // namespace scripts_platform::compiled
