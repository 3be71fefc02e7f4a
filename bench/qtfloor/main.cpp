// wavelark-qtfloor: the main window's kind of widgets and nothing else (a station list,
// the listen button, three tool buttons, the volume bar and a two-panel status bar with
// Chinese text, and the tray icon). What it keeps resident is what any Qt 6 Widgets window
// costs here; window_bench.py measures it beside the program as the floor under the
// program's own figure.
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Qt floor"));
  auto* panel = new QWidget(&window);
  auto* row = new QHBoxLayout(panel);
  auto* stations = new QComboBox(panel);
  stations->addItems({QStringLiteral("晨星聯播網"), QStringLiteral("古典音樂台"), QStringLiteral("新聞廣播")});
  row->addWidget(stations, 1);
  row->addWidget(new QPushButton(QStringLiteral("收聽"), panel));
  for (const auto icon : {QStyle::SP_MediaPause, QStyle::SP_MediaStop, QStyle::SP_MediaVolume}) {
    auto* button = new QToolButton(panel);
    button->setIcon(app.style()->standardIcon(icon));
    row->addWidget(button);
  }
  auto* volume = new QSlider(Qt::Horizontal, panel);
  volume->setRange(0, 128);
  volume->setTickPosition(QSlider::TicksBothSides);
  row->addWidget(volume);
  window.setCentralWidget(panel);
  auto* status = new QStatusBar(&window);
  status->addWidget(new QLabel(QStringLiteral("節目：晨星時光"), status), 1);
  status->addWidget(new QLabel(QStringLiteral("播放中"), status));
  window.setStatusBar(status);
  QSystemTrayIcon tray(app.style()->standardIcon(QStyle::SP_MediaPlay));
  tray.show();
  window.resize(420, 80);
  window.show();
  return app.exec();
}
