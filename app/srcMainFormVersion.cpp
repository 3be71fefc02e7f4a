// The version check, silent at start-up and on request from "版本更新檢查", and the about box.
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

#include "app/VersionCheck.h"
#include "app/WavelarkApplication.h"
#include "app/srcMainForm.h"
#include "core/AppError.h"
#include "core/srcGLOBAL.h"
#include "platform/Platform.h"

namespace {

const QChar kIdeographicSpace(0x3000);
const QString kAuthor = QStringLiteral("Wavelark U 開發團隊");
const QString kContact = QStringLiteral("wavelark@example.org");

QString Indent(int count) { return QString(count, kIdeographicSpace); }

}  // namespace

void TForm1::pmCheckVersionClick(const QObject* Sender) {
  // The window goes on while the version server answers; the answer is taken up when it
  // comes, and dropped if the window has gone by then.
  QPointer<TForm1> self(this);
  if (Sender == this) {
    RequestVersionReplyInBackground([self](const QString& reply, const QString& error) {
      if (self) self->StartUpVersionChecked(reply, error);
    });
    return;
  }
  RequestVersionReplyInBackground([self](const QString& reply, const QString& error) {
    if (self) Guarded([self, reply, error] { self->VersionChecked(reply, error); })();
  });
}

void TForm1::VersionChecked(const QString& reply, const QString& error) {
  if (!error.isEmpty()) throw EAppError(error);
  const QString released = ReleasedVersion(reply);
  switch (CompareVersions(sAppVersion, released)) {
    case TVersionOutcome::voNewerThanReleased:
      FPlatform.Dialogs.ShowBox(ApplicationTitle(), QStringLiteral("目前使用的版本比釋出版新!!"));
      break;
    case TVersionOutcome::voUpToDate:
      FPlatform.Dialogs.ShowBox(ApplicationTitle(), QStringLiteral("目前軟體為最新版本!"));
      break;
    case TVersionOutcome::voReleaseAvailable:
      if (FPlatform.Dialogs.AskYesNo(QStringLiteral("目前版本為") + sAppVersion +
                                     QStringLiteral("，最新版為") + released +
                                     QStringLiteral("是否進行下載?")))
        FPlatform.Shell.Open(QUrl(DownloadPageAddress()));
      break;
  }
}

void TForm1::StartUpVersionChecked(const QString& reply, const QString& error) {
  try {
    if (!error.isEmpty()) throw EAppError(error);
    const TVersionOutcome outcome = CompareVersions(sAppVersion, ReleasedVersion(reply));
    if (outcome == TVersionOutcome::voReleaseAvailable) {
      const QString caption = windowTitle() + u'*';
      // The window system shows the application title after any caption that does not end in
      // it. While no station has been named, the application title is the caption itself and
      // takes the mark too, or the title bar would read the product twice.
      if (ApplicationTitle() == windowTitle()) QGuiApplication::setApplicationDisplayName(caption);
      setWindowTitle(caption);
    }
  } catch (const std::exception& failure) {
    // As any start-up step that fails: one error box, and the program runs on.
    FPlatform.Dialogs.ShowError(QString::fromUtf8(failure.what()));
  }
  FStartUpVersionCheckDone = true;
}

void TForm1::mAboutClick() {
  const QString twoCR = QStringLiteral("\r\r");
  const QString text = Indent(9) + sAppTitle + sAppVersion + QStringLiteral("   ") + twoCR +
                       Indent(9) + kAuthor + QStringLiteral("   ") + twoCR +
                       Indent(7) + u' ' + kIdeographicSpace + kContact + QStringLiteral("  ") + twoCR;
  FPlatform.Dialogs.ShowBox(ApplicationTitle(), text);
}
