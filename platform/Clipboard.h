// The system clipboard's text. The clipboard belongs to the main thread: a text set from
// another thread is handed to the main thread and set there.
#pragma once

#include <QString>

class TClipboard {
public:
  virtual ~TClipboard() = default;

  virtual void SetText(const QString& text) = 0;
  // Main thread only.
  virtual QString Text() const = 0;
};
