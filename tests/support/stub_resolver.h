// A stand-in resolver for the platform's socket calls (platform/host/net/socket_calls.h): the names it is
// given resolve to their addresses (IPv4 or IPv6 text, in order); every other name fails to resolve. When
// `interfaces` is set, the interface list holds exactly those addresses (in order). The other calls are the
// system's.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>

#include <ifaddrs.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/net/socket_calls.h"

namespace tarro::testing {

class StubResolver : public host::net::SocketCalls {
 public:
  std::map<std::string, std::vector<std::string>> names;
  std::optional<std::vector<std::string>> interfaces;

  // The address of one text, IPv4 or IPv6, with its length.
  static sockaddr_storage* parse(const std::string& text, socklen_t* length) {
    auto* storage = new sockaddr_storage{};
    if (inet_pton(AF_INET, text.c_str(), &reinterpret_cast<sockaddr_in*>(storage)->sin_addr) == 1) {
      storage->ss_family = AF_INET;
      *length = sizeof(sockaddr_in);
    } else {
      EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &reinterpret_cast<sockaddr_in6*>(storage)->sin6_addr), 1)
          << text;
      storage->ss_family = AF_INET6;
      *length = sizeof(sockaddr_in6);
    }
    return storage;
  }

  int getifaddrs(ifaddrs** list) override {
    if (!interfaces) return SocketCalls::getifaddrs(list);
    ifaddrs* head = nullptr;
    for (auto a = interfaces->rbegin(); a != interfaces->rend(); ++a) {
      socklen_t length = 0;
      auto* entry = new ifaddrs{};
      entry->ifa_name = const_cast<char*>("stub0");
      entry->ifa_addr = reinterpret_cast<sockaddr*>(parse(*a, &length));
      entry->ifa_next = head;
      head = entry;
    }
    *list = head;
    return 0;
  }
  void freeifaddrs(ifaddrs* list) override {
    if (!interfaces) return SocketCalls::freeifaddrs(list);
    while (list) {
      ifaddrs* next = list->ifa_next;
      delete reinterpret_cast<sockaddr_storage*>(list->ifa_addr);
      delete list;
      list = next;
    }
  }

  int getaddrinfo(const char* host, const char*, const addrinfo*, addrinfo** result) override {
    auto it = names.find(host ? host : "");
    if (it == names.end()) return EAI_NONAME;
    addrinfo* list = nullptr;
    for (auto a = it->second.rbegin(); a != it->second.rend(); ++a) {
      auto* entry = new addrinfo{};
      sockaddr_storage* storage = parse(*a, &entry->ai_addrlen);
      entry->ai_family = storage->ss_family;
      entry->ai_socktype = SOCK_STREAM;
      entry->ai_addr = reinterpret_cast<sockaddr*>(storage);
      entry->ai_next = list;
      list = entry;
    }
    *result = list;
    return 0;
  }
  void freeaddrinfo(addrinfo* list) override {
    while (list) {
      addrinfo* next = list->ai_next;
      delete reinterpret_cast<sockaddr_storage*>(list->ai_addr);
      delete list;
      list = next;
    }
  }
};

}  // namespace tarro::testing
