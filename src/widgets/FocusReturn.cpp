/*
 * Records the active window and its focused control on construction. On destruction it reactivates
 * the window if it still exists and is visible, then refocuses the control if it is visible and
 * enabled.
 */
#include "FocusReturn.h"

#include <QApplication>

FocusReturn::FocusReturn()
    : window_(QApplication::activeWindow()), control_(window_ ? window_->focusWidget() : nullptr) {}

FocusReturn::~FocusReturn() {
  if (!window_ || !window_->isVisible()) return;
  window_->activateWindow();
  if (control_ && control_->isVisible() && control_->isEnabled())
    control_->setFocus(Qt::ActiveWindowFocusReason);
}
