// What the player debugger does with each message of the tool, and the options the tool reads and sets.
// Commands that inspect values answer as when nothing is found until the value inspection exists; a
// malformed command runs with zeros and empty strings and is answered like any other.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "diag/debugger/debugger_messages.h"
#include "diag/debugger/message_reader.h"
#include "diag/debugger/player_debugger.h"
#include "diag/debugger/report_writer.h"
#include "diag/debugger/vm/player_vm_debugger.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/util/c_string.h"
#include "player/core/util/xml_tokenizer.h"
#include "player/movie/timeline/script_player.h"
#include "vm/core/avm_core.h"

namespace diag {

namespace {

bool sameName(std::string_view a, const char* b) {
  std::string text(a);
  return coreplayer::equalsNoCase(text.c_str(), b);
}

bool booleanText(std::string_view value) {
  return sameName(value, "on") || sameName(value, "1") || sameName(value, "true");
}

const char* boolText(bool value) {
  return value ? "true" : "false";
}

}  // namespace

// The options that are the debugger's own flags.
struct PlayerDebugger::OwnFlag {
  const char* name;
  bool PlayerDebugger::*flag;
};

const PlayerDebugger::OwnFlag PlayerDebugger::kOwnFlags[] = {
    {"break_on_fault", &PlayerDebugger::breakOnFault_},
    {"enumerate_override", &PlayerDebugger::enumerateOverride_},
    {"swf_load_messages", &PlayerDebugger::swfLoadMessages_},
    {"notify_on_failure", &PlayerDebugger::notifyOnFailure_},
    {"invoke_setters", &PlayerDebugger::invokeSetters_},
    {"console_errors", &PlayerDebugger::consoleErrors_},
    {"wide_line_debugger", &PlayerDebugger::wideLines_},
};

void PlayerDebugger::menuMasks(uint32_t* enabled, uint32_t* selected) const {
  *enabled = *selected = 0;
  coreplayer::ScriptPlayer* root = player_ ? player_->rootMovie() : nullptr;
  if (!root || !root->loadedCompletely) return;
  auto* view = dynamic_cast<coreplayer::PlayerDisplayList*>(player_->mainDisplayList.get());
  bool unzoomed = !view || view->zoomRect.isEmpty();
  bool actualSize = view && view->scaleMode() == coreplayer::kScaleNoScale;
  *enabled = unzoomed ? 0x107D : 0x107F;
  if (root->frameCount > 1) *enabled |= 0x180;
  if (!(root->flags & coreplayer::ScriptThread::kEnded)) *enabled |= 0x400;
  if (root->currentFrame > 0) *enabled |= 0xA00;
  if (actualSize) *selected |= 0x4;
  if (unzoomed && !actualSize) *selected |= 0x8;
  const uint32_t quality[] = {0x10, 0x20, 0x40};
  if (player_->frameQuality >= 0 && player_->frameQuality <= 2) *selected |= quality[player_->frameQuality];
  if (root->playing()) *selected |= 0x80;
  if (root->flags & coreplayer::ScriptThread::kLoop) *selected |= 0x100;
}

korvex::AvmCore* PlayerDebugger::scriptCore() const {
  return player_ && player_->avmCore ? player_->avmCore->scriptCore() : nullptr;
}

std::string PlayerDebugger::getOption(std::string_view name) const {
  for (const OwnFlag& f : kOwnFlags)
    if (sameName(name, f.name)) return boolText(this->*f.flag);
  if (sameName(name, "script_timeout") && player_) return std::to_string(player_->scriptTimeLimit());
  if (sameName(name, "disable_script_stuck_dialog"))
    return boolText(player_ && player_->disableScriptStuckDialog);
  if (sameName(name, "verbose")) {
    if (korvex::AvmCore* core = scriptCore()) return boolText(core->options().verboseFlags != 0);
    return "undefined";
  }
  // Without the script machine's debugger its time-outs are 0.
  if (sameName(name, "getter_timeout") || sameName(name, "setter_timeout")) {
    PlayerVmDebugger* vm = vmDebugger();
    if (!vm) return "0";
    return std::to_string(sameName(name, "getter_timeout") ? vm->getterTimeout : vm->setterTimeout);
  }
  if (sameName(name, "can_terminate")) return boolText(player_ && player_->hasApplicationObject());
  for (const char* always : {"can_call_functions", "can_set_watchpoints", "can_break_on_all_exceptions",
                             "wide_line_player", "concurrent_player"})
    if (sameName(name, always)) return "true";
  if (sameName(name, "concurrent_debugger")) return boolText(agent_ && agent_->concurrent());
  if (sameName(name, "disable_script_stuck")) return "false";
  return "undefined";
}

bool PlayerDebugger::applyOption(std::string_view name, std::string_view value) {
  bool on = booleanText(value);
  for (const OwnFlag& f : kOwnFlags) {
    if (sameName(name, f.name)) {
      this->*f.flag = on;
      return true;
    }
  }
  if (sameName(name, "concurrent_debugger") && agent_) {
    agent_->setConcurrent(on);
    return true;
  }
  if (sameName(name, "script_timeout") && player_) {
    double limit = std::strtod(std::string(value).c_str(), nullptr);
    if (limit >= 0 && limit <= INT32_MAX) player_->scriptTimeLimitMs = static_cast<int32_t>(limit);
    return true;
  }
  if (sameName(name, "disable_script_stuck_dialog") && player_) {
    player_->disableScriptStuckDialog = on;
    return true;
  }
  if (sameName(name, "verbose")) {
    korvex::AvmCore* core = scriptCore();
    if (core) core->options().verboseFlags = on ? 0xFFFFFFFFu : 0;
    return core != nullptr;
  }
  if (sameName(name, "getter_timeout") || sameName(name, "setter_timeout")) {
    PlayerVmDebugger* vm = vmDebugger();
    double ms = std::strtod(std::string(value).c_str(), nullptr);
    if (!vm || !(ms >= 0 && ms <= UINT32_MAX)) return false;
    (sameName(name, "getter_timeout") ? vm->getterTimeout : vm->setterTimeout) = static_cast<uint32_t>(ms);
    return true;
  }
  return false;
}

void PlayerDebugger::setOption(std::string_view name, std::string_view value) {
  if (agent_) agent_->storeOption(std::string(name), std::string(value));
  applyOption(name, value);
  writeNamedValueReport(out_, Report::Option, name, getOption(name));
}

// Commands 0 to 9: the view's zoom, the quality and the root timeline, as the player's own menu moves them.
void PlayerDebugger::controlTimeline(Command id, MessageReader& in) {
  if (!player_) return;
  if (id == Command::SetQuality) {
    std::string name(in.readString());
    player_->setQualityByName(name.c_str());
    return;
  }
  auto* view = dynamic_cast<coreplayer::PlayerDisplayList*>(player_->mainDisplayList.get());
  switch (id) {
    case Command::ZoomIn:
      if (view) view->zoomBy(0x8000, nullptr);
      return;
    case Command::ZoomOut:
      if (view) view->zoomBy(0x20000, nullptr);
      return;
    case Command::Zoom100:
      if (view) view->zoom100();
      return;
    case Command::Home:
      if (view) view->zoomShowAll();
      return;
    default:
      break;
  }
  coreplayer::ScriptPlayer* root = player_->rootMovie();
  if (!root) return;
  switch (id) {
    case Command::TogglePlay:
      if (root->playing())
        root->stopPlaying();
      else
        root->play(true);
      break;
    case Command::ToggleLoop:
      root->flags ^= coreplayer::ScriptThread::kLoop;
      break;
    case Command::Rewind:
      root->gotoFrameAndStop(0);
      break;
    case Command::Forward:
      root->gotoFrameAndStop(root->currentFrame + 1);
      break;
    case Command::Back:
      // gotoFrameAndStop takes frame -1 as 0.
      root->gotoFrameAndStop(root->currentFrame - 1);
      break;
    default:
      break;
  }
}

void PlayerDebugger::handleCommand(std::span<const uint8_t> message) {
  MessageReader in(message);
  auto id = static_cast<Command>(in.readU32());
  if (vmCommand(id, in)) return flush();
  switch (id) {
    case Command::ZoomIn:
    case Command::ZoomOut:
    case Command::Zoom100:
    case Command::Home:
    case Command::SetQuality:
    case Command::TogglePlay:
    case Command::ToggleLoop:
    case Command::Rewind:
    case Command::Forward:
    case Command::Back:
      controlTimeline(id, in);
      return;
    case Command::SetFocus:
      setFocus(in.readU64());
      return;
    case Command::SetProperty: {
      in.readU64();  // names the focus clip; not used
      int32_t index = in.readU16();
      std::string type(in.readString());
      std::string value(in.readString());
      setFocusProperty(index, value, type);
      return;
    }
    case Command::SetVariable: {
      uint64_t object = in.readU64();
      std::string name(in.readString());
      std::string type(in.readString());
      std::string value(in.readString());
      setLegacyVariable(object, name, value, type);
      return;
    }
    case Command::Exit:
      disconnect(false, in.readU8() != 0);
      return;
    case Command::Continue:
      continueAll();
      return;
    case Command::Suspend:
      breakReason_ = kStopRequest;
      stopRequested_ = true;
      break;
    case Command::SetBreakpoint:
      setBreakpoint(in);
      break;
    case Command::RemoveBreakpoint:
      removeBreakpoint(in);
      return;
    case Command::RemoveAllBreakpoints:
      for (const RegisteredMovie& entry : movies_)
        if (coreplayer::ScriptPlayer* movie = entry.movie()) movie->debug.clearAllBreakpoints();
      return;
    case Command::StepOver:
    case Command::StepInto:
    case Command::StepOut:
    case Command::StepResume:
      step(id);
      return;
    case Command::ResumeProcessing:
      paused_ = false;
      break;
    case Command::SetSquelch:
      squelch_ = in.readU8() != 0;
      writeU32Report(out_, Report::Squelch, squelch_ ? 1 : 0);
      break;
    case Command::GetVariable:
    case Command::GetVariableWithGetters:
      getLegacyVariable(in, id == Command::GetVariableWithGetters);
      break;
    case Command::GetFrame:
      writeLegacyFrame(in.readU32());
      break;
    case Command::GetOption: {
      std::string name(in.readString());
      writeNamedValueReport(out_, Report::Option, name, getOption(name));
      break;
    }
    case Command::SetOption: {
      std::string name(in.readString());
      std::string value(in.readString());
      setOption(name, value);
      break;
    }
    case Command::AddWatch:
    case Command::RemoveWatch:
    case Command::AddWatchWide:
    case Command::RemoveWatchWide:
      watchReply(in, id == Command::AddWatchWide || id == Command::RemoveWatchWide,
                 id == Command::AddWatch || id == Command::AddWatchWide);
      break;
    case Command::GetSwf:
      writeSwfBytes(in.readU16());
      break;
    case Command::GetSwd:
      writeSwdBytes(in.readU16());
      break;
    case Command::GetSwfInfo:
      writeSwfInfo(in.readU16());
      break;
    case Command::GetFunctionNames: {
      uint32_t script = in.readU32();
      writeFunctionNames(script, static_cast<int32_t>(in.readU32()));
      break;
    }
    case Command::GetBreakReason:
      writeBreakReasonReply();
      break;
    case Command::GetActions:
    case Command::SetActions: {
      OutgoingMessage reply(out_, Report::Actions);
      out_.appendU16(in.readU16());
      out_.appendU16(0);
      out_.appendU32(0);
      out_.appendU32(0);
      break;
    }
    case Command::PassAllExceptions: {
      // Without a script machine there is nothing to pass and no reply.
      korvex::AvmCore* core = scriptCore();
      if (!core) return;
      core->reportCaughtExceptions = in.readU8();
      OutgoingMessage reply(out_, Report::PassAllExceptions);
      out_.appendU8(core->reportCaughtExceptions);
      break;
    }
    case Command::ListPlayers: {
      OutgoingMessage reply(out_, Report::PlayerList);
      if (agent_)
        for (uint32_t player : agent_->playerIds()) out_.appendU32(player);
      break;
    }
    case Command::SelectPlayer: {
      // The transport has made the selection before this message reached the selected player's queue.
      uint32_t wanted = in.readU32();
      writeActivePlayer(out_, wanted, agent_ && agent_->activePlayer() == playerId_);
      break;
    }
    default:
      // Print (10), 41-47, above 54 and the commands this player cannot serve yet: nothing happens.
      return;
  }
  flush();
}

void PlayerDebugger::handleControlXml(const char* text) {
  if (!text || !player_) return;
  coreplayer::XmlTokenizer tokenizer;
  tokenizer.setSource(text, player_->contentVersion(), false, true, true);
  coreplayer::XmlToken tag;
  if (tokenizer.nextToken(&tag, coreplayer::xmlEntityTable()) != coreplayer::kXmlOk ||
      tag.kind != coreplayer::kXmlTokenElement)
    return;
  const char* name = tag.text();
  auto is = [name](const char* element) { return coreplayer::equalsNoCase(name, element); };
  struct Simple {
    const char* element;
    Command command;
  };
  static constexpr Simple kSimple[] = {
      {"ZOOMIN", Command::ZoomIn}, {"ZOOMOUT", Command::ZoomOut}, {"ZOOM100", Command::Zoom100},
      {"HOME", Command::Home},     {"FORWARD", Command::Forward}, {"BACK", Command::Back},
      {"REWIND", Command::Rewind},
  };
  MessageReader none({});
  for (const Simple& s : kSimple)
    if (is(s.element)) return controlTimeline(s.command, none);
  if (is("EXIT")) return disconnect(false, false);
  if (is("SETFOCUS")) {
    const char* object = tag.getAttribute("OBJECT");
    return setFocus(object ? std::strtoull(object, nullptr, 10) : 0);
  }
  if (is("SETVARIABLE")) {
    const char* object = tag.getAttribute("OBJECT");
    const char* variable = tag.getAttribute("NAME");
    const char* value = tag.getAttribute("VALUE");
    const char* type = tag.getAttribute("TYPE");
    if (object && variable && value)
      setLegacyVariable(std::strtoull(object, nullptr, 10), variable, value, type ? type : "");
    return;
  }
  if (is("SETPROPERTY")) {
    // "OBJECT" names the focus clip and is not used; "VALUE" and "TYPE" are required.
    const char* index = tag.getAttribute("ID");
    const char* value = tag.getAttribute("VALUE");
    const char* type = tag.getAttribute("TYPE");
    if (index && value && type) setFocusProperty(std::atoi(index), value, type);
    return;
  }
  if (is("SETQUALITY")) {
    const char* value = tag.getAttribute("VALUE");
    if (value) player_->setQualityByName(value);
    return;
  }
  if (!is("TOGGLE")) return;
  const char* which = tag.getAttribute("ID");
  if (!which) return;
  if (coreplayer::equalsNoCase(which, "PLAY")) return controlTimeline(Command::TogglePlay, none);
  if (coreplayer::equalsNoCase(which, "LOOP")) return controlTimeline(Command::ToggleLoop, none);
  if (coreplayer::equalsNoCase(which, "HIGHQUALITY")) {
    player_->frameQuality = player_->frameQuality == 2 ? 0 : 2;
    player_->autoQuality = false;
    if (player_->mainDisplayList) player_->mainDisplayList->resizeView(2);
  }
}

}  // namespace diag
