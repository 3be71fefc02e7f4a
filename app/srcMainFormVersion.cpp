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
  if (!error.isEmpty())
    throw EAppError(QStringLiteral("無法連線到版本檢查伺服器：%1\n請確認網路連線後再試一次。").arg(error));
  QString released;
  try {
    released = ReleasedVersion(reply);
  } catch (const EAppError&) {
    throw EAppError(QStringLiteral("版本檢查伺服器的回覆中沒有版本號碼，請稍後再試一次。"));
  }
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
  FStartUpVersionCheckDone = true;
  // Silent: an offline start or a reply without a version is no news to the user.
  if (!error.isEmpty()) return;
  try {
    if (CompareVersions(sAppVersion, ReleasedVersion(reply)) != TVersionOutcome::voReleaseAvailable) return;
  } catch (const EAppError&) {
    return;
  }
  const QString caption = windowTitle() + u'*';
  // The window system shows the application title after any caption that does not end in
  // it. While no station has been named, the application title is the caption itself and
  // takes the mark too, or the title bar would read the product twice.
  if (ApplicationTitle() == windowTitle()) QGuiApplication::setApplicationDisplayName(caption);
  setWindowTitle(caption);
}

void TForm1::mAboutClick() {
  const QString twoCR = QStringLiteral("\r\r");
  const QString text = Indent(9) + sAppTitle + sAppVersion + QStringLiteral("   ") + twoCR +
                       Indent(9) + kAuthor + QStringLiteral("   ") + twoCR +
                       Indent(7) + u' ' + kIdeographicSpace + kContact + QStringLiteral("  ") + twoCR;
  FPlatform.Dialogs.ShowBox(ApplicationTitle(), text);
}
