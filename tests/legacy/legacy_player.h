// The test world of the legacy natives: the real player, over the core player's own parts (and the VM
// core's, made on demand) with storage's shared objects installed and a home of the test's own (its
// "Documents" directory is the player's), plays a movie of the version a case needs, fed through the load
// road and ticked on the virtual clock. Natives are reached as the movie's own code would reach them: inside
// the player's entry guard, with the root movie's security context current, through "ASnative" or
// "ASconstructor" of the real global object and `LegacyBridge::callFunction`. `recorder` makes the native
// functions that stand where content would put a script function (the callbacks the player makes land there),
// `installClass` the few script-side classes the natives need and `installCoreClass` the core classes with
// their methods bound through class 4; `view` is the input path of the platform. Later legacy tests extend
// this world rather than write another.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "legacy/object/script_object.h"
#include "natives/events/view/view.h"
#include "net/rtmp/bridge/avm1_bridge.h"
#include "net/security/security_services.h"
#include "platform/host/files/file_manager.h"
#include "player/core/avm/player_avm_parts.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/net/console_messages.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_parts.h"
#include "scripts/core/builtin_library.h"
#include "storage/sharedobject/natives/shared_object_natives.h"
#include "tests/player/core/playing_movie.h"
#include "vm/gc/gc_root.h"

namespace tarro::testing {

// The real parts with shared objects and a documents directory under `home`; the script VM's core (booting
// the builtin library) is made only when a case asks the player for it.
struct LegacyParts : coreplayer::PlayerAvmParts {
  static coreplayer::ScriptLibraries libraries() {
    coreplayer::ScriptLibraries l;
    l.builtins = &scripts_core::builtinLibrary();
    return l;
  }
  explicit LegacyParts(std::filesystem::path homeDirectory, bool withSecurityTable = false)
      : PlayerAvmParts(libraries()), home(std::move(homeDirectory)), securityTable(withSecurityTable) {
    std::filesystem::create_directories(home / "Documents");
    coreplayer::installSharedObjects(*this);
  }
  std::unique_ptr<host::CTFileManager> fileManager(coreplayer::CorePlayer*) override {
    return std::make_unique<host::CTFileManager>((home / "Documents").string());
  }
  // The security layer's stand-in, with a console whose error reports land in `consoleLines` (the message
  // texts are the platform's identifier names).
  struct Console : coreplayer::ConsoleMessageHost {
    explicit Console(std::vector<std::string>* lines) : lines(lines) {}
    const char* messageText(int32_t id) const override {
      return coreplayer::consoleMessageIdentifierName(id);
    }
    bool isDebuggerConnected() const override { return false; }
    void debuggerTrace(const char*) override {}
    bool errorReportingEnabled() const override { return true; }
    void reportError(const char* line) override { lines->push_back(line); }
    void appendPolicyLog(const char*) override {}
    std::vector<std::string>* lines;
  };
  struct Security : coreplayer::SecurityServices {
    explicit Security(std::vector<std::string>* lines) : console_(lines) {}
    coreplayer::ConsoleMessageHost* console() override { return &console_; }
    Console console_;
  };
  std::unique_ptr<coreplayer::SecurityServices> security(coreplayer::CorePlayer* p) override {
    if (securityTable)
      return std::make_unique<coreplayer::TableSecurityServices>(p, coreplayer::SecuritySettings{});
    return std::make_unique<Security>(&consoleLines);
  }
  std::filesystem::path home;
  // The security layer's own table, as the shell makes it (every movie gets a context of the table): the
  // permission checks of loads answer by its rules. Without it the console stand-in above serves.
  bool securityTable = false;
  std::vector<std::string> consoleLines;
};

// A home directory of the test's own, removed with it.
struct TestHome {
  explicit TestHome(const std::string& name)
      : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
  }
  ~TestHome() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

class LegacyPlayer {
 public:
  using ScriptAtom = coreplayer::ScriptAtom;
  using Step = std::function<void(coreplayer::NativeCallInfo&)>;

