#include "TestPki.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// fork and exec rather than QProcess: ThreadSanitizer cannot follow how QProcess starts its
// child and then reports false races on the test's stack.
bool RunOpenssl(const QStringList& arguments) {
  // argv points into storage, so storage must outlive execvp. Both are built before fork, so the
  // child only opens, duplicates and execs.
  std::vector<QByteArray> storage{"openssl"};
  for (const QString& argument : arguments) storage.push_back(argument.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    execvp("openssl", argv.data());
    // Status 127 is returned if exec fails, for example when openssl is missing; the parent counts
    // it as a failure.
    _exit(127);
  }
  int status = 0;
  // Only a normal exit with status 0 counts as success. A failed fork, a failed wait or a signal
  // all give false.
  const bool ok = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                  WEXITSTATUS(status) == 0;
  if (!ok) ADD_FAILURE() << "openssl " << arguments.join(u' ').toStdString() << " failed";
  return ok;
}

QStringList NewKey(const QString& keyFile) {
  // An unencrypted prime256v1 EC key, written to keyFile.
  return {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", keyFile};
}

TTestPki MakePki(const QString& folder) {
  TTestPki pki{folder + "/ca.pem", folder + "/server.pem", folder + "/server.key",
               folder + "/stranger.pem", folder + "/stranger.key"};
  const QString caKey = folder + "/ca.key";
  const QString request = folder + "/server.csr";
  const QString extensions = folder + "/server.ext";
  bool made = RunOpenssl(QStringList{"req", "-x509"} + NewKey(caKey) +
                         QStringList{"-out", pki.authorityFile, "-days", "2", "-subj",
                                     "/CN=Wavelark Test Authority", "-addext",
                                     "basicConstraints=critical,CA:TRUE", "-addext",
                                     "keyUsage=critical,keyCertSign,cRLSign"});
  made = made && RunOpenssl(QStringList{"req"} + NewKey(pki.serverKey) +
                            QStringList{"-out", request, "-subj", "/CN=127.0.0.1"});
  QFile ext(extensions);
  made = made && ext.open(QIODevice::WriteOnly) &&
         ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n") > 0;
  ext.close();
  made = made && RunOpenssl({"x509", "-req", "-in", request, "-CA", pki.authorityFile, "-CAkey",
                             caKey, "-CAcreateserial", "-out", pki.serverCertificate, "-days", "2",
                             "-extfile", extensions});
  made = made && RunOpenssl(QStringList{"req", "-x509"} + NewKey(pki.strangerKey) +
                            QStringList{"-out", pki.strangerCertificate, "-days", "2", "-subj",
                                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  return made ? pki : TTestPki{};
}

}  // namespace

const TTestPki& TestPki() {
  // The folder is declared first, so it exists before the files are made and lives until exit. The
  // certificates are made on the first call only.
  static QTemporaryDir folder;
  static const TTestPki pki = MakePki(folder.path());
  return pki;
}
