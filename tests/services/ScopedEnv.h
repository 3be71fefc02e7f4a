// Sets an environment variable for one test and puts the old value back afterwards.
#pragma once

#include <QByteArray>
#include <QString>

class TScopedEnv {
 public:
  TScopedEnv(const char* name, const QString& value)
      : FName(name), FHadValue(qEnvironmentVariableIsSet(name)), FOldValue(qgetenv(name)) {
    qputenv(name, value.toUtf8());
  }
  ~TScopedEnv() {
    if (FHadValue)
      qputenv(FName, FOldValue);
    else
      qunsetenv(FName);
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  const char* FName;
  bool FHadValue;
  QByteArray FOldValue;
};
