// The player's configuration files through the platform globals: which files are read and in what order,
// the user, device-maker and administrator keys, the security queries and the player registry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/host/config/config_reader.h"
#include "platform/host/globals/admin_settings.h"
#include "platform/host/globals/ct_globals.h"
#include "platform/host/globals/player_config_files.h"
#include "platform/host/globals/sparse_pointer_list.h"

namespace host {
namespace {

class ConfigDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "/player_config_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CTFileManager().createDirectories(dir_);
    for (const char* name : {"/qz.cfg", "/qzs.cfg", "/oem.cfg"}) std::remove((dir_ + name).c_str());
  }
  void write(const char* name, const std::string& text) {
    FILE* f = std::fopen((dir_ + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  GlobalsOptions options(bool debug = true) {
    GlobalsOptions o;
    o.configurationDirectory = dir_;
    o.debug = debug;
    o.heapSoftLimitPages = 777;
    return o;
  }
  std::string dir_;
};

TEST_F(ConfigDirectory, UserFileIsReadOnlyInDebugModeOrUnderTheTraceOverride) {
  write("qz.cfg", "MaxWarnings=7\n");
  write("oem.cfg", "ScreenDPI=160\n");
  write("qzs.cfg", "LimitFramerate=0\n");
  struct Case {
    bool debug;
    bool traceOverride;
    int maxWarnings;
  };
  for (const Case& c : {Case{false, false, 100}, Case{true, false, 7}, Case{false, true, 7}}) {
    GlobalsOptions o = options(c.debug);
    o.trace.traceOutput = c.traceOverride;
    CTGlobals globals(o);
    globals.acquire();
    EXPECT_EQ(globals.settings().maxWarnings, c.maxWarnings) << c.debug << c.traceOverride;
    EXPECT_EQ(globals.settings().screenDPI, 160);
    EXPECT_FALSE(globals.admin().limitFramerate);
    globals.release();
  }
}

TEST_F(ConfigDirectory, LaterFilesWinForSharedKeys) {
  write("qz.cfg", "DisableIncrementalGC=1\nDisableDRC=1\n");
  write("qzs.cfg", "DisableIncrementalGC=0\n");
  CTGlobals globals(options());
  globals.acquire();
  EXPECT_TRUE(globals.settings().gc.incremental);
  EXPECT_FALSE(globals.settings().gc.drc);
  globals.release();
}

TEST_F(ConfigDirectory, AssetCacheSizeKeepsTheSmallerOfAdministratorAndDeviceMaker) {
  for (auto [admin, oem] : {std::pair{"100", "500"}, std::pair{"500", "100"}}) {
    write("qzs.cfg", std::string("AssetCacheSize=") + admin + "\n");
    write("oem.cfg", std::string("AssetCacheSize=") + oem + "\n");
    CTGlobals globals(options());
    globals.acquire();
    EXPECT_EQ(globals.settings().assetCacheSizeMB, 100) << admin << "/" << oem;
    globals.release();
  }
}

TEST_F(ConfigDirectory, HeapLimitsAreMaskedMegabytesInPages) {
  struct Case {
    const char* line;
    uint64_t soft;
  };
  for (const Case& c : {Case{"HeapSoftLimit=4096", 777}, Case{"HeapSoftLimit=64", 16384},
                        Case{"HeapSoftLimit=0", 777}, Case{"HeapSoftLimit=4097", 256}}) {
    write("oem.cfg", std::string(c.line) + "\nHeapHardLimit=1\n");
    CTGlobals globals(options());
    globals.acquire();
    EXPECT_EQ(globals.settings().heapSoftLimitPages, c.soft) << c.line;
    EXPECT_EQ(globals.settings().heapHardLimitPages, 256u);
    globals.release();
  }
}

TEST_F(ConfigDirectory, TwoAcquiresAndOneReleaseKeepTheSettingsAndAThirdAcquireReadsAgain) {
  write("oem.cfg", "ScreenDPI=160\n");
  CTGlobals globals(options());
  globals.acquire();
  globals.acquire();
  globals.release();
  EXPECT_EQ(globals.referenceCount(), 1);
  EXPECT_EQ(globals.settings().screenDPI, 160);
  EXPECT_EQ(globals.configurationReads(), 1);
  globals.release();
  EXPECT_EQ(globals.referenceCount(), 0);
  write("oem.cfg", "ScreenDPI=320\n");
  globals.acquire();
  EXPECT_EQ(globals.configurationReads(), 2);
  EXPECT_EQ(globals.settings().screenDPI, 320);
  EXPECT_EQ(globals.configurationDirectory(), dir_);
  globals.release();
}

struct DeviceKeys : VirtualGlobals {
  std::string* seen;
  explicit DeviceKeys(std::string* s) : seen(s) {}
  void deviceConfigKey(const char* line, const char*, int32_t) override {
    *seen += std::string(line, std::strcspn(line, "\n")) + ";";
  }
};

TEST_F(ConfigDirectory, DeviceMakerKeysAndTheDeviceHook) {
  write("oem.cfg",
        "AdaptRateEnable=1\nAdaptRateMinRender=400\nAdaptRateTrigger=150\nAdaptRateMax=90\nGPUMinSizePixels=-"
        "5\n"
        "FullScreenExitMessage=Press back  \nVendorKey=3\n");
  std::string seen;
  GlobalsOptions o = options();
  o.makeVirtualGlobals = [&] { return std::make_unique<DeviceKeys>(&seen); };
  CTGlobals globals(o);
  globals.acquire();
  const PlayerSettings& s = globals.settings();
  EXPECT_TRUE(s.adaptRateEnable);
  EXPECT_EQ(s.adaptRateMinRender, 400);
  EXPECT_EQ(s.adaptRateTrigger, 150);
  EXPECT_EQ(s.adaptRateMax, 90);
  EXPECT_EQ(s.gpuMinSizePixels, 0);
  EXPECT_EQ(s.fullScreenExitMessage, std::optional<std::string>("Press back"));
  EXPECT_EQ(seen, "VendorKey=3;");
  globals.release();
}

TEST(UserConfigKeys, TableOfKeys) {
  struct Case {
    const char* text;
    std::function<bool(const PlayerSettings&)> check;
  };
  const Case cases[] = {
      {"PolicyFileLogAppend=1", [](auto& s) { return s.policyFileLogAppend && !s.policyFileLog; }},
      {"PolicyFileLog=1", [](auto& s) { return s.policyFileLog && !s.policyFileLogAppend; }},
      {"ErrorReportingEnable=1", [](auto& s) { return s.errorReportingEnable; }},
      {"TraceOutputFileEnable=yes", [](auto& s) { return s.traceOutputFileEnable == 1; }},
      {"TraceOutputFileName=my_trace-1.txt",
       [](auto& s) { return s.traceOutputFileName == "my_trace-1.txt"; }},
      {"TraceOutputFileName=../etc/passwd", [](auto& s) { return s.traceOutputFileName == "vexillog.txt"; }},
      {"TraceOutputFileName=logs/t.txt", [](auto& s) { return s.traceOutputFileName == "vexillog.txt"; }},
      {"TraceOutputFileName=a..b", [](auto& s) { return s.traceOutputFileName == "vexillog.txt"; }},
      {"TraceOutputFileName=", [](auto& s) { return s.traceOutputFileName == "vexillog.txt"; }},
      {"MaxWarnings=7 #c", [](auto& s) { return s.maxWarnings == 7; }},
      {"AS3Trace=3", [](auto& s) { return s.avm.traceLevel == 3; }},
      {"AS3Sampling=0", [](auto& s) { return !s.as3Sampling; }},
      {"AS3AllocationTracking=1", [](auto& s) { return s.avm.allocationTracking; }},
      {"EnableIncrementalValidation=1", [](auto& s) { return s.gc.incrementalValidation; }},
      {"DisableIncrementalGC=1", [](auto& s) { return !s.gc.incremental; }},
      {"EnableLeakFile=true", [](auto& s) { return s.enableLeakFile; }},
      {"UseBrokerProcess=2", [](auto& s) { return s.useBrokerProcess == 2; }},
      {"PreloadSwf=/a.swf\nPreloadSwf=/b.swf",
       [](auto& s) {
         return s.preloadSwf == std::vector<std::string>{"/b.swf", "/a.swf"};
       }},
      {"VTEShowFontFallbackColor=00ff00", [](auto& s) { return s.vteShowFontFallbackColor == 0x00FF00u; }},
      {"SuppressDebuggerExceptionDialogs=1", [](auto& s) { return s.suppressDebuggerExceptionDialogs; }},
  };
  for (const Case& c : cases) {
    PlayerSettings s;
    ConfigTarget target;
    target.settings = &s;
    forEachConfigLine(c.text, static_cast<int32_t>(std::strlen(c.text)), &applyUserConfigKey, &target);
    EXPECT_TRUE(c.check(s)) << c.text;
  }
}

TEST(UserConfigKeys, TraceOverridesFixTheirKeys) {
  PlayerSettings s;
  ConfigTarget target;
  target.settings = &s;
  target.trace.traceOutput = true;
  target.trace.traceFileName = true;
  const char text[] = "TraceOutputFileEnable=1\nTraceOutputFileName=other.txt\n";
  forEachConfigLine(text, sizeof text - 1, &applyUserConfigKey, &target);
  EXPECT_EQ(s.traceOutputFileEnable, 0);
  EXPECT_EQ(s.traceOutputFileName, "vexillog.txt");
}

AdminSettings admin(const std::string& text, PlayerSettings* player = nullptr) {
  AdminSettings a;
  PlayerSettings own;
  ConfigTarget target;
  target.settings = player ? player : &own;
  target.admin = &a;
  forEachConfigLine(text.c_str(), static_cast<int32_t>(text.size()), &applyAdminConfigKey, &target);
  return a;
}

TEST(AdminConfigKeys, LimitsAndModes) {
  struct Case {
    const char* text;
    std::function<bool(const AdminSettings&)> check;
  };
  const Case cases[] = {
      {"LocalStorageLimit=7", [](auto& a) { return a.localStorageLimit == 0; }},
      {"LocalStorageLimit=3\nLocalStorageLimit=-1", [](auto& a) { return a.localStorageLimit == 3; }},
      {"TimerJitterMicroseconds=-5", [](auto& a) { return a.timerJitterMicroseconds == 1000; }},
      {"TimerJitterMicroseconds=999", [](auto& a) { return a.timerJitterMicroseconds == 999; }},
      {"EventJitterMicroseconds=5000", [](auto& a) { return a.eventJitterMicroseconds == 1000; }},
      {"NetworkRequestTimeout=0", [](auto& a) { return a.networkRequestTimeoutMs == 1000; }},
      {"NetworkRequestTimeout=5", [](auto& a) { return a.networkRequestTimeoutMs == 5000; }},
      {"NetworkRequestTimeout=30", [](auto& a) { return a.networkRequestTimeoutMs == 30000; }},
      {"NetworkRequestTimeout=31", [](auto& a) { return a.networkRequestTimeoutMs == 30000; }},
      {"AS3JIT=1", [](auto& a) { return a.as3JitMode == 0; }},
      {"AS3JIT=0", [](auto& a) { return a.as3JitMode == 2; }},
      {"AS3JIT=2", [](auto& a) { return a.as3JitMode == 1; }},
      {"LegacyDomainMatching=1", [](auto& a) { return a.legacyDomainMatching == 3; }},
      {"LegacyDomainMatching=2", [](auto& a) { return a.legacyDomainMatching == 0; }},
      {"LocalFileLegacyAction=0", [](auto& a) { return a.localFileLegacyAction == 2; }},
      {"ThirdPartyStorage=1", [](auto& a) { return a.thirdPartyStorage == 1; }},
      {"DisableAVM1Loading=1", [](auto& a) { return a.avm1Loading == 1; }},
      {"ScriptStuckTimeout=15", [](auto& a) { return a.scriptStuckTimeoutMs == 15000; }},
      {"ScriptStuckTimeout=99999999", [](auto& a) { return a.scriptStuckTimeoutMs == 2147483647; }},
      {"EnableFileLogging=260", [](auto& a) { return a.enableFileLogging == 4u; }},
      {"CacheSizeMethods=70000", [](auto& a) { return a.cacheSizeMethods == static_cast<uint16_t>(70000); }},
      {"MuteAccelerometer=1", [](auto& a) { return a.muteAccelerometer == 1; }},
      {"ProductDisabled=Alpha\nProductDisabled=BETA",
       [](auto& a) { return a.productDisabled == "alpha,beta"; }},
      {"ProductDownloadBaseUrl=http://x/\nProductDownloadBaseUrl=[p]http://y/",
       [](auto& a) { return a.productDownloadBaseUrl == "[default]http://x/[p]http://y/"; }},
      {"SettingsHost=cfg.quarnel.com",
       [](auto& a) { return a.settingsBaseAddress == "https://cfg.quarnel.com/vexilplayer/"; }},
      {"SettingsHost=cfg_x.quarnel.com",
       [](auto& a) { return a.settingsBaseAddress == "https://settings.quarnel.com/vexilplayer/"; }},
      {"SettingsHost=evil.example.com",
       [](auto& a) { return a.settingsSiteRoot == "https://settings.quarnel.com"; }},
      {"enableSSLv3=1", [](auto& a) { return a.enableSSLv3Requested && !a.enableSSLv3(); }},
      {"LimitFramerate=0", [](auto& a) { return !a.limitFramerate; }},
      {"LimitFramerate=1", [](auto& a) { return a.videoCodecTelemetryDomain == "quarnel.com"; }},
      {"VideoCodecTelemetryDomain=video.example",
       [](auto& a) { return a.videoCodecTelemetryDomain == "video.example"; }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.check(admin(c.text))) << c.text;
}

TEST(AdminQueries, ApplicationSandboxOrExemptDomainsAnswerFalse) {
  AdminSettings a = admin(
      "AVHardwareDisable=1\nLocalFileReadDisable=1\nFileUploadDisable=1\nFileDownloadDisable=1\n"
      "FullScreenDisable=1\nFullScreenInteractiveDisable=1\nDisableDeviceFontEnumeration=1\n");
  using Query = bool (*)(const AdminSettings&, const SecurityDomainInfo*);
  const Query queries[] = {isAVHardwareDisabled,           isLocalFileReadDisabled,
                           isFileUploadDisabled,           isFileDownloadDisabled,
                           isFullScreenDisabled,           isFullScreenInteractiveDisabled,
                           isDeviceFontEnumerationDisabled};
  SecurityDomainInfo remote, sandbox{true, false}, exempt{false, true};
  for (Query q : queries) {
    EXPECT_TRUE(q(a, nullptr));
    EXPECT_TRUE(q(a, &remote));
    EXPECT_FALSE(q(a, &sandbox));
    EXPECT_FALSE(q(a, &exempt));
    EXPECT_FALSE(q(AdminSettings{}, nullptr));
  }
}

TEST(AdminQueries, AllowListsIgnoreCase) {
  AdminSettings a =
      admin("FileUploadEnabledDomain=Files.Example.COM\nFileDownloadEnabledDomain=dl.example.com\n");
  EXPECT_TRUE(isUploadDomainEnabled(a, "files.example.com"));
  EXPECT_FALSE(isUploadDomainEnabled(a, "example.com"));
  EXPECT_FALSE(isUploadDomainEnabled(a, nullptr));
  EXPECT_TRUE(isDownloadDomainEnabled(a, "DL.example.com"));
}

TEST(AdminQueries, DomainPatterns) {
  struct Case {
    const char* host;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {"a.example.com", "*.example.com", true},
      {"x.y.example.com", "*.example.com", true},
      {"example.com", "*.example.com", false},
      {"badexample.com", "*.example.com", false},
      {"example.com", "example.com", true},
      {"www.example.com", "example.com", false},
      {"10.0.0.5", "10.0.*.5", false},
      {"10.0.0.5", "10.0.0.5", true},
      {"10.0.0.6", "10.0.0.5", false},
      {"anything", "*", true},
      {"anything", "", true},
      {"", "example.com", true},
      {"Example.com", "example.com", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesDomainPattern(c.host, {c.pattern}), c.match) << c.host << " ~ " << c.pattern;
  }
  AdminSettings a = admin("TimerJitterMicroseconds=500\nInsecureJitterDisabledDomain=*.example.com\n");
  EXPECT_EQ(timerJitterMicroseconds(a, "a.example.com"), 0);
  EXPECT_EQ(timerJitterMicroseconds(a, "example.com"), 500);
  EXPECT_EQ(eventJitterMicroseconds(a, "other.org"), 0);  // no event jitter set
}

TEST(AdminQueries, TrustedLocalPaths) {
  AdminSettings a;
  a.adminTrustedPaths = {"/opt/trusted"};
  a.userTrustedPaths = {"/home/u/games"};
  EXPECT_EQ(isTrustedLocalPath(a, "/opt/trusted"), 3);
  EXPECT_EQ(isTrustedLocalPath(a, "/opt/trusted/x.swf"), 3);
  EXPECT_EQ(isTrustedLocalPath(a, "/opt/trustedother/x.swf"), 0);
  EXPECT_EQ(isTrustedLocalPath(a, "/home/u/games/a.swf"), 3);
  a.allowUserLocalTrust = false;
  EXPECT_EQ(isTrustedLocalPath(a, "/home/u/games/a.swf"), 0);
}

TEST(PlayerRegistry, HolesDuringAWalkAreReusedAndCompactedAfter) {
  int p[5];
  SparsePointerList list;
  list.add(&p[0]);
  list.add(&p[1]);
  list.add(&p[2]);
  std::vector<void*> visited;
  list.forEach([&](void* item) {
    visited.push_back(item);
    if (item == &p[0]) {
      list.remove(&p[1]);
      list.add(&p[3]);  // takes the hole
      EXPECT_EQ(list.entries()[1], &p[3]);
    }
  });
  EXPECT_EQ(visited, (std::vector<void*>{&p[0], &p[2]}));
  SparsePointerList other;
  for (int i = 0; i < 3; ++i) other.add(&p[i]);
  other.forEach([&](void* item) {
    if (item == &p[0]) other.remove(&p[1]);
  });
  other.add(&p[3]);  // the walk has ended: compacted first, then after the last
  EXPECT_EQ(other.entries()[0], &p[0]);
  EXPECT_EQ(other.entries()[1], &p[2]);
  EXPECT_EQ(other.entries()[2], &p[3]);
  EXPECT_FALSE(other.hasHoles());
}

TEST(PlayerRegistry, GrowsFourAtATimeAndIgnoresUnknownRemovals) {
  int p[5];
  SparsePointerList list;
  for (int i = 0; i < 4; ++i) list.add(&p[i]);
  EXPECT_EQ(list.capacity(), 4u);
  list.add(&p[4]);
  EXPECT_EQ(list.capacity(), 8u);
  int stranger;
  list.remove(&stranger);
  EXPECT_EQ(list.count(), 5u);
  CTGlobals::registerPlayer(&p[0]);
  EXPECT_TRUE(CTGlobals::isPlayerRegistered(&p[0]));
  CTGlobals::unregisterPlayer(&p[0]);
  CTGlobals::unregisterPlayer(&p[0]);
  EXPECT_FALSE(CTGlobals::isPlayerRegistered(&p[0]));
}

}  // namespace
}  // namespace host