  // A player over `home` playing a movie of `version` (one empty frame, or `movie` when given) from `url`;
  // the platform globals read the configuration files of `configurationDirectory` (none when empty).
  LegacyPlayer(const std::filesystem::path& home, int32_t version, std::vector<uint8_t> movie = {},
               const char* url = "http://example.test/game.swf",
               const std::string& configurationDirectory = "", bool securityTable = false)
      : parts_(home, securityTable),
        playing_(PlayingMovie::kViewWidth, PlayingMovie::kViewHeight, &parts_, configurationDirectory) {
    if (!playing_.start()) return;
    started_ = true;
    playing_.root()->url = url;
    playing_.load(movie.empty() ? emptyMovie(version) : movie);
    playing_.runFor(20);
    roots_ = std::make_unique<Roots>(player()->collector(), this);
    live_.push_back(this);
  }
  ~LegacyPlayer() {
    if (view_) player()->enter([&] { view_.reset(); });
    // A recorder's call reaches the live world of the calling player.
    live_.erase(std::remove(live_.begin(), live_.end(), this), live_.end());
    roots_.reset();
    playing_.stop();
  }
  LegacyPlayer(const LegacyPlayer&) = delete;
  LegacyPlayer& operator=(const LegacyPlayer&) = delete;

  static std::vector<uint8_t> emptyMovie(int32_t version) {
    coreplayer::SwfWriter w =
        movie_tags::header(version, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
    movie_tags::showFrame(w);
    return movie_tags::finish(w);
  }

  bool started() const { return started_; }
  // What the player reported through its console.
  std::vector<std::string>& consoleLines() { return parts_.consoleLines; }
  TestPlayer* player() const { return playing_.p; }
  // The player's parts: a suite installs the parts it needs beyond the core's (classic text fields).
  LegacyParts& parts() { return parts_; }
  PlayingMovie& playing() { return playing_; }
  coreplayer::LegacyBridge& bridge() const { return *player()->legacyBridge(); }
  // The global object (built on this first demand when missing).
  coreplayer::ScriptObject* global() const { return player()->getGlobalObject(true); }

  // Runs `body` as the root movie's own code runs: inside the entry guard, its security context (the one
  // admission gave it, else the player's record of the movie) current.
  template <class Body>
  void run(Body&& body) {
    player()->enter([&] {
      coreplayer::CurrentContextScope scope(player(), player()->movieSecurityContext(playing_.root()));
      body();
    });
  }

  // The native function (classId, index) as ASnative (or ASconstructor) of the global object makes it.
  ScriptAtom native(uint32_t classId, uint64_t index, bool constructor = false) {
    ScriptAtom factory = kUndefinedAtomValue;
    coreplayer::ScriptObject* g = global();
    bridge().getPropertyByName(g, constructor ? "ASconstructor" : "ASnative", &factory, 0, nullptr);
    return callValue(factory, coreplayer::objectAtom(g),
                     {bridge().numberToAtom(double(classId)), bridge().numberToAtom(double(index))}, false);
  }
  // A call of the native as a method of thisValue, and a constructor call: what the call left.
  ScriptAtom call(uint32_t classId, uint64_t index, ScriptAtom thisValue, std::vector<ScriptAtom> args) {
    ScriptAtom result = coreplayer::kUndefinedValue;
    run([&] { result = callValue(native(classId, index), thisValue, args, false); });
    return result;
  }
  ScriptAtom construct(uint32_t classId, uint64_t index, std::vector<ScriptAtom> args) {
    ScriptAtom result = coreplayer::kUndefinedValue;
    run([&] {
      const ScriptAtom f = native(classId, index, true);
      result = callValue(f, coreplayer::kUndefinedValue, args, true);
    });
    return result;
  }
  // Calls a function value with the arguments pushed so that the first is on top; a constructor call gets
  // a new object linked to the function's prototype, as the interpreter's "new" makes it.
  ScriptAtom callValue(ScriptAtom function, ScriptAtom thisValue, const std::vector<ScriptAtom>& args,
                       bool constructing) {
    coreplayer::LegacyBridge& b = bridge();
    coreplayer::ScriptObject* self = coreplayer::atomObject(thisValue);
    if (constructing) self = keep(b.createScriptObject());
    const size_t depth = b.actionStack().depth();
    for (size_t i = args.size(); i-- > 0;) b.actionStack().push(args[i]);
    b.callFunction(self, callingClip, coreplayer::kUndefinedValue, int32_t(args.size()), constructing,
                   coreplayer::atomObject(function), coreplayer::kCallPlain);
    const ScriptAtom result =
        b.actionStack().depth() > depth ? b.actionStack().pop() : coreplayer::kUndefinedValue;
    b.actionStack().truncate(depth);
    return result;
  }

  // A native function that logs "name this arg..." (the texts of its receiver and arguments), answers
  // `answer` and runs `step` when given (which may answer otherwise).
  ScriptAtom recorder(const std::string& name, ScriptAtom answer = coreplayer::kUndefinedValue,
                      Step step = {}, bool logged = true) {
    recorders_.push_back(Recorder{name, answer, std::move(step), logged});
    ScriptAtom out = coreplayer::kUndefinedValue;
    run([&] {
      coreplayer::ScriptObject* holder = keep(bridge().createScriptObject());
      bridge().defineNativeFunction(holder, name16(name), &LegacyPlayer::recorded,
                                    uint64_t(recorders_.size() - 1));
      ScriptAtom f = coreplayer::kUndefinedValue;
      bridge().getPropertyByName(holder, name.c_str(), &f, 0, nullptr);
      out = f;
    });
    return out;
  }
  // A native function that answers `answer` and logs nothing: a toString that a logged call's own receiver
  // text would call again.
  ScriptAtom answering(const std::string& name, ScriptAtom answer) {
    return recorder(name, answer, {}, false);
  }
  // Stores ASconstructor(classId, index) on the global object under globalName.
  void installClass(const char* globalName, uint32_t classId, uint64_t index) {
    run([&] { global()->setSlot(player()->internName(globalName), native(classId, index, true), 0); });
  }
  // A core class as a class library defines it: its constructor under its global name (installClass) and,
  // through class 4's bindNatives, the method names of its class's table on its prototype, and its static
  // ones on the constructor. "Function" gives Function.prototype "call" and "apply", "Date" also the UTC
  // methods (128 on), "Array" its constructor the sort options, "XML" the node methods of "XMLNode" as well
  // (class 253; a program without legacy/xml gives natives that do nothing) and class 301's loads, "LoadVars"
  // class 253's constructor step with class 301's methods, "MovieClipLoader" class 112 with broadcastMessage
  // on its prototype. "Math", "Key", "System" and "Selection" are plain objects holding their natives
  // ("Selection" a broadcaster with "_listeners").
  void installCoreClass(const std::string& name) {
    static constexpr const char* kXmlNodeMethods =
        "cloneNode,removeNode,insertBefore,appendChild,hasChildNodes,toString,getNamespaceForPrefix,"
        "getPrefixForNamespace";
    struct CoreClass {
      const char* name;
      uint32_t classId;
      uint64_t constructor;
      const char* methods;
      uint64_t firstMethod;
      const char* statics;
      uint64_t firstStatic;
    };
    static const CoreClass kClasses[] = {
        {"Object", 101, 9,
         "watch,unwatch,addProperty,valueOf,toString,hasOwnProperty,isPrototypeOf,isPropertyEnumerable", 0,
         "registerClass", 8},
        {"Function", 101, 9, "call,apply", 10, "", 0},
        {"Number", 106, 2, "valueOf,toString", 0, "", 0},
        {"Boolean", 107, 2, "valueOf,toString", 0, "", 0},
        {"String", 251, 0,
         "valueOf,toString,toUpperCase,toLowerCase,charAt,charCodeAt,concat,indexOf,lastIndexOf,slice,"
         "substring,"
         "split,substr",
         1, "fromCharCode", 14},
        {"Date", 103, 256,
         "getFullYear,getYear,getMonth,getDate,getDay,getHours,getMinutes,getSeconds,getMilliseconds,"
         "setFullYear,setMonth,setDate,setHours,setMinutes,setSeconds,setMilliseconds,getTime,setTime,"
         "getTimezoneOffset,toString,setYear",
         0, "UTC", 257},
        {"Array", 252, 0, "push,pop,concat,shift,unshift,slice,join,splice,toString,sort,reverse,sortOn", 1,
         "", 0},
        {"XMLNode", 253, 0, kXmlNodeMethods, 1, "", 0},
        {"XML", 253, 9, "createElement,createTextNode,parseXML", 10, "", 0},
        {"LoadVars", 253, 13, "", 0, "", 0},
        {"MovieClipLoader", 112, 0, "loadClip,getProgress,unloadClip", 100, "", 0},
        // The text classes: TextFormat's accessors come with its constructor, TextField's with its own.
        {"TextFormat", 110, 0, "", 0, "", 0},
        {"TextField", 104, 0,
         "replaceSel,getTextFormat,setTextFormat,removeTextField,getNewTextFormat,setNewTextFormat,getDepth,"
         "replaceText",
         100, "getFontList", 201},
        {"Sound", 500, 17,
         "getPan,getTransform,getVolume,setPan,setTransform,setVolume,stop,attachSound,start,getDuration,"
         "setDuration,getPosition,setPosition,loadSound,getBytesLoaded,getBytesTotal,areSoundsInaccessible",
         0, "", 0},
    };
    // The global objects whose members are natives.
    static const CoreClass kObjects[] = {
        {"Math", 200, 0,
         "abs,min,max,sin,cos,atan2,tan,exp,log,sqrt,round,random,floor,ceil,atan,asin,acos,pow", 0, "", 0},
        {"Key", 800, 0, "getAscii,getCode,isDown,isToggled,isAccessible", 0, "", 0},
        {"System", 1066, 0, "setClipboard", 0, "", 0},
        {"Selection", 600, 0, "getBeginIndex,getEndIndex,getCaretIndex,getFocus,setFocus,setSelection", 0, "",
         0},
    };
    for (const CoreClass& c : kObjects) {
      if (name != c.name) continue;
      run([&] {
        coreplayer::ScriptObject* o = keep(bridge().createScriptObject());
        global()->setSlot(name16(c.name), coreplayer::objectAtom(o), coreplayer::kPropDontEnum);
        bindNatives(o, c.classId, c.methods, c.firstMethod);
        // Selection broadcasts to its listeners, as a broadcaster the class library initialised.
        if (name == "Selection") {
          bindNatives(o, 101, "broadcastMessage", 12);
          o->setSlot(name16("_listeners"), coreplayer::objectAtom(keep(bridge().newArray(0))),
                     coreplayer::kPropDontEnum);
        }
      });
    }
    for (const CoreClass& c : kClasses) {
      if (name != c.name) continue;
      installClass(c.name, c.classId, c.constructor);
      run([&] {
        coreplayer::ScriptObject* f = globalObjectNamed(c.name);
        coreplayer::ScriptObject* prototype = objectNamed(f, "prototype");
        if (*c.methods) bindNatives(prototype, c.classId, c.methods, c.firstMethod);
        if (*c.statics) bindNatives(f, c.classId, c.statics, c.firstStatic);
        if (name == "Date") {
          bindNatives(prototype, c.classId,
                      "getUTCFullYear,getUTCYear,getUTCMonth,getUTCDate,getUTCDay,getUTCHours,getUTCMinutes,"
                      "getUTCSeconds,getUTCMilliseconds,setUTCFullYear,setUTCMonth,setUTCDate,setUTCHours,"
                      "setUTCMinutes,setUTCSeconds,setUTCMilliseconds",
                      128);
        }
        // A document is a node: XML's prototype has the node methods too, and loads as LoadVars does.
        if (name == "XML") {
          bindNatives(prototype, c.classId, kXmlNodeMethods, 1);
          bindNatives(prototype, 301, "load,send,sendAndLoad", 0);
        }
        // LoadVars' methods are class 301's; a movie-clip loader broadcasts to its listeners.
        if (name == "LoadVars") bindNatives(prototype, 301, "load,send,sendAndLoad,decode", 0);
        if (name == "MovieClipLoader") bindNatives(prototype, 101, "broadcastMessage", 12);
        if (name == "Array") {
          for (auto [option, bit] : {std::pair{"CASEINSENSITIVE", 1},
                                     {"DESCENDING", 2},
                                     {"UNIQUESORT", 4},
                                     {"RETURNINDEXEDARRAY", 8},
                                     {"NUMERIC", 16}})
            f->setSlot(name16(option), coreplayer::intAtom(bit), coreplayer::kPropDontEnum);
        }
      });
    }
  }
  // bindNatives(object, classId, names, first) as content calls it (inside run).
  void bindNatives(coreplayer::ScriptObject* o, uint32_t classId, const char* names, uint64_t first) {
    coreplayer::LegacyBridge& b = bridge();
    callValue(native(4, 0), coreplayer::kUndefinedValue,
              {coreplayer::objectAtom(o), b.numberToAtom(double(classId)), text16(names),
               b.numberToAtom(double(first))},
              false);
  }
  // The local shared object `name` of the root movie (class 2106's getLocal), null when it is refused.
  coreplayer::ScriptObject* sharedObject(const std::string& name) {
    coreplayer::ScriptObject* so = keep(bridge().createScriptObject());
    const ScriptAtom made =
        call(2106, 204, coreplayer::kUndefinedValue,
             {coreplayer::objectAtom(so), text16(name), coreplayer::kNullValue, coreplayer::kFalseValue});
    return made == coreplayer::kTrueValue ? so : nullptr;
  }
  // The object a property of the global object (or of o) holds, null when it holds none.
  coreplayer::ScriptObject* globalObjectNamed(const char* name) { return objectNamed(global(), name); }
  coreplayer::ScriptObject* objectNamed(coreplayer::ScriptObject* o, const char* name) {
    ScriptAtom value = coreplayer::kUndefinedValue;
    if (!o || !bridge().getPropertyByName(o, name, &value, 0, nullptr)) return nullptr;
    return coreplayer::atomObject(value);
  }
  // `new C(args)` of a constructor value, as content's "new" makes it (inside run).
  ScriptAtom construct(ScriptAtom constructor, const std::vector<ScriptAtom>& args) {
    return callValue(constructor, coreplayer::kUndefinedValue, args, true);
  }

  // A View over the player's main display list, made (on first use) as the platform's component factory
  // makes one: input reaches the player through its entry points.
  coreplayer::View& view() {
    if (!view_) {
      player()->enter([&] {
        coreplayer::ComponentFactory factory;
        auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player()->mainDisplayList.get());
        std::unique_ptr<coreplayer::StageView> made = factory.makeView(player(), list);
        view_.reset(dynamic_cast<coreplayer::View*>(made.release()));
      });
    }
    return *view_;
  }

