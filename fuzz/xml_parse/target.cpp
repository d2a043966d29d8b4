// Fuzzes the markup parser and writer on a core booted with the builtin library. The first byte chooses
// the XML settings, the rest is UTF-8 markup, parsed as the content of the wrapper element. A fault must
// be a TypeError (or the stack-overflow error), never a crash, a hang or unbounded memory. What parses is
// written and parsed again, which must succeed; when every name in the tree is an XML name the second
// tree must have the content of the first. A copy of the tree is == to it and not ===.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "scripts/core/builtin_library.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"
#include "vm/lib/e4x_node.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_object.h"
#include "vm/lib/xml_parser.h"
#include "vm/lib/xml_serialize.h"

namespace {

class FuzzCore : public korvex::AvmCore {
 public:
  using AvmCore::AvmCore;
  int32_t defaultApiVersion() override { return korvex::kBuiltinApiVersion; }
  void interrupt() override {}
  void stackOverflow() override {
    if (!toplevel) return;
    uintptr_t limit = stackLimit();
    setStackLimit(limit - 32 * 1024);
    try {
      toplevel->throwError(korvex::kErrorClass, korvex::kStackOverflowError);
    } catch (...) {
      setStackLimit(limit);
      throw;
    }
  }
  korvex::Toplevel* toplevel = nullptr;
};

struct World {
  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<FuzzCore> core;
  void* keep[4] = {};
  std::unique_ptr<QZgc::GCRoot> root;

  World() {
    QZgc::initEntryLock();
    QZgc::GCHeap::create(QZgc::HeapConfig());
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig());
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    core = std::make_unique<FuzzCore>(gc.get(), 0);
    core->setStackLimit(korvex::AvmCore::threadStackLimit(256 * 1024));
    root = std::make_unique<QZgc::GCRoot>(gc.get(), keep, sizeof keep);
    core->setupBuiltins(scripts_core::builtinLibrary(), 0);
    core->toplevel = core->initToplevel(nullptr);
    keep[0] = core->toplevel;
  }
};

bool isName(korvex::AvmCore* core, korvex::String* s) {
  return s && core->isXMLName(s->toAtom());
}

