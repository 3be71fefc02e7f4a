// Splitting a comma text into fields: fields are separated by commas and by blanks or
// control characters between them; a field in double quotes may hold commas and blanks, and
// two double quotes inside it stand for one. A comma at the very end adds an empty field.
// The text ends at its first U+0000.
#pragma once

#include <QString>
#include <QStringList>

QStringList SplitCommaText(const QString& text);
