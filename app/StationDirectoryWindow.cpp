/*
 * Builds the station search window and runs a search through it. Search() sends the query with a
 * fresh search number and starts the give-up timer; Answered() keeps only the answer of the latest
 * search that arrives while the timer still runs, and ShowStations() fills the table and FStations
 * in the same order. That shared order lets Selected() map the current row to a station, which
 * PlaySelected() plays through the main window without adding it and AddSelected() stores in the
 * station list. Every handler is connected through Guarded.
 */
#include "app/StationDirectoryWindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <initializer_list>

#include "core/StationEdits.h"
#include "app/WavelarkApplication.h"
#include "app/srcMainForm.h"
#include "core/StreamAddress.h"

namespace {

// The order must match the header labels set below; colCount gives the table's column count.
enum TColumn { colName, colCountry, colCodec, colBitrate, colCount };

QLineEdit* Field(QWidget* parent, const char* name, const QString& placeholder) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setPlaceholderText(placeholder);
  field->setMaxLength(100);
  return field;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  // Enter belongs to the field or the list that has the focus, never to a default button.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TStationDirectoryWindow::TStationDirectoryWindow(TForm1& form)
    : QDialog(&form), FForm(form) {
  setObjectName("StationDirectory");
  setWindowTitle(QStringLiteral("搜尋電台"));
  setFont(form.font());
  resize(560, 420);

  edQuery = Field(this, "edQuery", QStringLiteral("電台名稱"));
  edCountry = Field(this, "edCountry", QStringLiteral("國家 (不限)"));
  edLanguage = Field(this, "edLanguage", QStringLiteral("語言 (不限)"));
  edTag = Field(this, "edTag", QStringLiteral("標籤 (不限)"));
  btSearch = Button(this, "btSearch", QStringLiteral("搜尋"));

  tbResults = new QTableWidget(0, colCount, this);
  tbResults->setObjectName("tbResults");
  tbResults->setHorizontalHeaderLabels(
      {QStringLiteral("名稱"), QStringLiteral("國家"), QStringLiteral("編碼"), QStringLiteral("位元率")});
  tbResults->setSelectionBehavior(QAbstractItemView::SelectRows);
  tbResults->setSelectionMode(QAbstractItemView::SingleSelection);
  tbResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tbResults->verticalHeader()->hide();
  tbResults->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
  // Tab leaves the list for the buttons below it, rather than walking its cells.
  tbResults->setTabKeyNavigation(false);
  // The filter turns Enter in the list into playing the selected row; see eventFilter.
  tbResults->installEventFilter(this);

  btPlay = Button(this, "btPlay", QStringLiteral("收聽"));
  btAdd = Button(this, "btAdd", QStringLiteral("加入"));
  lbStatus = new QLabel(this);
  lbStatus->setObjectName("lbStatus");
  lbStatus->setWordWrap(true);

  auto* query = new QGridLayout;
  query->addWidget(edQuery, 0, 0, 1, 3);
  query->addWidget(btSearch, 0, 3);
  query->addWidget(edCountry, 1, 0);
  query->addWidget(edLanguage, 1, 1);
  query->addWidget(edTag, 1, 2);
  auto* actions = new QHBoxLayout;
  actions->addWidget(lbStatus, 1);
  actions->addWidget(btPlay);
  actions->addWidget(btAdd);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(query);
  layout->addWidget(tbResults, 1);
  layout->addLayout(actions);

  // Tab runs from the name field through country, language, tag, the search button, the list and
  // then the play and add buttons.
  QWidget* previous = edQuery;
  for (QWidget* next : std::initializer_list<QWidget*>{edCountry, edLanguage, edTag, btSearch, tbResults, btPlay, btAdd}) {
    setTabOrder(previous, next);
    previous = next;
  }

  FGiveUp.setSingleShot(true);
  // The single-shot timer fires GiveUp once per search; Answered reads whether it is still active
  // to tell a late answer from a timely one.
  connect(&FGiveUp, &QTimer::timeout, this, Guarded([this] { GiveUp(); }));
  for (QLineEdit* field : {edQuery, edCountry, edLanguage, edTag})
    connect(field, &QLineEdit::returnPressed, this, Guarded([this] { Search(); }));
  connect(btSearch, &QPushButton::clicked, this, Guarded([this] { Search(); }));
  connect(tbResults, &QTableWidget::cellDoubleClicked, this, Guarded([this] { PlaySelected(); }));
  connect(btPlay, &QPushButton::clicked, this, Guarded([this] { PlaySelected(); }));
  connect(btAdd, &QPushButton::clicked, this, Guarded([this] { AddSelected(); }));
}

void TStationDirectoryWindow::ShowForSearch() {
  show();
  raise();
  activateWindow();
  edQuery->setFocus();
  edQuery->selectAll();
}

bool TStationDirectoryWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tbResults && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // The wrapped call is made at once, and returning true keeps the key from reaching the
      // table.
      Guarded([this] { PlaySelected(); })();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TStationDirectoryWindow::Search() {
  const TDirectoryQuery query{edQuery->text().trimmed(), edCountry->text().trimmed(),
                              edLanguage->text().trimmed(), edTag->text().trimmed()};
  // Each search gets a new number before it is sent: if search 1 answers after search 2 has
  // started, 1 differs from FSearch (2) and that answer is dropped.
  const uint64_t search = ++FSearch;
  lbStatus->setText(QStringLiteral("搜尋中..."));
  // Restarting the timer on each search gives the newest search the full timeout.
  FGiveUp.start(static_cast<int>(DirectoryTimeoutMs()));
  // The answer may come after the window is gone; the QPointer is then null and the answer is
  // ignored.
  const QPointer<TStationDirectoryWindow> self(this);
  SearchDirectory(query, [self, search](const TDirectoryAnswer& answer) {
    Guarded([&] {
      if (self) self->Answered(search, answer);
    })();
  });
}

void TStationDirectoryWindow::Answered(uint64_t search, const TDirectoryAnswer& answer) {
  // After GiveUp the timer is no longer active, so a late answer cannot overwrite the timeout
  // message; stopping the timer here also keeps GiveUp from firing after a timely answer.
  if (search != FSearch || !FGiveUp.isActive()) return;
  FGiveUp.stop();
  if (!answer.Ok) {
    lbStatus->setText(QStringLiteral("搜尋失敗：%1。請稍後再試。").arg(answer.Error));
    return;
  }
  ShowStations(answer.Stations);
}

void TStationDirectoryWindow::GiveUp() {
  // The timeout is shown in seconds, so 2500 ms reads as 2.5.
  lbStatus->setText(QStringLiteral("電台目錄在 %1 秒內沒有回應，請稍後再試。")
                        .arg(DirectoryTimeoutMs() / 1000.0));
}

void TStationDirectoryWindow::ShowStations(const QList<TDirectoryStation>& stations) {
  // FStations is replaced together with the rows, so row n in the table is FStations[n] for
  // Selected().
  FStations = stations;
  tbResults->clearContents();
  tbResults->setRowCount(static_cast<int>(stations.size()));
  for (int row = 0; row < tbResults->rowCount(); ++row) {
    const TDirectoryStation& station = stations.at(row);
    tbResults->setItem(row, colName, new QTableWidgetItem(station.Name));
    tbResults->setItem(row, colCountry, new QTableWidgetItem(station.Country));
    tbResults->setItem(row, colCodec, new QTableWidgetItem(station.Codec));
    tbResults->setItem(row, colBitrate, new QTableWidgetItem(
                                            station.Bitrate > 0 ? QString::number(station.Bitrate) : QString()));
  }
  // With no results the focus goes back to the name field, so the query can be changed at once.
  if (stations.isEmpty()) {
    lbStatus->setText(QStringLiteral("找不到符合的電台：請換個名稱，或清空國家、語言、標籤。"));
    edQuery->setFocus();
    return;
  }
  lbStatus->setText(QStringLiteral("找到 %1 個電台：Enter 收聽，「加入」存入電台列表。").arg(stations.size()));
  tbResults->setFocus();
  // Making the first row current lets Enter play it right away.
  tbResults->setCurrentCell(0, colName);
}

const TDirectoryStation* TStationDirectoryWindow::Selected() const {
  const int row = tbResults->currentRow();
  // currentRow() is -1 when no row is current, and the size check covers any row outside
  // FStations; both give nullptr, and the callers then do nothing.
  return row >= 0 && row < FStations.size() ? &FStations.at(row) : nullptr;
}

void TStationDirectoryWindow::PlaySelected() {
  const TDirectoryStation* station = Selected();
  if (!station) return;
  // The reply was checked as it was read; played only as an http(s) address all the same.
  if (!IsStreamAddress(station->Address)) return;
  FForm.PlayUnlistedAddress(station->Address, station->Name);
  // The directory counts what its listeners play, as its API asks.
  CountDirectoryClick(station->Uuid);
  lbStatus->setText(QStringLiteral("收聽「%1」").arg(station->Name));
}

void TStationDirectoryWindow::AddSelected() {
  const TDirectoryStation* station = Selected();
  if (!station || !IsStreamAddress(station->Address)) return;
  // Qt::MatchFixedString compares the whole text without regard to case, so "Jazz" and "jazz"
  // count as the same station and nothing is added.
  const QString name = StationNameFromTitle(station->Name, station->Address);
  if (FForm.ComboBox1->findText(name, Qt::MatchFixedString) >= 0) {
    lbStatus->setText(QStringLiteral("「%1」已在電台列表中。").arg(name));
    return;
  }
  // The station is written to the INI file, the list is reloaded from it, and the new name is then
  // looked up again in the rebuilt list to select it.
  AddStation(FForm.IniPath(), name, station->Address);
  FForm.ListReload();
  FForm.ComboBox1->setCurrentIndex(FForm.ComboBox1->findText(name, Qt::MatchFixedString));
  lbStatus->setText(QStringLiteral("已加入「%1」。").arg(name));
}
