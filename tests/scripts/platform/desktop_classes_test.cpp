// The desktop classes that need no application object: the icons' accessors (Icon's over its slot, the
// abstract InteractiveIcon's refusals), the constant classes, the drag options' text and the services this
// platform does not offer (native processes and the application updater).
#include "tests/scripts/platform/platform_world.h"
#include "tests/support/silent_debugger.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace scripts_platform::testing {
namespace {

class DesktopClassesTest : public MovieWorld {};

TEST_F(DesktopClassesTest, IconAccessors) {
  run([&] {
    Atom icon = 0;
    ASSERT_EQ(errorOf([&] { icon = construct(movieClass("probe.PictureIcon")); }), -1) << text(thrown);
    keep[3] = object(icon);
    EXPECT_EQ(get(icon, "bitmaps"), korvex::kNullObjectAtom);
    Atom list = korvex::ArrayClass::of(toplevel)->newArray()->toAtom();
    set(icon, "bitmaps", list);
    EXPECT_EQ(get(icon, "bitmaps"), list) << "stored as given, without a check or a copy";

    Atom abstract = 0;
    ASSERT_EQ(errorOf([&] { abstract = construct(movieClass("probe.PlainIcon")); }), -1) << text(thrown);
    keep[4] = object(abstract);
    for (const char* name : {"bitmaps", "width", "height"})
      EXPECT_EQ(errorOf([&] { get(abstract, name); }), 2071) << name;
    EXPECT_EQ(errorOf([&] { set(abstract, "bitmaps", list); }), 2071);
    EXPECT_EQ(errorOf([&] { construct(classNamed("vexil.desktop::InteractiveIcon")); }), 2012) << "abstract";
  });
}

TEST_F(DesktopClassesTest, ConstantClasses) {
  run([&] {
    struct Case {
      const char* cls;
      const char* name;
      const char* value;
    };
    const Case cases[] = {
        {"vexil.desktop::InvokeEventReason", "LOGIN", "login"},
        {"vexil.desktop::InvokeEventReason", "NOTIFICATION", "notification"},
        {"vexil.desktop::InvokeEventReason", "OPEN_URL", "openUrl"},
        {"vexil.desktop::InvokeEventReason", "STANDARD", "standard"},
        {"vexil.desktop::NotificationType", "INFORMATIONAL", "informational"},
        {"vexil.desktop::NotificationType", "CRITICAL", "critical"},
        {"vexil.desktop::SystemIdleMode", "NORMAL", "normal"},
        {"vexil.desktop::SystemIdleMode", "KEEP_AWAKE", "keepAwake"},
        {"vexil.desktop::SystemTrayIcon", "MAX_TIP_LENGTH", "63"},
        {"vexil.net::URLRequestMethod", "DELETE", "DELETE"},
        {"vexil.net::URLLoaderDataFormat", "VARIABLES", "variables"},
    };
    for (const Case& c : cases) {
      korvex::ClassClosure* cls = classNamed(c.cls);
      ASSERT_NE(cls, nullptr) << c.cls;
      Atom value = 0;
      EXPECT_EQ(errorOf([&] { value = get(cls->toAtom(), c.name); }), -1) << c.cls << "." << c.name;
      EXPECT_EQ(text(value), c.value) << c.cls << "." << c.name;
    }
  });
}

TEST_F(DesktopClassesTest, DragOptionsPrintTheirPermissions) {
  run([&] {
    Atom options = construct(classNamed("vexil.desktop::NativeDragOptions"));
    keep[3] = object(options);
    EXPECT_EQ(text(call(options, "toString")),
              "[NativeDragOptions allowCopy=true,allowMove=true,allowLink=true]");
    set(options, "allowMove", korvex::kFalseAtom);
    set(options, "allowLink", korvex::kFalseAtom);
    EXPECT_EQ(text(call(options, "toString")),
              "[NativeDragOptions allowCopy=true,allowMove=false,allowLink=false]");
  });
}

TEST_F(DesktopClassesTest, ProcessesAndUpdatesAreNotSupported) {
  tarro::support::SilentDebugger debugger(core);  // the message texts are written out with one attached
  core->setDebugger(&debugger);
  run([&] {
    auto className = [&] {
      return qualifiedName(static_cast<korvex::ClassClosure*>(object(get(thrown, "constructor"))));
    };
    Atom processClass = classNamed("vexil.desktop::NativeProcess")->toAtom();
    Atom updaterClass = classNamed("vexil.desktop::Updater")->toAtom();
    EXPECT_EQ(get(processClass, "isSupported"), korvex::kFalseAtom);
    EXPECT_EQ(get(updaterClass, "isSupported"), korvex::kFalseAtom);

    Atom process = construct(processClass);
    keep[3] = object(process);
    Atom info = construct(classNamed("vexil.desktop::NativeProcessStartupInfo"));
    keep[4] = object(info);
    EXPECT_EQ(get(process, "running"), korvex::kFalseAtom);
    for (Atom given : {info, korvex::kNullObjectAtom}) {
      EXPECT_EQ(errorOf([&] { call(process, "start", {given}); }), 3219);
      EXPECT_EQ(className(), "Error");
      EXPECT_NE(text(get(thrown, "message"))
                    .find("The NativeProcess could not be started. 'Not supported in current profile.'"),
                std::string::npos)
          << text(thrown);
    }
    EXPECT_EQ(get(process, "running"), korvex::kFalseAtom) << "also after a failed start";
    EXPECT_EQ(errorOf([&] {
                call(process, "exit", {korvex::kTrueAtom});
                call(process, "closeInput");
              }),
              -1);
    for (const char* stream : {"standardOutput", "standardError", "standardInput"})
      EXPECT_EQ(get(process, stream), korvex::kNullObjectAtom) << stream;

    set(info, "workingDirectory", korvex::kNullObjectAtom);
    EXPECT_EQ(get(info, "executable"), korvex::kNullObjectAtom);
    EXPECT_EQ(get(info, "workingDirectory"), korvex::kNullObjectAtom);
    EXPECT_EQ(get(info, "arguments"), korvex::kNullObjectAtom);

    Atom updater = construct(updaterClass);
    keep[6] = object(updater);
    EXPECT_EQ(errorOf([&] { call(updater, "update", {korvex::kNullObjectAtom, str("2.0")}); }), 0);
    EXPECT_EQ(className(), "vexil.errors::IllegalOperationError");
    EXPECT_EQ(text(get(thrown, "message")), "This method is not supported in this profile.");
  });
  core->setDebugger(nullptr);
}

}  // namespace
}  // namespace scripts_platform::testing
