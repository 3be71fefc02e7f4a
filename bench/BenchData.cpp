/*
 * Builds the benchmark inputs: configuration lines split into three station sections by fixed
 * shares, and a temporary file holding them together with the title a lookup must scan to. It also
 * builds a JSON reply grown item by item until its UTF-8 size reaches the asked bytes.
 * TStationFile writes through WriteIniLines and recomputes the HLS count with the same split as
 * StationFileLines, so its title is the last one in AppleHLS.
 */
#include "bench/BenchData.h"

#include <stdexcept>

#include "core/IniFileText.h"

namespace {

QString HlsTitle(int n) { return QStringLiteral("測試 HLS 直播 %1").arg(n); }

}  // namespace

QStringList StationFileLines(int stations) {
  const int portal = stations / 2;
  const int plain = stations / 4;
  // The remainder goes here so the three counts add up: 2000 stations give 1000, 500 and 500, and
  // 7 give 3, 1 and 3.
  const int hls = stations - portal - plain;
  QStringList lines{QStringLiteral("[Radio]")};
  for (int n = 0; n < portal; ++n) lines << QStringLiteral("晨星聯播網 第%1台=%2").arg(n).arg(1000 + n);
  lines << QString() << QStringLiteral("[OtherRadio]");
  for (int n = 0; n < plain; ++n)
    lines << QStringLiteral("測試電台 MP3 串流 %1=http://127.0.0.1:8080/stream/tone%1.mp3").arg(n);
  lines << QString() << QStringLiteral("[AppleHLS]");
  for (int n = 0; n < hls; ++n)
    lines << HlsTitle(n) + QStringLiteral("=http://127.0.0.1:8080/hls/%1/live.m3u8").arg(n);
  lines << QString() << QStringLiteral("[Favorites]");
  // Both %1 take the slot, so slot 3 names the Radio station numbered 3.
  for (int slot = 1; slot <= 9; ++slot) lines << QStringLiteral("%1=晨星聯播網 第%1台").arg(slot);
  lines << QString() << QStringLiteral("[Default]") << QStringLiteral("StartRunDefault=0")
        << QStringLiteral("hVolume=30");
  return lines;
}

TStationFile::TStationFile(int stations) {
  if (!FDir.isValid()) throw std::runtime_error("no temporary folder");
  FPath = FDir.filePath(QStringLiteral("wavelark.ini"));
  WriteIniLines(FPath, StationFileLines(stations));
  FLastTitle = HlsTitle(stations - stations / 2 - stations / 4 - 1);
}

QString ChannelListReply(qsizetype bytes) {
  QString reply = QStringLiteral("{\"result\":\"success\",\"data\":[");
  // The opening text is ASCII, so its QChar count equals its UTF-8 byte count.
  qsizetype utf8Bytes = reply.size();
  // The loop stops after the first item that reaches `bytes`, so the reply is at least that long
  // before the closing is added.
  for (int n = 0; utf8Bytes < bytes; ++n) {
    const QString item =
        QStringLiteral("%1\n{\"channel_title\":\"KISS RADIO 大眾廣播電台 %2\",\"channel_type\":\"radio\","
                       "\"channel_id\":\"%2\",\"channel_image\":\"/images/channel/%2.png\","
                       "\"channel_order\":%2}")
            .arg(n == 0 ? QString() : QStringLiteral(","))
            .arg(n);
    // Counted in UTF-8, where each Chinese character takes three bytes but one QChar.
    utf8Bytes += item.toUtf8().size();
    reply += item;
  }
  return reply + QStringLiteral("\n]}\n");
}
