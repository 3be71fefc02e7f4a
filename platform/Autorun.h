// Starting the program with the user's session: one entry named "WavelarkU" whose data is
// the full path of the executable.
#pragma once

#include <QString>

inline const QString kAutorunName = QStringLiteral("WavelarkU");

class TAutorun {
public:
  virtual ~TAutorun() = default;

  // The registered executable path; "" when there is no entry, or when the entry's place
  // cannot be written (without rights the entry reads as absent).
  virtual QString ReadEntry() const = 0;
  // False without the rights to write the entry; the caller reports
  // "Failed to set data for 'WavelarkU'".
  virtual bool WriteEntry(const QString& exePath) = 0;
  // False when nothing was deleted (no entry, or no rights).
  virtual bool DeleteEntry() = 0;
};
