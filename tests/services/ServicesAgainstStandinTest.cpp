// The five requests and a renewal against the real stand-in, as ./run.sh wires them: its
// HTTPS portal trusted through WAVELARK_CA_FILE, its song page and version endpoint.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "StandinHarness.h"
#include "core/IniFile.h"
#include "services/ChannelListFile.h"
#include "services/HttpRequest.h"
#include "services/RequestProfiles.h"
#include "services/SitePatterns.h"
#include "services/srcThreadReNewList.h"

namespace {

TEST(ServicesAgainstStandin, EveryRequestFindsWhatItsCallerLooksFor) {
  standin_test::StandinProcess standin;
  ASSERT_TRUE(standin.Ready()) << standin.Log();
  TScopedEnv portal("WAVELARK_PORTAL", QString::fromStdString(standin.Portal()));
  TScopedEnv songPage("WAVELARK_SONGPAGE", QString::fromStdString(standin.Http()));
  TScopedEnv version("WAVELARK_VERSIONCHECK", QString::fromStdString(standin.Http()));
  TScopedEnv authority("WAVELARK_CA_FILE", QString::fromStdString(standin.CaFile()));

  const THttpResult list = HttpGet(ChannelListRequest());
  ASSERT_TRUE(list.ok) << list.error.toStdString();
  const QList<TChannel> channels = ParseChannelList(list.text);
  ASSERT_FALSE(channels.isEmpty());

  const THttpResult stream = HttpGet(StreamRequest(channels[0].id));
  ASSERT_TRUE(stream.ok) << stream.error.toStdString();
  EXPECT_TRUE(StreamPattern().FirstMatch(stream.text)) << stream.text.toStdString();

  const THttpResult programme = HttpGet(ProgramRequest(channels[0].id));
  ASSERT_TRUE(programme.ok) << programme.error.toStdString();
  EXPECT_TRUE(ProgramPattern().FirstMatch(programme.text)) << programme.text.toStdString();

  const THttpResult songs = HttpGet(SongTitleRequest());
  ASSERT_TRUE(songs.ok) << songs.error.toStdString();
  EXPECT_FALSE(SongTitlePattern().EveryMatch(songs.text).isEmpty()) << songs.text.toStdString();

  const THttpResult release = HttpGet(VersionRequest());
  ASSERT_TRUE(release.ok) << release.error.toStdString();
  EXPECT_FALSE(release.text.isEmpty());

  QTemporaryDir folder;
  const QString path = folder.filePath("wavelark.ini");
  // Renew fetches the list again and writes it to the ini file; the Radio section must then hold
  // one key per channel, each title mapped to its id.
  ASSERT_TRUE(TThreadReNewList::Renew(path));
  EXPECT_EQ(TIniFile(path).ReadSection("Radio").size(), channels.size());
  EXPECT_EQ(TIniFile(path).ReadString("Radio", channels[0].title, {}), channels[0].id);
}

}  // namespace
