// The application's launch values as the script world receives them: the argument list that the second
// launch step builds from the process arguments (or the files queued before it ran), and the reason and
// arguments of the invoke event, chosen from what the application descriptor learnt at launch (an opened
// URL, a notification payload, the arguments after "--"). Plain values only: the event objects themselves
// are made by the invoke dispatch.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/plist/property_list.h"
#include "platform/host/settings/app_descriptor.h"

namespace ios {

// The list handed to the application: the program path followed by the queued files when files were queued,
// else all process arguments; "-RegisterForSystemEvents" is dropped only in the second position (a "-psn_"
// argument stays).
std::vector<std::string> launchArgumentList(const std::vector<std::string>& processArguments,
                                            const std::vector<std::string>& openQueue);

// Invoke reasons at this player API version and above may be "openUrl" and "notification".
constexpr int kInvokeReasonApiVersion = 25;

struct InvokeArguments {
  std::string reason;  // "standard", "openUrl" or "notification"
  // String arguments; nullopt is a script null (the absent source application or annotation).
  std::vector<std::optional<std::string>> strings;
  // The "notification" reason's one argument: a plain object of the payload's keys, each with its value's
  // description.
  std::optional<std::vector<std::pair<std::string, std::string>>> payload;
};

InvokeArguments invokeArguments(const host::CTAppDescriptor& descriptor, int apiVersion);

// A property-list value as text: strings as they are, numbers in decimal, booleans 1 or 0, containers in
// the platform's bracketed form.
std::string plistDescription(const host::PlistValue& value);

// The invoke event as one trace line: event invoke reason=<reason> args=["a","b"] (null unquoted, a payload
// as {key=value,...}).
std::string invokeTraceLine(const InvokeArguments& invoke);

}  // namespace ios
