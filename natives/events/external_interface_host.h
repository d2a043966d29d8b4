// The container host behind the script engine's ExternalInterface: the page with a script engine that may
// embed the player. This platform's shell runs without one: `available` answers false and every evaluation
// and call gets no answer. A host runs the caller's permission check before it lets the container see the
// text; the tests of the class's script half install a host of their own that plays the container.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "legacy/xml/external_interface.h"

namespace korvex {
class ScriptObject;
}

namespace coreplayer {

class HeldObject;
class SecurityContext;

// A script callback of the player's registry: the script half's wrapper closure, held as a root, called
// with the container's request and a null argument object (the container's arguments travel in the
// request); a String result is the answer.
class ScriptExternalCallback final : public ExternalCallback {
 public:
  ScriptExternalCallback(CorePlayer* player, std::string name, SecurityContext* context,
                         korvex::ScriptObject* closure, bool hasNullCallback);
  ~ScriptExternalCallback() override;
  std::string invoke(const std::string& request) override;
  bool isNewScriptRecord() const override { return true; }
  korvex::ScriptObject* closure() const { return closure_; }
  bool hasNullCallback() const { return hasNullCallback_; }

 private:
  CorePlayer* player_;
  korvex::ScriptObject* closure_;  // kept by held_
  std::unique_ptr<HeldObject> held_;
  bool hasNullCallback_;
};

class ExternalInterfaceHost {
 public:
  // Raises the caller's SecurityError when the caller may not script the container; answers whether it may.
  using PermissionCheck = std::function<bool()>;

  virtual ~ExternalInterfaceHost() = default;
  virtual bool available() { return false; }
  virtual bool activeX() { return false; }
  // The container's id of the player's object; none without a container.
  virtual std::optional<std::string> objectId() { return std::nullopt; }
  // The container evaluates the script text; its answer, when it gives one.
  virtual std::optional<std::string> evaluate(const std::string& script, const PermissionCheck& check) {
    check();
    return std::nullopt;
  }
  // A callback the container may call by name now (a replaced one included).
  virtual void callbackAdded(const ScriptExternalCallback& record) {}
  // The container receives the invocation request; its answer, when it gives one.
  virtual std::optional<std::string> callOut(const std::string& request, const PermissionCheck& check) {
    check();
    return std::nullopt;
  }
};

// The host in use: the platform's (no container) unless a test installed one.
ExternalInterfaceHost& externalInterfaceHost();
// Installs `host` (borrowed; null restores the platform's).
void setExternalInterfaceHostForTesting(ExternalInterfaceHost* host);

}  // namespace coreplayer