// Whether the markup of the tree reads back as the same tree: element and attribute names and their
// prefixes are XML names, no name is in the XML namespace, instruction targets are names that do not
// begin with "xml", no text is empty or follows another text (comments dropped between them), and no
// declaration has the empty uri (never written). Other trees (names made of references, "<?xml?>") need
// not.
bool writesBackExactly(korvex::AvmCore* core, const korvex::XmlTreeNode* root) {
  korvex::String* xmlUri = core->constant(korvex::ConstantString::xmlNamespaceUri);
  std::vector<const korvex::XmlTreeNode*> pending{root};
  auto plainName = [&](const korvex::XmlTreeNode* n) {
    if (!isName(core, n->localName())) return false;
    const korvex::Namespace* ns = n->nameNamespace();
    return !ns || !ns->uri() || !ns->uri()->equals(xmlUri);
  };
  while (!pending.empty()) {
    const korvex::XmlTreeNode* n = pending.back();
    pending.pop_back();
    switch (n->kind()) {
      case korvex::kXmlElement:
        if (n != root && !plainName(n)) return false;
        for (uint32_t k = 0; k < n->namespaceCount(); k++) {
          const korvex::Namespace* ns = static_cast<const korvex::XmlElementNode*>(n)->namespaceAt(k);
          korvex::String* p = korvex::namespacePrefixString(ns);
          if ((p && p->length() && !isName(core, p)) || !ns->uri() || !ns->uri()->length()) return false;
        }
        for (uint32_t k = 0; k < n->attributeCount(); k++)
          if (!plainName(n->attributeAt(k))) return false;
        for (uint32_t k = 0; k < n->childCount(); k++) {
          const korvex::XmlTreeNode* c = n->childAt(k);
          if (k && c->kind() == korvex::kXmlText && n->childAt(k - 1)->kind() == korvex::kXmlText)
            return false;
          pending.push_back(c);
        }
        break;
      case korvex::kXmlText:
        if (!n->textValue() || n->textValue()->length() == 0) return false;
        break;
      case korvex::kXmlInstruction:
        if (!isName(core, n->localName()) || n->localName()->matchesLatin1IgnoreCase("xml", 3, 0))
          return false;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan: every such
// vector would look lost. Memory growth is what the fuzzer's RSS limit watches instead.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World();
  if (size == 0 || size > (1 << 16)) return 0;
  korvex::AvmCore* core = world->core.get();
  korvex::Toplevel* toplevel = world->core->toplevel;
  korvex::XmlSettings settings;
  settings.ignoreComments = data[0] & 1;
  settings.ignoreProcessingInstructions = data[0] & 2;
  settings.ignoreWhitespace = data[0] & 4;
  settings.prettyPrinting = data[0] & 8;
  settings.prettyIndent = (data[0] >> 4) - 1;
  korvex::Namespace* publicNs = core->findPublicNamespace();
  korvex::String* text = core->newStringUTF8(data + 1, int32_t(size - 1));
  korvex::ClassClosure* typeError = toplevel->builtinClass(korvex::kTypeErrorClassIndex);
  korvex::XmlTreeNode* first = nullptr;
  {
    korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
    try {
      first = korvex::buildFromMarkup(toplevel, text, publicNs, settings, publicNs);
      frame.endTry();
    } catch (const korvex::ScriptThrow& t) {
      frame.beginCatch();
      if (!typeError->isType(t.exception->value())) std::abort();
      return 0;
    }
  }
  world->keep[1] = first;
  // Written without pretty printing, the markup must read back; the stack check may stop deep trees.
  korvex::XmlSettings plain = settings;
  plain.prettyPrinting = false;
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    korvex::String* written = korvex::xmlNodeToXMLString(toplevel, first, plain, publicNs);
    world->keep[2] = written;
    korvex::XmlTreeNode* second = korvex::buildFromMarkup(toplevel, written, nullptr, plain, publicNs);
    world->keep[3] = second;
    if (writesBackExactly(core, first) && !korvex::sameContent(first, second, toplevel, publicNs))
      std::abort();
    // Pretty printing and copying must not fail either. A copy (nothing ignored) equals the tree under ==,
    // not under ===; two handles on the tree are one value under both.
    korvex::xmlNodeToXMLString(toplevel, first, settings, publicNs);
    korvex::cloneDeep(first, toplevel, publicNs, settings);
    korvex::XMLClass* xml = korvex::XMLClass::of(toplevel);
    korvex::XmlSettings keepAll = plain;
    keepAll.ignoreComments = keepAll.ignoreProcessingInstructions = false;
    korvex::Atom original = xml->create(first, publicNs)->toAtom();
    world->keep[2] = reinterpret_cast<void*>(korvex::atomPointer(original));
    korvex::Atom copy =
        xml->create(korvex::cloneDeep(first, toplevel, publicNs, keepAll), publicNs)->toAtom();
    world->keep[3] = reinterpret_cast<void*>(korvex::atomPointer(copy));
    korvex::Atom again = xml->create(first, publicNs)->toAtom();
    if (core->equals(original, copy) != korvex::kTrueAtom ||
        korvex::AvmCore::stricteq(original, copy) == korvex::kTrueAtom ||
        korvex::AvmCore::stricteq(original, again) != korvex::kTrueAtom)
      std::abort();
    frame.endTry();
  } catch (const korvex::ScriptThrow& t) {
    frame.beginCatch();
    if (typeError->isType(t.exception->value()) && writesBackExactly(core, first)) std::abort();
  }
  world->keep[1] = world->keep[2] = world->keep[3] = nullptr;
  return 0;
}
