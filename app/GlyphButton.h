// A tool button that shows one glyph of the image list; the glyph's index doubles as the
// button's state (play/pause, sound/muted).
#pragma once

#include <QToolButton>

class TGlyphButton : public QToolButton {
  Q_OBJECT

 public:
  TGlyphButton(const char* name, int imageIndex, QWidget* parent);

  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);

 private:
  int FImageIndex = -1;
};
