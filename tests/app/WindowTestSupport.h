// The application object for the window tests, and a fixture that gives each test a temp
// folder as working directory, a configuration file in it, the platform fake and a version
// endpoint that answers the running version.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <memory>

#include "app/WavelarkApplication.h"
#include "core/srcGLOBAL.h"
#include "app/srcMainForm.h"
#include "platform/FakePlatform.h"
#include "VersionEndpoint.h"

// The real application object, so that errors escaping handlers take the program's path.
TWavelarkApplication& TestApp();

// Under the thread sanitizer, makes Qt's pooled workers ignore what they do; elsewhere nothing.
void IgnoreQtPoolThreads();

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    ASSERT_TRUE(FTemp.isValid());
    FOldCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(FTemp.path()));
    myPlayState().Reset();
    gFormReady = false;
    IniPath = FTemp.filePath("wavelark.ini");
    // Errors that end a handler are shown where the test sees them.
    TestApp().SetErrorBox([this](const QString& text) { Platform.FakeDialogs.ShowError(text); });
    // Every window checks the version at start-up: it finds the running one released.
    TVersionEndpoint::Instance().Answer(200, "6.00");
    qputenv("WAVELARK_VERSIONCHECK", TVersionEndpoint::Instance().BaseAddress().toUtf8());
  }

  void TearDown() override {
    Form.reset();
    // Calls of the window's threads still queued find no window and are dropped.
    QCoreApplication::processEvents();
    TestApp().SetErrorBox({});
    QDir::setCurrent(FOldCurrent);
    // A read-only folder or file left by a test must not stop the clean-up.
    QFile::setPermissions(FTemp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // Writes the configuration file as the program keeps it: UTF-16LE with BOM, CR LF.
  void WriteIni(const QStringList& lines) const {
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QFile file(IniPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(encoder.encode(lines.join("\r\n") + "\r\n"));
  }

  QString ReadIni() const {
    QFile file(IniPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                              (bytes.size() - 2) / 2);
  }

  TForm1& CreateForm() {
    Form = std::make_unique<TForm1>(Platform, IniPath);
    return *Form;
  }

  QString TempPath(const QString& name) const { return FTemp.filePath(name); }

  QStringList ErrorBoxes() const {
    return Platform.FakeDialogs.Texts(TFakeDialogs::TKind::Error);
  }

  TFakePlatform Platform;
  QString IniPath;
  std::unique_ptr<TForm1> Form;

 private:
  QTemporaryDir FTemp;
  QString FOldCurrent;
};