  // Names and texts of values.
  ScriptAtom name16(const std::string& text) { return player()->internName(text.c_str()); }
  ScriptAtom text16(const std::string& text) {
    return bridge().cstringToNameAtom(text.c_str(), player()->contentVersion());
  }
  std::string text(ScriptAtom value) {
    char* t = bridge().atomToCString(value);
    std::string out = t ? t : "";
    if (t) QZgc::systemFree(t);
    return out;
  }
  // Keeps an object alive for the rest of the test.
  template <class T>
  T* keep(T* object) {
    kept_.push_back(object);
    return object;
  }

  std::vector<std::string> log;
  // The clip whose code makes the calls (the natives' calling clip); none while null.
  coreplayer::ScriptObject* callingClip = nullptr;

 private:
  static constexpr ScriptAtom kUndefinedAtomValue = coreplayer::kUndefinedValue;
  struct Recorder {
    std::string name;
    ScriptAtom answer;
    Step step;
    bool logged = true;
  };
  static void recorded(coreplayer::NativeCallInfo& call) {
    LegacyPlayer* world = nullptr;
    for (LegacyPlayer* w : live_)
      if (w->player() == call.player) world = w;
    if (!world || call.index >= world->recorders_.size()) return;
    const Recorder& r = world->recorders_[call.index];
    if (r.logged) {
      std::string line = r.name + " " + world->text(call.thisValue);
      for (int32_t i = 0; i < call.argc; i++) line += " " + world->text(call.args[i]);
      world->log.push_back(line);
    }
    call.result = r.answer;
    if (r.step) r.step(call);
  }
  class Roots : public QZgc::GCRoot {
   public:
    Roots(QZgc::GC* gc, LegacyPlayer* world) : GCRoot(gc, true), world_(world) {}
    bool gcTrace(QZgc::GC* gc, size_t) override {
      for (QZgc::GCObject* o : world_->kept_) gc->markItem(o);
      for (const Recorder& r : world_->recorders_) coreplayer::traceAtom(gc, r.answer);
      return false;
    }

   private:
    LegacyPlayer* world_;
  };

  static inline std::vector<LegacyPlayer*> live_;
  LegacyParts parts_;
  PlayingMovie playing_;
  bool started_ = false;
  std::vector<Recorder> recorders_;
  std::vector<QZgc::GCObject*> kept_;
  std::unique_ptr<Roots> roots_;
  std::unique_ptr<coreplayer::View> view_;
};

}  // namespace tarro::testing
