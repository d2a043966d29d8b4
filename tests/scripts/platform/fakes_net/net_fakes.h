// Fakes of the shared-object natives for the tests of SharedObject's compiled members: one peer that
// answers each invoke with what the test says and records what it was passed, the class's backup flag
// (which can flip during a flush) with its reads and writes counted, and the data object; and a recording
// stand-in of the NetGroup natives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vm/core/atom.h"

namespace korvex {
class ScriptObject;
}

namespace scripts_platform::fakes {

struct SharedObjectPeer {
  struct Call {
    uint32_t operation;
    bool asArray;                   // through invokeWithArgsArray
    std::vector<std::string> args;  // each argument's ToString
  };
  std::vector<Call> calls;
  // The answer of every invoke; none: undefined (no native peer).
  std::function<korvex::Atom(uint32_t operation)> answer;
  bool preventBackup = false;
  bool flipDuringFlush = false;  // the flag changes while a kFlush runs
  int backupReads = 0;
  int backupWrites = 0;
  std::vector<std::string> dirty;        // setDirty's names, in order
  korvex::ScriptObject* data = nullptr;  // the test keeps it rooted
};

// The NetGroup natives' stand-in: each ctor and invoke as one line "ctor(a,b)" or "<command>(a,b,...)" of
// the arguments' ToString (undefined and null read as such), and the answer of every invoke.
struct GroupPeer {
  std::vector<std::string> calls;
  std::function<korvex::Atom(uint32_t command)> answer;
};

// The NetStream, NetConnection and Responder natives' stand-in for the commands of NetStream's compiled
// members: each native call as one line "stream.ctor(peer)", "stream.<command>(a,b,...)" (arrays joined by
// commas), "stream.onResult(n)", "connection.<command>(...)", "responder"; the stream answers its time
// (command 300) with `time`. The responder's two functions are kept for the test to root and call.
struct StreamPeer {
  std::vector<std::string> calls;
  double time = 0;
  korvex::ScriptObject* responderResult = nullptr;
  korvex::ScriptObject* responderStatus = nullptr;
};

SharedObjectPeer& sharedObjectPeer();
StreamPeer& streamPeer();
GroupPeer& groupPeer();
// Forgets every call and answer. Call inside the player's entry.
void resetNetFakes();

}  // namespace scripts_platform::fakes
