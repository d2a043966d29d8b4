#include "platform/host/gamecenter/services.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/host/clock.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/log.h"
#include "platform/host/plist/property_list.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/device_profile.h"

namespace host::gamecenter {

namespace {

const Error kNotAuthenticated{kErrorNotAuthenticated,
                              "The requested operation could not be completed because "
                              "local player has not been authenticated."};
const Error kUnavailable{kErrorUnavailable,
                         "The requested operation could not be completed because the "
                         "service is not available."};

// The store is small: a larger file is damaged.
constexpr size_t kStoreLimit = 1 << 20;

std::unique_ptr<Service>& installed() {
  static std::unique_ptr<Service> s;
  return s;
}

}  // namespace

Service& service() {
  auto& s = installed();
  if (!s) s = std::make_unique<UnavailableService>();
  return *s;
}

void setService(std::unique_ptr<Service> next) {
  installed() = std::move(next);
}

void selectServiceFromSetting(const std::string& storeDirectory) {
  const char* setting = std::getenv("TARRO_GAMECENTER_SERVICE");
  if (setting && std::string_view(setting) == "local") {
    CTFileManager().createDirectory(storeDirectory);
    setService(std::make_unique<LocalFakeService>(storeDirectory));
  } else {
    setService(std::make_unique<UnavailableService>());
  }
}

bool systemVersionBelow6() {
  std::string version = ui::DeviceProfile::current().systemVersion;
  // Numeric comparison with "6.0": component by component.
  const char* p = version.c_str();
  const int reference[2] = {6, 0};
  for (int i = 0; i < 2; ++i) {
    long component = 0;
    while (*p >= '0' && *p <= '9') {
      component = std::min<long>(component * 10 + (*p - '0'), 1000000);
      ++p;
    }
    if (component != reference[i]) return component < reference[i];
    if (*p == '.') ++p;
  }
  return false;
}

ScheduledService::ScheduledService() : loop_(&RunLoop::current()), alive_(std::make_shared<bool>(true)) {}

ScheduledService::~ScheduledService() {
  *alive_ = false;
}

void ScheduledService::later(std::function<void()> task, int64_t delayNanos) {
  std::shared_ptr<bool> alive = alive_;
  auto run = [alive, task = std::move(task)] {
    if (*alive) task();
  };
  if (delayNanos <= 0) {
    loop_->post(std::move(run));
  } else {
    loop_->addTimer(delayNanos, Period::none(), std::move(run));
  }
}

void ScheduledService::closeViewLater(ViewController* view, int64_t delayNanos) {
  Ref<ViewController> v(view);
  later(
      [v] {
        if (!v->delegate) return;
        if (v->kind == ViewKind::kMatchmaker) {
          v->delegate->matchmakerDidFail(v.get(), kUnavailable);
        } else {
          v->delegate->viewDidFinish(v.get());
        }
      },
      delayNanos);
}

void ScheduledService::findMatch(const MatchRequest&, std::function<void(Match*, const Error*)> handler) {
  later([handler] { handler(nullptr, &kUnavailable); });
}

void ScheduledService::matchForInvite(Invite*, std::function<void(Match*, const Error*)> handler) {
  later([handler] { handler(nullptr, &kUnavailable); });
}

std::optional<Error> ScheduledService::sendData(Match*, Data*, const std::vector<std::string>&, int32_t) {
  return kUnavailable;
}

std::optional<Error> ScheduledService::sendDataToAllPlayers(Match*, Data*, int32_t) {
  return kUnavailable;
}

// ---- UnavailableService

UnavailableService::UnavailableService() : player_(make<Player>("", "", false)) {}

void UnavailableService::setAuthenticateHandler(std::function<void(ViewController*, const Error*)> handler) {
  later([handler] { handler(nullptr, &kNotAuthenticated); });
}

void UnavailableService::authenticateWithCompletionHandler(ErrorHandler handler) {
  later([handler] { handler(&kNotAuthenticated); });
}

void UnavailableService::loadFriends(ArrayHandler handler) {
  later([handler] { handler(nullptr, &kNotAuthenticated); });
}

void UnavailableService::loadPlayers(const std::vector<std::string>&, ArrayHandler handler) {
  later([handler] { handler(nullptr, &kNotAuthenticated); });
}

void UnavailableService::loadCategories(ArrayHandler handler) {
  later([handler] { handler(nullptr, &kNotAuthenticated); });
}

void UnavailableService::reportScore(const ScoreReport&, ErrorHandler handler) {
  later([handler] { handler(&kNotAuthenticated); });
}

void UnavailableService::loadScores(const LeaderboardRequest&, ArrayHandler handler) {
  later([handler] { handler(nullptr, &kNotAuthenticated); });
}

void UnavailableService::loadAchievements(ArrayHandler handler) {
  later([handler] { handler(nullptr, &kNotAuthenticated); });
}

void UnavailableService::reportAchievement(Achievement*, ErrorHandler handler) {
  later([handler] { handler(&kNotAuthenticated); });
}

void UnavailableService::resetAchievements(ErrorHandler handler) {
  later([handler] { handler(&kNotAuthenticated); });
}

void UnavailableService::loadAchievementDescriptions(ArrayHandler handler) {
  later([handler] { handler(nullptr, &kNotAuthenticated); });
}

void UnavailableService::loadImage(AchievementDescription*,
                                   std::function<void(Image*, const Error*)> handler) {
  later([handler] { handler(nullptr, &kNotAuthenticated); });
}

// A view of an unreachable service closes at once.
void UnavailableService::presentViewController(ViewController* view) {
  closeViewLater(view, 0);
}

// ---- the local store

namespace {

bool parseInt(std::string_view field, int64_t* out) {
  if (field.empty()) return false;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), *out);
  return ec == std::errc() && end == field.data() + field.size();
}

