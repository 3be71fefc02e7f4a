// "搜尋電台...": a window over the station directory. The name field has the focus and Enter
// searches; the results take the focus with the first row selected, Enter (or a double click)
// plays the selected row without adding it, "加入" adds it to the station list. A search that
// brings no answer in time gives up with a message in the window.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdint>

#include "services/StationDirectory.h"

class TForm1;

class TStationDirectoryWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TStationDirectoryWindow(TForm1& form);

  QLineEdit* edQuery = nullptr;
  QLineEdit* edCountry = nullptr;
  QLineEdit* edLanguage = nullptr;
  QLineEdit* edTag = nullptr;
  QPushButton* btSearch = nullptr;
  QTableWidget* tbResults = nullptr;
  QPushButton* btPlay = nullptr;
  QPushButton* btAdd = nullptr;
  QLabel* lbStatus = nullptr;

  // The stations shown, row by row.
  const QList<TDirectoryStation>& Stations() const { return FStations; }

  // Opens the window, or brings it back, with the focus in the name field.
  void ShowForSearch();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Search();
  void Answered(uint64_t search, const TDirectoryAnswer& answer);
  void GiveUp();
  void ShowStations(const QList<TDirectoryStation>& stations);
  const TDirectoryStation* Selected() const;
  void PlaySelected();
  void AddSelected();

  TForm1& FForm;
  QList<TDirectoryStation> FStations;
  // Counts the searches: an answer of an earlier one, or one that came after the give-up,
  // is dropped.
  uint64_t FSearch = 0;
  QTimer FGiveUp;
};
