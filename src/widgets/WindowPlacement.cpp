#include "WindowPlacement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "ScreenMetrics.h"

namespace {
// Where PlaceOnFirstShow put the window, for placing it again once its frame is known.
constexpr char kPlacementProperty[] = "korvanePlacement";

QWidget *mainWindowBesides(const QWidget *window) {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top != window && top->isVisible() && qobject_cast<QMainWindow *>(top)) return top;
  return nullptr;
}

// Sees the window's first Show event, which comes before the window is mapped (and after a
// dialog's own placement over its parent), then removes itself.
class FirstShowPlacer : public QObject {
 public:
  FirstShowPlacer(QWidget *window, WindowPlacement placement)
      : QObject(window), placement_(placement) {}
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show && watched == parent()) {
      PlaceWindow(static_cast<QWidget *>(watched), placement_);
      watched->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

 private:
  WindowPlacement placement_;
};
}  // namespace

QMargins FrameMargins(const QWidget *window) {
  const auto margins = [](const QWidget *w) {
    const QRect frame = w->frameGeometry();
    const QRect inside = w->geometry();
    return QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                    frame.right() - inside.right(), frame.bottom() - inside.bottom());
  };
  const QMargins own = margins(window);
  if (!own.isNull()) return own;
  for (QWidget *top : QApplication::topLevelWidgets()) {
    if (top == window || !top->isVisible()) continue;
    const QMargins other = margins(top);
    if (!other.isNull()) return other;
  }
  return own;
}

namespace {
int tallFrameHeight(const QWidget *window, const QRect &desktop) {
  return std::min(TallWindowHeight(window), desktop.height());
}

// The frame a window manager draws may differ from the one that stood in for it (a dialog that
// can be resized has a grip at the bottom the main window lacks): once the window is framed,
// its size is corrected around the same centre, within the desktop. The frame arrives some
// moments after the window is shown, without an event of its own.
class TallFrameCorrection : public QObject {
 public:
  explicit TallFrameCorrection(QWidget *window) : QObject(window), window_(window) {
    poll_.setInterval(20);
    connect(&poll_, &QTimer::timeout, this, &TallFrameCorrection::check);
  }
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Show && !poll_.isActive()) {
      waited_.start();
      poll_.start();
    }
    return false;
  }

 private:
  void check() {
    if (window_->frameGeometry() != window_->geometry()) {
      correct();
    } else if (waited_.elapsed() < 2000) {
      return;  // not framed yet
    }
    window_->removeEventFilter(this);
    deleteLater();
  }
  void correct() {
    QScreen *screen = window_->screen();
    if (!screen) return;
    const QRect desktop = screen->availableGeometry();
    const QMargins margins = FrameMargins(window_);
    QRect frame = window_->frameGeometry();
    const int height = tallFrameHeight(window_, desktop);
    if (frame.height() == height && desktop.contains(frame)) return;
    window_->resize(window_->width(), height - margins.top() - margins.bottom());
    // Placed again as it was placed on its first show, now with its own frame.
    const QVariant placement = window_->property(kPlacementProperty);
    if (placement.isValid()) {
      PlaceWindow(window_, static_cast<WindowPlacement>(placement.toInt()));
      return;
    }
    const QPoint centre = frame.center();
    frame.setHeight(height);
    frame.moveCenter(centre);
    if (frame.bottom() > desktop.bottom()) frame.moveBottom(desktop.bottom());
    if (frame.top() < desktop.top()) frame.moveTop(desktop.top());
    window_->move(frame.topLeft());
  }

  QWidget *window_;
  QTimer poll_;
  QElapsedTimer waited_;
};
}  // namespace

void FitTallWindow(QWidget *window) {
  QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect desktop = screen->availableGeometry();
  const QMargins frame = FrameMargins(window);
  const int height = tallFrameHeight(window, desktop);
  const int width = std::min(window->width() + frame.left() + frame.right(), desktop.width());
  window->resize(width - frame.left() - frame.right(), height - frame.top() - frame.bottom());
  if (window->frameGeometry() == window->geometry())
    window->installEventFilter(new TallFrameCorrection(window));
}

void PlaceWindow(QWidget *window, WindowPlacement placement) {
  QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect desktop = screen->availableGeometry();
  QPoint centre = desktop.center();
  if (placement == WindowPlacement::MainWindowCentre) {
    if (const QWidget *main = mainWindowBesides(window)) centre = main->frameGeometry().center();
  }
  // Before the window manager has framed it, the frame to come counts all the same.
  const QMargins margins = FrameMargins(window);
  QRect frame = window->geometry().marginsAdded(margins);
  frame.moveCenter(centre);
  // Over a main window near the edge, the window still opens whole on the desktop.
  if (frame.right() > desktop.right()) frame.moveRight(desktop.right());
  if (frame.bottom() > desktop.bottom()) frame.moveBottom(desktop.bottom());
  if (frame.left() < desktop.left()) frame.moveLeft(desktop.left());
  if (frame.top() < desktop.top()) frame.moveTop(desktop.top());
  // An unframed window is placed by its inside; the window manager adds the frame around it.
  const bool framed = window->frameGeometry() != window->geometry();
  window->move(framed ? frame.topLeft() : frame.topLeft() + QPoint(margins.left(), margins.top()));
}

void PlaceOnFirstShow(QWidget *window, WindowPlacement placement) {
  window->setProperty(kPlacementProperty, static_cast<int>(placement));
  window->installEventFilter(new FirstShowPlacer(window, placement));
}
