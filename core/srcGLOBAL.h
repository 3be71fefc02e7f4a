// Process-wide texts and the one play-state record shared by the window and the station
// services.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <type_traits>
#include <utility>

extern const QString sAppTitle;    // "Wavelark U"
extern const QString sAppVersion;  // "6.00"

// The main window's ready flag: set early in its creation and again at its end; the thread
// that plays the default station at start-up waits for it.
extern std::atomic<bool> gFormReady;

// The fields of the play state, in their historical order and widths.
struct TPlayStateFields {
  int8_t iNowCore = 0;  // 0 none yet, 1 portal channel, 2 direct stream, 3 HLS address
  int8_t iPrevCore = 0;
  int8_t iState = 0;
  int8_t isEmbedd = 0;
  int8_t isStartRunDefault = 0;
  int16_t iPlayFormW = 0;
  int16_t iPlayFormH = 0;
  int8_t isSaveWH = 0;
  QString sSection;
  QString sSiteID;
  QString sSite;
  QString sM3U8;
  QString sNowProgram;
  QString sSWFBase;
  QString sSWFPlayer;
};

// The main thread and the service threads read and write the play state at the same time;
// every access goes through the lock. Snapshot() hands out a copy; Update() runs its
// function under the lock, so a read-modify-write is one step. The function must not call
// back into the record. The record's texts never share storage with a caller's: every text
// crossing the lock is copied, so no string's reference count is touched outside the lock.
class TmyPlayState {
public:
  TPlayStateFields Snapshot() const {
    std::lock_guard lock(FLock);
    TPlayStateFields copy = FFields;
    Unshare(copy);
    return copy;
  }

  template <class Fn>
  auto Update(Fn&& fn) -> std::invoke_result_t<Fn, TPlayStateFields&> {
    std::lock_guard lock(FLock);
    struct TUnshareOnExit {
      TPlayStateFields& Fields;
      ~TUnshareOnExit() { Unshare(Fields); }
    } unshare{FFields};
    return std::forward<Fn>(fn)(FFields);
  }

  // Back to the start values: every field 0 or empty.
  void Reset() {
    std::lock_guard lock(FLock);
    FFields = TPlayStateFields{};
  }

private:
  static void Unshare(TPlayStateFields& f) {
    for (QString* text : {&f.sSection, &f.sSiteID, &f.sSite, &f.sM3U8, &f.sNowProgram,
                          &f.sSWFBase, &f.sSWFPlayer}) {
      if (text->isDetached())
        continue;
      QString own(text->constData(), text->size());
      text->swap(own);
    }
  }

  mutable std::mutex FLock;
  TPlayStateFields FFields;
};

// The one instance for the life of the process.
TmyPlayState& myPlayState();
