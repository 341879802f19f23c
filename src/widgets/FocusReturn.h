#pragma once

#include <QPointer>
#include <QWidget>

// Gives the keyboard back to the window that opened a modal window, and to the control that
// had it there, when the modal window has closed. Without it some window managers leave the
// focus nowhere (keys did nothing until a click after the account editor).
class FocusReturn {
 public:
  FocusReturn();
  ~FocusReturn();
  FocusReturn(const FocusReturn &) = delete;
  FocusReturn &operator=(const FocusReturn &) = delete;

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> control_;
};
