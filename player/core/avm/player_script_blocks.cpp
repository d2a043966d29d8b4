// A movie's script blocks and symbol classes on the VM side: the toplevel and domain environment of each
// root movie, the parse-and-prepare step of a block (a stub the VM matches against its compiled-code
// records), the queue of script initialisations and the symbol-class registry.
#include <string>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_broadcasts.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "vm/core/class_closure.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/vtable.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/abc_parser.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/builtin_bootstrap.h"
#include "vm/exec/pool_env.h"

namespace coreplayer {

namespace {

constexpr int32_t kNoScriptsError = 1047;
constexpr int32_t kInvalidSwf = 2136;
constexpr int32_t kNotSpriteRoot = 2023;
// Character kinds that may have a symbol class: 0 to 7, 9, 10, 12 and 13.
constexpr uint32_t kSymbolKindMask = 0x36ff;

constexpr uint32_t kObjectFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;

}  // namespace

// The VM state of one root movie: its domain environment and its symbol classes.
class MovieScript : public QZgc::GCObject {
 public:
  static MovieScript* create(QZgc::GC* gc, ScriptPlayer* movie) {
    auto* m = new (gc->alloc(sizeof(MovieScript), kObjectFlags)) MovieScript();
    m->movie = movie;
    return m;
  }
  bool gcTrace(QZgc::GC* gc, size_t) override {
    movie.trace(gc);
    toplevel.trace(gc);
    domainEnv.trace(gc);
    symbols.trace(gc);
    return false;
  }
  QZgc::GCWeak<ScriptPlayer> movie;
  // The toplevel of the movie's security domain, decided once.
  QZgc::GCMember<PlayerToplevel> toplevel;
  QZgc::GCMember<korvex::DomainEnv> domainEnv;
  QZgc::GCMember<SymbolClassTable> symbols;
};

// One queued script initialisation.
class QueuedScript : public QZgc::GCObject {
 public:
  static QueuedScript* create(QZgc::GC* gc, PlayerCodeContext* context, korvex::MethodEnv* script) {
    auto* q = new (gc->alloc(sizeof(QueuedScript), kObjectFlags)) QueuedScript();
    q->codeContext = context;
    q->script = script;
    return q;
  }
  bool gcTrace(QZgc::GC* gc, size_t) override {
    codeContext.trace(gc);
    script.trace(gc);
    next.trace(gc);
    return false;
  }
  QZgc::GCMember<PlayerCodeContext> codeContext;
  QZgc::GCMember<korvex::MethodEnv> script;
  QZgc::GCMember<QueuedScript> next;
};

korvex::Toplevel* PlayerAvmCore::createToplevel(korvex::PoolEnv*) {
  return PlayerToplevel::create(this);
}

korvex::ScriptObject* PlayerAvmCore::initializedScriptGlobal(korvex::MethodEnv* script) {
  if (korvex::ScriptObject* global = script->extraObject()) return global;
  korvex::VTable* vt = script->vtable();
  korvex::ExceptionFrame frame(this, korvex::ExceptionFrame::kRethrow);
  try {
    if (!vt->isResolved()) vt->resolveSignatures(script->scope());
    korvex::ClassClosure* object = vt->toplevel()->objectClass();
    korvex::ScriptObject* global =
        korvex::ScriptObject::create(vt, object ? object->prototypePtr() : nullptr);
    script->setExtraObject(global);
    korvex::Atom argv[1] = {global->toAtom()};
    script->coerceEnter(0, argv);
    frame.endTry();
    return global;
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
    script->setExtraObject(nullptr);
    throw;
  }
}

MovieScript* PlayerAvmCore::movieScript(ScriptPlayer* root, bool create) {
  for (uint32_t i = 0; i < movieScripts_.length(); i++) {
    MovieScript* m = movieScripts_.get(i);
    if (!m->movie.get()) {
      movieScripts_.removeAt(i--);  // the movie was collected
      continue;
    }
    if (m->movie.get() == root) return m;
  }
  if (!create) return nullptr;
  MovieScript* m = MovieScript::create(gc(), root);
  movieScripts_.add(m);
  return m;
}

PlayerToplevel* PlayerAvmCore::toplevelOfDomain(ScriptPlayer* root) {
  QZgc::GCObject* context = hooks_->securityContextOf(root);
  QZgc::GCObject* domain = context ? hooks_->scriptDomainOf(context) : nullptr;
  // Without security records every movie shares the core's toplevel.
  if (!domain) return toplevel_;
  // A toplevel of this core the domain already has (an image of another domain is given its Loader's).
  auto* known = dynamic_cast<PlayerToplevel*>(hooks_->toplevelOfDomain(domain));
  if (known && known->playerCore() == this) return known;
  // The first domain takes the toplevel the core booted; every later one gets a toplevel of its own, so
  // that the code of one domain never sees the global objects and class objects of another.
  PlayerToplevel* toplevel = toplevelTaken_ ? createDomainToplevel() : toplevel_;
  toplevelTaken_ = true;
  hooks_->setToplevelOfDomain(domain, toplevel);
  return toplevel;
}

PlayerToplevel* PlayerAvmCore::toplevelForMovie(ScriptPlayer* movie) {
  if (!toplevel_ || !movie || !movie->securityContextAS3) return nullptr;
  ScriptPlayer* root = movie->rootMovie;
  if (!root || !root->player) return nullptr;
  MovieScript* m = movieScript(root, true);
  if (!m->toplevel) m->toplevel = toplevelOfDomain(root);
  PlayerToplevel* toplevel = m->toplevel;
  if (!m->domainEnv) {
    // The movie's definitions go into a domain of its own over its toplevel's platform library.
    korvex::DomainEnv* parent =
        toplevel->platformDomainEnv() ? toplevel->platformDomainEnv() : korvex::builtinDomainEnv(toplevel);
    korvex::Domain* domain = korvex::Domain::create(this, parent->domain());
    korvex::DomainEnv* env = korvex::DomainEnv::create(this, domain, parent);
    env->setToplevel(toplevel);
    m->domainEnv = env;
    toplevel->registerMovie(root);
    PlayerCodeContext* context = PlayerCodeContext::create(gc(), env, root, hooks_->securityContextOf(root));
    if (!toplevel->codeContext()) toplevel->setCodeContext(context);
    // The first movie with script gets the main window its Stage; a later movie finds it made.
    CorePlayer* owner = player();
    if (!stage_ && owner)
      createStage(toplevel, context, dynamic_cast<NodeWindow*>(owner->mainDisplayList.get()));
  }
  return toplevel;
}

korvex::ScriptObject* PlayerAvmCore::createStage(PlayerToplevel* toplevel, PlayerCodeContext* codeContext,
                                                 NodeWindow* window) {
  SObject* node = window ? window->rootNode() : nullptr;
  korvex::ClassClosure* cls = toplevel ? toplevel->platformClass(kStageClass) : nullptr;
  if (!node || !cls) return nullptr;
  if (auto* made = static_cast<korvex::ScriptObject*>(node->getScriptObject())) return made;
  korvex::MethodFrame methodFrame(this, static_cast<korvex::CodeContext*>(codeContext));
  SObject* saved = nodeUnderConstruction_;
  nodeUnderConstruction_ = node;
  korvex::ScriptObject* stage = nullptr;
  korvex::ExceptionFrame frame(this, korvex::ExceptionFrame::kReportUncaught);
  try {
    korvex::Atom argv[1] = {};
    korvex::Atom made = cls->createAndInitialize(cls->ivtable()->createInstanceProc, 0, argv);
    frame.endTry();
    // The creation procedure binds the node: the window answers with the stage from its root from now on.
    auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(made));
    if (static_cast<korvex::ScriptObject*>(node->getScriptObject()) == object) stage = object;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    reportUncaughtExceptionInContext(thrown.exception, nullptr, toplevel);
  }
  nodeUnderConstruction_ = saved;
  // Bound to its window: the stage services come from the toplevel's platform factory.
  if (stage) {
    ComponentFactory* factory = toplevel->componentFactory();
    stageListeners(stage)->services =
        (factory ? *factory : ComponentFactory::generic())
            .makeStageServices(dynamic_cast<DisplayListPart*>(window), toplevel);
  }
  if (stage && !stage_) stage_ = stage;
  return stage;
}

