/*
 * Routes messages, questions and prompts through Interaction::current(). This returns whatever
 * setCurrent installed, or the file's Qt implementation when none is installed or setCurrent got
 * nullptr. The Qt boxes are parented to the active window, have CR line breaks converted, and
 * carry Chinese button labels. execModal restores the opener's focus afterwards through
 * FocusReturn.
 */
#include "Interaction.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "FocusReturn.h"

namespace {
// The Qt implementation is a static object that lives for the whole program. installed is not
// owned and is never deleted here.
QtInteraction qtInteraction;
Interaction *installed = nullptr;

// Our messages break lines with CR (or CR LF); Qt's boxes want LF.
QString forDisplay(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// None maps to NoIcon. Any value not listed also falls through to NoIcon.
QMessageBox::Icon toQt(Interaction::Icon icon) {
  switch (icon) {
    case Interaction::Icon::Information:
      return QMessageBox::Information;
    case Interaction::Icon::Warning:
      return QMessageBox::Warning;
    case Interaction::Icon::Error:
      return QMessageBox::Critical;
    case Interaction::Icon::Question:
      return QMessageBox::Question;
    case Interaction::Icon::None:
      break;
  }
  return QMessageBox::NoIcon;
}
}  // namespace

Interaction &Interaction::current() { return installed ? *installed : qtInteraction; }

void Interaction::setCurrent(Interaction *interaction) { installed = interaction; }

// Shows no icon and uses the application's display name as the caption.
void QtInteraction::showMessage(const QString &text) {
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), forDisplay(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
  box.exec();
}

void QtInteraction::messageBox(const QString &text, const QString &caption, Icon icon) {
  QMessageBox box(toQt(icon), caption, forDisplay(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
  box.exec();
}

// Returns true only when the accept button, Yes or OK, ends the box. Escape or closing the box
// gives the reject button, and so false. An empty caption falls back to the application's display
// name.
bool QtInteraction::confirm(const QString &text, const QString &caption, Icon icon, Buttons buttons,
                            Default defaultButton) {
  const bool yesNo = buttons == Buttons::YesNo;
  const auto accept = yesNo ? QMessageBox::Yes : QMessageBox::Ok;
  const auto reject = yesNo ? QMessageBox::No : QMessageBox::Cancel;
  QMessageBox box(toQt(icon), caption.isEmpty() ? QApplication::applicationDisplayName() : caption,
                  forDisplay(text), accept | reject, QApplication::activeWindow());
  box.button(accept)->setText(yesNo ? QStringLiteral("是(&Y)") : QStringLiteral("确定"));
  box.button(reject)->setText(yesNo ? QStringLiteral("否(&N)") : QStringLiteral("取消"));
  box.setDefaultButton(defaultButton == Default::Accept ? accept : reject);
  return box.exec() == accept;
}

void QtInteraction::showError(const QString &text) {
  messageBox(text, QApplication::applicationDisplayName(), Icon::Error);
}

QString QtInteraction::openFileName(QWidget *parent, const QString &caption,
                                    const QString &filter) {
  return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

// Returns an empty name, as a cancelled dialog would, for implementations that do not override it.
QString Interaction::saveFileName(QWidget *, const QString &, const QString &, const QString &) {
  return {};
}

QString QtInteraction::saveFileName(QWidget *parent, const QString &caption,
                                    const QString &proposed, const QString &filter) {
  return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

// FocusReturn is created before exec, so it captures the window active before the dialog opens. It
// is destroyed after exec returns, which gives that window the focus back.
int QtInteraction::execModal(QDialog *dialog) {
  const FocusReturn focusReturn;
  return dialog->exec();
}

bool QtInteraction::openExternally(const QUrl &url) { return QDesktopServices::openUrl(url); }

// With an empty rejectText only the accept button exists, and Enter accepts. Closing the window
// still counts as rejecting and returns false.
bool QtInteraction::confirmList(const QString &text, const QString &caption,
                                const QStringList &items, const QString &acceptText,
                                const QString &rejectText) {
  QDialog box(QApplication::activeWindow());
  box.setWindowTitle(caption.isEmpty() ? QApplication::applicationDisplayName() : caption);
  box.resize(640, 420);
  auto *label = new QLabel(forDisplay(text), &box);
  label->setWordWrap(true);
  auto *list = new QListWidget(&box);
  list->setObjectName(QStringLiteral("ListItems"));
  list->setWordWrap(true);
  list->addItems(items);
  auto *buttons = new QDialogButtonBox(&box);
  // Auto-default is turned off so only the default chosen below answers Enter.
  QPushButton *accept = buttons->addButton(acceptText, QDialogButtonBox::AcceptRole);
  accept->setAutoDefault(false);
  if (!rejectText.isEmpty()) {
    QPushButton *reject = buttons->addButton(rejectText, QDialogButtonBox::RejectRole);
    // The safe answer is the one Enter gives.
    reject->setDefault(true);
  } else {
    accept->setDefault(true);
  }
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  auto *layout = new QVBoxLayout(&box);
  layout->addWidget(label);
  layout->addWidget(list, 1);
  layout->addWidget(buttons);
  return box.exec() == QDialog::Accepted;
}

// text is both the starting value and the result. On cancel it stays unchanged and the function
// returns false.
bool QtInteraction::askText(const QString &caption, const QString &label, QString &text) {
  QInputDialog box(QApplication::activeWindow());
  box.setWindowTitle(caption);
  box.setLabelText(label);
  box.setTextValue(text);
  box.setOkButtonText(QStringLiteral("确定"));
  box.setCancelButtonText(QStringLiteral("取消"));
  if (box.exec() != QDialog::Accepted) return false;
  text = box.textValue();
  return true;
}
