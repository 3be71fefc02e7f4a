// Inputs of the hot-path benchmarks, made in memory or in a temporary folder: a
// configuration file of many stations as the program keeps it, and a channel-list reply of
// about the portal's shape.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The lines of a configuration file with `stations` stations: half portal channels in
// "Radio", a quarter each in "OtherRadio" and "AppleHLS", then "Favorites" and "Default".
QStringList StationFileLines(int stations);

// A temporary folder holding wavelark.ini with StationFileLines(stations), UTF-16LE with
// byte-order mark and CR LF; removed with the object.
class TStationFile {
 public:
  explicit TStationFile(int stations);
  const QString& Path() const { return FPath; }
  // The title of the last station of the last listed section: the slowest to find.
  const QString& LastTitle() const { return FLastTitle; }

 private:
  QTemporaryDir FDir;
  QString FPath;
  QString FLastTitle;
};

// A channel-list reply of at least `bytes` UTF-8 bytes, in the portal's JSON shape.
QString ChannelListReply(qsizetype bytes);
