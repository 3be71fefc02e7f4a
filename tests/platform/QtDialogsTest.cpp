/*
 * Drives TQtDialogs' modal message boxes in this process's QApplication, answering each box the
 * way a user would. Each answer must be queued with AnswerNextBox before the dialog call, because
 * that call blocks until a button is pressed. The queued poll then runs inside the box's own event
 * loop, finds the active modal widget, records what the box shows and clicks a button so the call
 * returns. The last test installs Qt's translations for the rest of the process.
 */
#include "platform/QtDialogs.h"
#include "platform/QtTranslations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

namespace {

using TAnswer = std::function<void(QMessageBox&)>;

// The box may not be shown yet when the timer fires, so the poll re-arms itself every 10 ms until
// a QMessageBox is the active modal widget.
void PollForBox(TAnswer answer) {
  if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
    answer(*box);
    return;
  }
  QTimer::singleShot(10, [answer = std::move(answer)]() mutable { PollForBox(std::move(answer)); });
}

// Runs `answer` on the modal box once it is up, as a user would.
void AnswerNextBox(TAnswer answer) {
  // A zero timer fires only once an event loop runs, which here is the box's loop inside the
  // blocking dialog call.
  QTimer::singleShot(0, [answer = std::move(answer)]() mutable { PollForBox(std::move(answer)); });
}

struct TSeen {
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QString Title;
  QString Text;
  QMessageBox::StandardButtons Buttons;
};

TEST(QtDialogs, BoxesCarryTheirIconTitleTextAndButtons) {
  // ShowError is expected to take the application display name as its title.
  QApplication::setApplicationDisplayName("Wavelark U");
  TQtDialogs dialogs;
  TSeen seen;
  AnswerNextBox([&](QMessageBox& box) {
    seen = {box.icon(), box.windowTitle(), box.text(), box.standardButtons()};
    box.button(QMessageBox::Ok)->click();
  });
  dialogs.ShowError("Unable to write to /x.ini");
  EXPECT_EQ(seen.Icon, QMessageBox::Critical);
  EXPECT_EQ(seen.Title, "Wavelark U");
  EXPECT_EQ(seen.Text, "Unable to write to /x.ini");
  EXPECT_EQ(seen.Buttons, QMessageBox::Ok);

  AnswerNextBox([&](QMessageBox& box) {
    seen = {box.icon(), box.windowTitle(), box.text(), box.standardButtons()};
    box.button(QMessageBox::Ok)->click();
  });
  // ShowBox takes its title from its first argument and shows no icon.
  dialogs.ShowBox(u"\u95DC\u65BC"_qs, "about");
  EXPECT_EQ(seen.Icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.Title, u"\u95DC\u65BC"_qs);

  AnswerNextBox([&](QMessageBox& box) {
    seen = {box.icon(), box.windowTitle(), box.text(), box.standardButtons()};
    box.button(QMessageBox::Ok)->click();
  });
  dialogs.ShowInformation("done");
  EXPECT_EQ(seen.Icon, QMessageBox::Information);
}

TEST(QtDialogs, QuestionAnswersYesOrNo) {
  TQtDialogs dialogs;
  for (const auto& [press, expected] : {std::pair{QMessageBox::Yes, true},
                                        std::pair{QMessageBox::No, false}}) {
    QMessageBox::StandardButtons buttons;
    // The button to press is copied into the callback, since it runs later from the timer.
    AnswerNextBox([&buttons, press = press](QMessageBox& box) {
      buttons = box.standardButtons();
      box.button(press)->click();
    });
    EXPECT_EQ(dialogs.AskYesNo("download?"), expected);
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
  }
}

// Last: from here on Qt speaks Chinese in this process, as it does in the program.
TEST(QtDialogs, ButtonsSpeakChineseOnceQtsTranslationsAreIn) {
  // Fails when Qt's translation files cannot be loaded.
  ASSERT_TRUE(InstallQtTranslations()) << "qt6-translations-l10n is installed";
  TQtDialogs dialogs;
  QStringList texts;
  const auto read = [&](std::vector<QMessageBox::StandardButton> buttons) {
    AnswerNextBox([&texts, buttons = std::move(buttons)](QMessageBox& box) {
      for (const QMessageBox::StandardButton button : buttons) texts << box.button(button)->text();
      // Clicks the first listed button so the blocking call returns.
      box.button(buttons.front())->click();
    });
  };
  read({QMessageBox::Ok});
  dialogs.ShowError(u"無法連線到版本檢查伺服器"_qs);
  read({QMessageBox::Yes, QMessageBox::No});
  dialogs.AskYesNo(u"是否進行下載?"_qs);
  // With their keys, as Chinese desktops show them: 是(Y), 否(N).
  EXPECT_EQ(texts, QStringList({u"確定"_qs, u"是(&Y)"_qs, u"否(&N)"_qs}));
}

}  // namespace
