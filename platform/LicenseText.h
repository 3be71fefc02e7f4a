// The licence notice of our media component library, compiled in; start-up writes it to
// ./Mediaforge[Lite]_LICENSE.txt.
#pragma once

#include <QByteArray>
#include <QString>

inline const QString kLicenseFileName = QStringLiteral("Mediaforge[Lite]_LICENSE.txt");

// UTF-8 text with CR LF line ends.
QByteArray MediaforgeLicenseText();