korvex::DomainEnv* PlayerAvmCore::domainEnvOfMovie(ScriptPlayer* movie) {
  if (!toplevelForMovie(movie)) return nullptr;
  return movieScript(movie->rootMovie, false)->domainEnv;
}

void PlayerAvmCore::forgetCharacter(CharacterDef* character) {
  for (uint32_t i = 0; i < movieScripts_.length(); i++)
    if (SymbolClassTable* table = movieScripts_.get(i)->symbols) table->forgetCharacter(character);
}

SymbolClassTable* PlayerAvmCore::symbolClassTable(ScriptPlayer* movie, bool create) {
  MovieScript* m = movie ? movieScript(movie, create) : nullptr;
  if (!m) return nullptr;
  if (!m->symbols && create) {
    m->symbols = SymbolClassTable::create(gc());
    if (PlayerToplevel* toplevel = m->toplevel ? m->toplevel.get() : toplevel_)
      toplevel->registerMovie(movie);
  }
  return m->symbols;
}

void PlayerAvmCore::loadAbcBlock(const uint8_t* block, int32_t length, ScriptPlayer* root, bool queue) {
  PlayerToplevel* toplevel = toplevelForMovie(root);
  if (!toplevel || !block || length < 0) return;
  korvex::ExceptionFrame frame(this, korvex::ExceptionFrame::kReportUncaught);
  try {
    // The bytes are the movie's and valid only during this call: the VM keeps the record's own block.
    korvex::ScriptBuffer* buffer = korvex::ScriptBuffer::create(gc(), block, size_t(length));
    korvex::DomainEnv* domainEnv = domainEnvOfMovie(root);
    PlayerCodeContext* context =
        PlayerCodeContext::create(gc(), domainEnv, root, hooks_->securityContextOf(root));
    korvex::MethodFrame methodFrame(this, context);
    // A movie's block is a stub: the decoder finds the compiled-code record it names (with that
    // record's binder) or refuses it.
    korvex::DomainDefinitions definitions(domainEnv->domain());
    korvex::PoolObject* pool =
        korvex::decodeAbc(this, buffer, toplevel, &definitions, nullptr, defaultApiVersion());
    if (pool->scriptCount() == 0) toplevel->throwVerifyError(kNoScriptsError);
    korvex::PoolEnv* poolEnv = korvex::PoolEnv::create(pool, context, domainEnv);
    korvex::MethodEnv* entry = korvex::prepareScripts(this, toplevel, poolEnv);
    if (queue) {
      QueuedScript* q = QueuedScript::create(gc(), context, entry);
      if (queuedTail_)
        queuedTail_->next = q;
      else
        queuedHead_ = q;
      queuedTail_ = q;
    }
    frame.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    reportUncaughtExceptionInContext(thrown.exception, nullptr, toplevel);
  }
}

