#include "platform/QtDialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

using TAnswer = std::function<void(QMessageBox&)>;

void PollForBox(TAnswer answer) {
  if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
    answer(*box);
    return;
  }
  QTimer::singleShot(10, [answer = std::move(answer)]() mutable { PollForBox(std::move(answer)); });
}

// Runs `answer` on the modal box once it is up, as a user would.
void AnswerNextBox(TAnswer answer) {
  QTimer::singleShot(0, [answer = std::move(answer)]() mutable { PollForBox(std::move(answer)); });
}

struct TSeen {
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QString Title;
  QString Text;
  QMessageBox::StandardButtons Buttons;
};

TEST(QtDialogs, BoxesCarryTheirIconTitleTextAndButtons) {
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
    AnswerNextBox([&buttons, press = press](QMessageBox& box) {
      buttons = box.standardButtons();
      box.button(press)->click();
    });
    EXPECT_EQ(dialogs.AskYesNo("download?"), expected);
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
  }
}

}  // namespace