bool parseUint(std::string_view field, uint64_t* out) {
  if (field.empty() || field[0] == '-') return false;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), *out);
  return ec == std::errc() && end == field.data() + field.size();
}

}  // namespace

bool parseScoreStore(std::string_view text, std::vector<StoredScore>* out) {
  std::vector<StoredScore> scores;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;  // every line ends with a newline
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    std::string_view fields[5];
    for (int i = 0; i < 5; ++i) {
      size_t tab = line.find('\t');
      if (i < 4) {
        if (tab == std::string_view::npos) return false;
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
      } else {
        if (tab != std::string_view::npos) return false;
        fields[i] = line;
      }
    }
    StoredScore s;
    s.category = std::string(fields[0]);
    s.playerID = std::string(fields[1]);
    if (s.playerID.empty() || !parseInt(fields[2], &s.value) || !parseUint(fields[3], &s.context) ||
        !parseInt(fields[4], &s.dateMillis)) {
      return false;
    }
    scores.push_back(std::move(s));
  }
  *out = std::move(scores);
  return true;
}

std::string formatScoreStore(const std::vector<StoredScore>& scores) {
  std::string text;
  for (const StoredScore& s : scores) {
    text += s.category + '\t' + s.playerID + '\t' + std::to_string(s.value) + '\t' +
            std::to_string(s.context) + '\t' + std::to_string(s.dateMillis) + '\n';
  }
  return text;
}

// ---- LocalFakeService