void PlayerAvmCore::loadDependentLibraries(ScriptPlayer* root) {
  PlayerToplevel* toplevel = toplevelForMovie(root);
  if (!toplevel) return;
  korvex::ExceptionFrame frame(this, korvex::ExceptionFrame::kReportUncaught);
  try {
    korvex::DomainEnv* domainEnv = domainEnvOfMovie(root);
    PlayerCodeContext* context =
        PlayerCodeContext::create(gc(), domainEnv, root, hooks_->securityContextOf(root));
    AvmCore::loadDependentLibraries(toplevel, domainEnv, context);
    frame.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    reportUncaughtExceptionInContext(thrown.exception, nullptr, toplevel);
  }
}

void PlayerAvmCore::executeQueuedScripts() {
  ScriptTimeoutScope timeout(this);
  // Scripts queued while these run form the list of the next call.
  QueuedScript* entry = queuedHead_;
  queuedHead_ = queuedTail_ = nullptr;
  for (; entry; entry = entry->next) {
    korvex::MethodEnv* script = entry->script;
    if (script->extraObject()) continue;  // a later block ran it as a dependency
    korvex::ExceptionFrame frame(this, korvex::ExceptionFrame::kReportUncaught);
    try {
      korvex::MethodFrame methodFrame(this, static_cast<korvex::CodeContext*>(entry->codeContext.get()));
      korvex::VTable* vt = script->vtable();
      if (!vt->isResolved()) vt->resolveSignatures(script->scope());
      korvex::ClassClosure* object = vt->toplevel()->objectClass();
      korvex::ScriptObject* global =
          korvex::ScriptObject::create(vt, object ? object->prototypePtr() : nullptr);
      script->setExtraObject(global);
      korvex::Atom argv[1] = {global->toAtom()};
      script->coerceEnter(0, argv);
      frame.endTry();
    } catch (const korvex::ScriptThrow& thrown) {
      frame.beginCatch();
      reportUncaughtExceptionInContext(thrown.exception, nullptr, nullptr);
    }
  }
}

bool PlayerAvmCore::bindSymbolClass(ScriptPlayer* root, const char* className, CharacterDef* character) {
  PlayerToplevel* toplevel = toplevelForMovie(root);
  if (!toplevel) return true;
  korvex::DomainEnv* domainEnv = domainEnvOfMovie(root);
  SObject* rootNode = root->displayNode;
  korvex::ScriptObject* rootObject =
      rootNode ? static_cast<korvex::ScriptObject*>(rootNode->getScriptObject()) : nullptr;
  QZgc::GCObject* rootContext = rootObject ? hooks_->securityContextOfObject(rootObject) : nullptr;
  SymbolClassTable* table = symbolClassTable(root, true);
  korvex::ExceptionFrame frame(this, korvex::ExceptionFrame::kReportUncaught);
  try {
    korvex::ClassClosure* cls = toplevel->resolveClassByName(domainEnv, className);
    if (character) {
      if (character->kind < 32 && (kSymbolKindMask >> character->kind & 1)) {
        table->registerSymbolClass(character, cls);
      } else {
        player_->requestQuit(true);
        throwErrorWithArgs(toplevel->platformClass(kInvalidSWFErrorClass), kInvalidSwf,
                           {newStringUTF8Cstr(root->url.c_str())});
      }
    } else {
      korvex::ClassClosure* sprite = toplevel->platformClass(kSpriteClass);
      korvex::Traits* traits = cls->ivtable()->traits();
      if (!sprite || !traits->subtypeof(sprite->ivtable()->traits())) {
        player_->requestQuit(true);
        throwErrorWithArgs(toplevel->builtinClass(korvex::kTypeErrorClassIndex), kNotSpriteRoot,
                           {cls->ivtable()->traits()->name()});
      }
      if (rootNode && rootNode->character()) table->setCharacterClass(rootNode->character(), cls);
    }
    frame.endTry();
    return true;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    reportUncaughtExceptionInContext(thrown.exception, rootContext, toplevel);
    return false;
  }
}

}  // namespace coreplayer
