// One million URLs of a mixed list (http and https with and without ports, user information and queries,
// ftp, rtmp, IP-literal hosts, file URLs, the application's schemes) through UrlResolution::set, and the
// same list through libcurl's curl_url_set in the same run; the ratio counter is ours / libcurl's.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "net/url/url_resolution.h"

namespace {

constexpr size_t kUrlCount = 1'000'000;

std::vector<std::string> mixedUrls() {
  static const char* const kForms[] = {
      "http://www.example%u.com/path/to/movie%u.swf",
      "https://cdn%u.example.org:8443/assets/level%u.png?v=3&lang=en",
      "http://user%u:secret@host%u.example.net/index.html#top",
      "ftp://files.example.com/pub/%u/archive%u.zip",
      "rtmp://media.example.com:1935/live/stream%u_%u",
      "http://10.0.%u.%u:8080/api/status",
      "http://[2001:db8::%u:%u]/x",
      "file:///Users/player/Documents/game%u/save%u.sol",
      "app:/assets/sounds/effect%u_%u.mp3",
      "https://a.b.example.com/search?q=word%u&page=%u&sort=asc",
  };
  std::vector<std::string> urls;
  urls.reserve(kUrlCount);
  char buffer[256];
  for (size_t i = 0; i < kUrlCount; i++) {
    const char* form = kForms[i % (sizeof kForms / sizeof kForms[0])];
    std::snprintf(buffer, sizeof buffer, form, static_cast<unsigned>(i % 251), static_cast<unsigned>(i % 97));
    urls.emplace_back(buffer);
  }
  return urls;
}

void BM_UrlResolutionSet(benchmark::State& state) {
  static const std::vector<std::string> urls = mixedUrls();
  coreplayer::UrlResolution resolution;
  CURLU* handle = curl_url();
  size_t parsed = 0, curlParsed = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (const std::string& url : urls) {
          resolution.set(url.c_str(), nullptr, false);
          parsed += static_cast<size_t>(resolution.kind);
        }
        benchmark::DoNotOptimize(parsed);
      },
      [&] {
        for (const std::string& url : urls) {
          curlParsed +=
              curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
        }
        benchmark::DoNotOptimize(curlParsed);
      });
  curl_url_cleanup(handle);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * urls.size()));
}
BENCHMARK(BM_UrlResolutionSet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
