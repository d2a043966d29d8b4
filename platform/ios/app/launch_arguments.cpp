#include "platform/ios/app/launch_arguments.h"

#include <cstdio>

namespace ios {

std::vector<std::string> launchArgumentList(const std::vector<std::string>& processArguments,
                                            const std::vector<std::string>& openQueue) {
  std::vector<std::string> list;
  if (!openQueue.empty()) {
    if (!processArguments.empty()) list.push_back(processArguments.front());
    list.insert(list.end(), openQueue.begin(), openQueue.end());
  } else {
    list = processArguments;
  }
  if (list.size() > 1 && list[1] == "-RegisterForSystemEvents") list.erase(list.begin() + 1);
  return list;
}

InvokeArguments invokeArguments(const host::CTAppDescriptor& descriptor, int apiVersion) {
  InvokeArguments invoke;
  const bool newReasons = apiVersion >= kInvokeReasonApiVersion;
  invoke.reason = "standard";
  if (descriptor.urlToOpen.empty()) {
    const host::PlistValue::Dict* payload = descriptor.notificationPayload.asDict();
    if (payload && newReasons) {
      invoke.reason = "notification";
      invoke.payload.emplace();
      for (const auto& [key, value] : *payload) invoke.payload->emplace_back(key, plistDescription(value));
      return invoke;
    }
    const std::vector<std::string>& args = descriptor.args;
    bool afterSeparator = false;
    for (const std::string& a : args) {
      if (afterSeparator)
        invoke.strings.emplace_back(a);
      else if (a == "--")
        afterSeparator = true;
    }
    return invoke;
  }
  invoke.strings.emplace_back(descriptor.urlToOpen);
  if (newReasons) {
    invoke.reason = "openUrl";
    invoke.strings.push_back(descriptor.sourceApp.empty() ? std::nullopt
                                                          : std::optional(descriptor.sourceApp));
    invoke.strings.push_back(descriptor.annotation.empty() ? std::nullopt
                                                           : std::optional(descriptor.annotation));
  }
  return invoke;
}

std::string plistDescription(const host::PlistValue& value) {
  using Type = host::PlistValue::Type;
  switch (value.type()) {
    case Type::kBoolean:
      return *value.asBoolean() ? "1" : "0";
    case Type::kInteger:
      return std::to_string(*value.asInteger());
    case Type::kReal: {
      char text[32];
      std::snprintf(text, sizeof text, "%.17g", *value.asReal());
      return text;
    }
    case Type::kString:
      return *value.asString();
    case Type::kArray: {
      std::string s = "(";
      for (size_t i = 0; i < value.asArray()->size(); i++)
        s += (i ? ", " : "") + plistDescription((*value.asArray())[i]);
      return s + ")";
    }
    case Type::kDict: {
      std::string s = "{";
      for (const auto& [key, v] : *value.asDict()) s += key + " = " + plistDescription(v) + "; ";
      return s + "}";
    }
    case Type::kData:
      return "<" + std::to_string(value.asData()->bytes.size()) + " bytes>";
    case Type::kDate:
      return std::to_string(value.asDate()->secondsSince1970);
    case Type::kNone:
      break;
  }
  return "";
}

std::string invokeTraceLine(const InvokeArguments& invoke) {
  std::string line = "event invoke reason=" + invoke.reason + " args=[";
  if (invoke.payload) {
    line += "{";
    for (size_t i = 0; i < invoke.payload->size(); i++)
      line += (i ? "," : "") + (*invoke.payload)[i].first + "=" + (*invoke.payload)[i].second;
    line += "}";
  }
  for (size_t i = 0; i < invoke.strings.size(); i++) {
    line += i ? "," : "";
    line += invoke.strings[i] ? "\"" + *invoke.strings[i] + "\"" : std::string("null");
  }
  return line + "]";
}

}  // namespace ios