namespace {

struct FakeAchievement {
  const char* identifier;
  const char* title;
  int32_t points;
};
constexpr FakeAchievement kAchievements[] = {
    {"first_level", "First Level", 10},
    {"all_levels", "All Levels", 50},
};

// Text fields come from a file: a tab or a line break in them would change the store's lines.
std::string storeField(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

}  // namespace

LocalFakeService::LocalFakeService(std::string storeDirectory, int64_t signInDelayNanos)
    : storePath_(storeDirectory + "/" + kStoreFileName),
      signInDelayNanos_(signInDelayNanos),
      player_(make<Player>(kPlayerID, kAlias, false)) {
  std::vector<char> bytes;
  PlistStatus status = readBoundedFile(storePath_, kStoreLimit, &bytes);
  if (status == PlistStatus::kNotFound) return;
  if (status != PlistStatus::kOk ||
      !parseScoreStore(std::string_view(bytes.data(), bytes.size()), &scores_)) {
    scores_.clear();
    logf(1, "game center: the score store %s is damaged; it reads as empty", storePath_.c_str());
  }
}

bool LocalFakeService::writeStore() const {
  std::string text = formatScoreStore(scores_);
  std::string temporary = storePath_ + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), storePath_.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

Ref<Player> LocalFakeService::playerFor(const std::string& id) {
  if (id == kPlayerID) return player_;
  return make<Player>(id, id, false);
}

void LocalFakeService::setAuthenticateHandler(std::function<void(ViewController*, const Error*)> handler) {
  later(
      [this, handler] {
        authenticated_ = true;
        handler(nullptr, nullptr);
      },
      signInDelayNanos_);
}

void LocalFakeService::authenticateWithCompletionHandler(ErrorHandler handler) {
  later(
      [this, handler] {
        authenticated_ = true;
        handler(nullptr);
      },
      signInDelayNanos_);
}

void LocalFakeService::loadFriends(ArrayHandler handler) {
  later([this, handler] {
    if (!authenticated_) return handler(nullptr, &kNotAuthenticated);
    Ref<Array> none = make<Array>();
    handler(none.get(), nullptr);
  });
}

void LocalFakeService::loadPlayers(const std::vector<std::string>& ids, ArrayHandler handler) {
  later([this, ids, handler] {
    Ref<Array> players = make<Array>();
    for (const std::string& id : ids) players->add(playerFor(id).get());
    handler(players.get(), nullptr);
  });
}

void LocalFakeService::loadCategories(ArrayHandler handler) {
  later([this, handler] {
    std::set<std::string> seen;
    Ref<Array> categories = make<Array>();
    for (const StoredScore& s : scores_) {
      if (!s.category.empty() && seen.insert(s.category).second)
        categories->add(make<Text>(s.category).get());
    }
    handler(categories.get(), nullptr);
  });
}

void LocalFakeService::reportScore(const ScoreReport& score, ErrorHandler handler) {
  later([this, score, handler] {
    if (!authenticated_) return handler(&kNotAuthenticated);
    StoredScore s;
    s.category = storeField(score.category.value_or(""));
    s.playerID = kPlayerID;
    s.value = score.value;
    s.context = score.context;
    s.dateMillis = static_cast<int64_t>(wallMilliseconds());
    scores_.push_back(s);
    if (!writeStore()) {
      scores_.pop_back();
      Error failed{kErrorCommunications, "the score store cannot be written"};
      return handler(&failed);
    }
    handler(nullptr);
  });
}

void LocalFakeService::loadScores(const LeaderboardRequest& request, ArrayHandler handler) {
  later([this, request, handler] {
    std::vector<const StoredScore*> chosen;
    for (const StoredScore& s : scores_) {
      if (request.category && s.category != *request.category) continue;
      if (request.playerIDs && std::find(request.playerIDs->begin(), request.playerIDs->end(), s.playerID) ==
                                   request.playerIDs->end()) {
        continue;
      }
      chosen.push_back(&s);
    }
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const StoredScore* a, const StoredScore* b) { return a->value > b->value; });
    uint32_t start = 1;
    uint32_t length = 25;
    if (request.range) std::tie(start, length) = *request.range;
    Ref<Array> scores = make<Array>();
    for (size_t i = start > 0 ? start - 1 : 0; i < chosen.size() && scores->count() < length; ++i) {
      Ref<Score> score = make<Score>();
      score->value = chosen[i]->value;
      score->formattedValue = std::to_string(chosen[i]->value);
      score->context = chosen[i]->context;
      score->rank = static_cast<int64_t>(i + 1);
      score->date = static_cast<double>(chosen[i]->dateMillis) / 1000.0;
      score->playerID = chosen[i]->playerID;
      score->category = chosen[i]->category;
      scores->add(score.get());
    }
    handler(scores.get(), nullptr);
  });
}

void LocalFakeService::loadAchievements(ArrayHandler handler) {
  later([this, handler] {
    if (!authenticated_) return handler(nullptr, &kNotAuthenticated);
    Ref<Array> loaded = make<Array>();
    for (const auto& [id, percent] : achievements_) {
      Ref<Achievement> a = make<Achievement>(id);
      a->percentComplete = percent;
      loaded->add(a.get());
    }
    handler(loaded.get(), nullptr);
  });
}

void LocalFakeService::reportAchievement(Achievement* achievement, ErrorHandler handler) {
  const std::string identifier = achievement->identifier;
  const double percentComplete = achievement->percentComplete;
  later([this, identifier, percentComplete, handler] {
    if (!authenticated_) return handler(&kNotAuthenticated);
    for (auto& [id, percent] : achievements_) {
      if (id == identifier) {
        percent = percentComplete;
        return handler(nullptr);
      }
    }
    achievements_.emplace_back(identifier, percentComplete);
    handler(nullptr);
  });
}

void LocalFakeService::resetAchievements(ErrorHandler handler) {
  later([this, handler] {
    achievements_.clear();
    handler(nullptr);
  });
}

void LocalFakeService::loadAchievementDescriptions(ArrayHandler handler) {
  later([handler] {
    Ref<Array> descriptions = make<Array>();
    for (const FakeAchievement& a : kAchievements) {
      Ref<AchievementDescription> d = make<AchievementDescription>();
      d->identifier = a.identifier;
      d->title = a.title;
      d->maximumPoints = a.points;
      d->achievedDescription = std::string("Achieved: ") + a.title;
      d->unachievedDescription = std::string("Not yet: ") + a.title;
      descriptions->add(d.get());
    }
    handler(descriptions.get(), nullptr);
  });
}

void LocalFakeService::loadImage(AchievementDescription*, std::function<void(Image*, const Error*)> handler) {
  later([handler] {
    Ref<Image> image = make<Image>();
    image->width = image->height = 2;
    image->pixelWidth = image->pixelHeight = 2;
    image->hasBitmap = true;
    image->alphaInfo = 1;
    image->bytesPerRow = 8;
    image->pixels.assign(16, 0xFF);
    handler(image.get(), nullptr);
  });
}

void LocalFakeService::presentViewController(ViewController* view) {
  closeViewLater(view, kViewCloseDelayNanos);
}

}  // namespace host::gamecenter
