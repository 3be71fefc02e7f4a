#pragma once

#include <QString>

// Whether `dir` is a folder this process may create files in. A folder with no write
// permission at all counts as unwritable even for root, who would otherwise pass every
// access check.
bool IsWritableDir(const QString& dir);
