#pragma once

class QMargins;
class QWidget;

// Where a window opens.
enum class WindowPlacement {
  DesktopCentre,     // centred on the work area of its screen
  MainWindowCentre,  // centred over the program's main window (on the desktop without one)
};

// Places the window when it is first shown, before it appears, and never again: a window the
// user has moved stays where it is. Without this, a window opens where the window manager (or,
// without one, the top left corner) puts it.
void PlaceOnFirstShow(QWidget *window, WindowPlacement placement);

// The placement itself, at once.
void PlaceWindow(QWidget *window, WindowPlacement placement);

// The frame the window manager puts around the window: the window's own once it is framed,
// before that the frame of another framed window of the program (the same decoration).
QMargins FrameMargins(const QWidget *window);

// The conversion and send windows: the height of the screen less twice the task bar, frame
// included, and never more than the work area holds; no wider than the work area either.
void FitTallWindow(QWidget *window);
