// The alert policy: every alert is logged with its title, message and buttons; the cancel button answers on
// a later run-loop turn unless a button is scripted; an alert without buttons is never answered.
#include "platform/host/ui/alert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/log.h"
#include "platform/host/runloop/run_loop.h"

namespace host::ui {
namespace {

class AlertPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AlertPolicy::reset();
    setLogSink([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    setLogSink({});
    AlertPolicy::reset();
  }
  void turn() {
    RunLoop& loop = RunLoop::current();
    loop.post([&] { loop.stop(); });
    loop.run();
  }
  std::vector<std::string> lines;
};

TEST_F(AlertPolicyTest, LogsTheAlertAndAnswersItsCancelButtonOnALaterTurn) {
  std::vector<std::pair<std::string, int>> answers;
  {
    AlertView alert(
        "Uncompiled ActionScript", "Your application is attempting to run uncompiled ActionScript.",
        [&](const AlertView& a, int button) { answers.emplace_back(a.buttonTitleAtIndex(button), button); },
        "Continue");
    alert.show();
  }  // released at once after show, as the callers do
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(
      lines[0],
      "alert \"Uncompiled ActionScript\": \"Your application is attempting to run uncompiled ActionScript.\" "
      "buttons [\"Continue\"] answered 0\n");
  EXPECT_TRUE(answers.empty()) << "show returns before anyone answers";
  turn();
  EXPECT_EQ(answers, (std::vector<std::pair<std::string, int>>{{"Continue", 0}}));
  EXPECT_EQ(AlertPolicy::shownCount(), 1);
}

TEST_F(AlertPolicyTest, ScriptedButtonsAnswerTheNextAlertsInOrder) {
  std::vector<int> answers;
  auto record = [&](const AlertView&, int button) { answers.push_back(button); };
  AlertPolicy::scriptButtons({2, 9});
  AlertView choice("Save?", "", record, "Cancel", {"Save", "Discard"});
  EXPECT_EQ(choice.numberOfButtons(), 3);
  EXPECT_EQ(choice.buttonTitleAtIndex(2), "Discard");
  choice.show();  // scripted 2
  choice.show();  // scripted 9: no such button, so the cancel button
  choice.show();  // script used up: the cancel button
  AlertView noCancel("Note", "", record, "", {"OK"});
  EXPECT_EQ(noCancel.cancelButtonIndex(), -1);
  noCancel.show();  // neither script nor cancel button: stays up
  turn();
  EXPECT_EQ(answers, (std::vector<int>{2, 0, 0}));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("buttons [\"Cancel\", \"Save\", \"Discard\"] answered 2"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[3].find("answered -1"), std::string::npos) << lines[3];
}

}  // namespace
}  // namespace host::ui
