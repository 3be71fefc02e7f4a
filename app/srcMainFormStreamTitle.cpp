// The title the stream carries, shown in status panel 0 and the tray tip: always for a
// direct stream or an HLS address, for a portal channel only while neither the programme
// nor the song lookup has put its answer in the panel.
#include <QPointer>

#include "app/WavelarkApplication.h"
#include "app/srcMainForm.h"
#include "core/srcGLOBAL.h"
#include "services/MainThreadCall.h"

namespace {

// The address the player opens for the station picked: what the play-site thread resolves
// a portal channel to, the station's own address otherwise.
QString StationAddress(const TPlayStateFields& station) {
  return station.iNowCore == 1 ? station.sM3U8 : station.sSiteID;
}

}  // namespace

void TForm1::ConnectStreamTitle() {
  const QPointer<TForm1> self(this);
  FFPlayer1->SetOnStreamTitle([self](TFFBasePlayer*, const std::string& title) {
    RunOrPostToMainThread(Guarded([self, text = QString::fromStdString(title)] {
      if (self) self->FFPlayer1StreamTitle(text);
    }));
  });
}

void TForm1::FFPlayer1StreamTitle(const QString& title) {
  // The player's last reports may arrive while the window lets it go.
  if (!FFPlayer1) return;
  const TPlayStateFields station = myPlayState().Snapshot();
  // The stream still playing while the next station starts is not the station picked.
  const QString address = StationAddress(station);
  if (address.isEmpty() || QString::fromStdString(FFPlayer1->FileName()) != address) return;
  const QString shown = StatusText(0);
  // A lookup without an answer leaves the station's name, or an empty programme name.
  const bool lookupAnswered = station.iNowCore == 1 && !shown.isEmpty() && shown != station.sSite &&
                              !(shown == FStreamTitle && FStreamTitleAddress == address);
  FStreamTitle = title;
  FStreamTitleAddress = address;
  if (station.iNowCore < 1 || station.iNowCore > 3 || lookupAnswered) return;
  SetStatusText(0, title);
  SetFormCaption(QStringLiteral("2"));
}

bool TForm1::StreamTitleHoldsPanel() const {
  const TPlayStateFields station = myPlayState().Snapshot();
  return FFPlayer1 && (station.iNowCore == 2 || station.iNowCore == 3) && !FStreamTitle.isEmpty() &&
         FStreamTitleAddress == StationAddress(station) &&
         QString::fromStdString(FFPlayer1->FileName()) == FStreamTitleAddress;
}
