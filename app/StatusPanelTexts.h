// The texts of status panel 1: the player's states, the reconnect, and those the station
// services show while a start is under way. The panel is made wide enough for the widest.
#pragma once

#include <QString>
#include <QStringList>

inline const QString kPanelPlaying = QStringLiteral("播放中");
inline const QString kPanelPaused = QStringLiteral("暫停播放");
inline const QString kPanelStopped = QStringLiteral("停止");
inline const QString kPanelEnded = QStringLiteral("結束");
inline const QString kPanelUnplayable = QStringLiteral("此類電台無法播放");

// "重新連線中... (n)" for the n-th try.
QString ReconnectingText(int attempt);

// Every text panel 1 shows, the reconnect with a count of three digits (some hours of tries).
QStringList PanelOneTexts();
