// The window's glyphs and application icon, drawn by us at run time so that no picture
// files have to travel with the program.
#pragma once

#include <QIcon>
#include <QPixmap>

// Glyph indexes of the tool buttons. The index of tbPause and tbMute is also their state.
enum TGlyph : int {
  glPlay = 0,      // blue circle with a triangle
  glPause = 1,     // two bars
  glSound = 2,     // loudspeaker with sound waves
  glMuted = 3,     // loudspeaker with a red cross
  glStop = 4,      // square
};

constexpr int kGlyphCount = 5;
constexpr int kGlyphSize = 26;

// One glyph of the image list at the given edge length in pixels.
QPixmap DrawGlyph(int index, int size = kGlyphSize);
// The glyph as an icon with a sharp picture at 1x and 2x scale.
QIcon GlyphIcon(int index);

// The application icon (window, task bar and tray) at 16, 32, 64 and 96 pixels square.
QIcon MainIcon();
QPixmap DrawMainIcon(int size);
