// A stand-in resolver for the platform's socket calls (platform/host/net/socket_calls.h): the names it is
// given resolve to their addresses (IPv4 or IPv6 text, in order); every other name fails to resolve. The
// other calls are the system's.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>

#include <map>
#include <string>
#include <vector>

#include "platform/host/net/socket_calls.h"

namespace tarro::testing {

class StubResolver : public host::net::SocketCalls {
 public:
  std::map<std::string, std::vector<std::string>> names;

  int getaddrinfo(const char* host, const char*, const addrinfo*, addrinfo** result) override {
    auto it = names.find(host ? host : "");
    if (it == names.end()) return EAI_NONAME;
    addrinfo* list = nullptr;
    for (auto a = it->second.rbegin(); a != it->second.rend(); ++a) {
      auto* entry = new addrinfo{};
      auto* storage = new sockaddr_storage{};
      if (inet_pton(AF_INET, a->c_str(), &reinterpret_cast<sockaddr_in*>(storage)->sin_addr) == 1) {
        storage->ss_family = AF_INET;
        entry->ai_addrlen = sizeof(sockaddr_in);
      } else {
        EXPECT_EQ(inet_pton(AF_INET6, a->c_str(), &reinterpret_cast<sockaddr_in6*>(storage)->sin6_addr), 1)
            << *a;
        storage->ss_family = AF_INET6;
        entry->ai_addrlen = sizeof(sockaddr_in6);
      }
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
