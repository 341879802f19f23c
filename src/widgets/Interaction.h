#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QDialog;
class QWidget;

// Every message box, confirmation, file dialog, modal window and desktop hand-off goes through
// here, so that tests can answer them and record what the user was shown.
class Interaction {
 public:
  enum class Icon { None, Information, Warning, Error, Question };
  enum class Buttons { YesNo, OkCancel };
  // Which button Enter presses.
  enum class Default { Reject, Accept };

  virtual ~Interaction() = default;

  // A plain message with one OK button.
  virtual void showMessage(const QString &text) = 0;
  // A message box with its own caption and icon, one OK button.
  virtual void messageBox(const QString &text, const QString &caption, Icon icon) = 0;
  // A confirmation; true for Yes or OK.
  virtual bool confirm(const QString &text, const QString &caption, Icon icon, Buttons buttons,
                       Default defaultButton = Default::Reject) = 0;
  // The application's general error box, for errors no window handles itself.
  virtual void showError(const QString &text) = 0;
  // The file-open dialog; an empty text when the user cancels. filter in Qt's form,
  // e.g. "Excel Files (*.xls *.xlsx)".
  virtual QString openFileName(QWidget *parent, const QString &caption, const QString &filter) = 0;
  // The file-save dialog, proposing a path; an empty text when the user cancels. The dialog
  // asks before a file is replaced. An implementation without one cancels.
  virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &proposed,
                               const QString &filter);
  // Shows a window modally and returns its result code.
  virtual int execModal(QDialog *dialog) = 0;
  // Opens a file or web address with the desktop's default application.
  virtual bool openExternally(const QUrl &url) = 0;
  // A text above a list of any length, shown scrollable (the findings of a check), with buttons
  // of its own: true for acceptText. Enter presses the reject button; with an empty rejectText
  // the accept button stands alone.
  virtual bool confirmList(const QString &text, const QString &caption, const QStringList &items,
                           const QString &acceptText, const QString &rejectText) = 0;
  // A one-line box proposing text; false when cancelled, else text holds what was typed.
  virtual bool askText(const QString &caption, const QString &label, QString &text) = 0;

  static Interaction &current();
  // Installs another implementation (tests); nullptr restores the Qt one. Not owned.
  static void setCurrent(Interaction *interaction);
};

// The real one: Qt message boxes, QFileDialog, QDialog::exec and QDesktopServices.
class QtInteraction : public Interaction {
 public:
  void showMessage(const QString &text) override;
  void messageBox(const QString &text, const QString &caption, Icon icon) override;
  bool confirm(const QString &text, const QString &caption, Icon icon, Buttons buttons,
               Default defaultButton = Default::Reject) override;
  void showError(const QString &text) override;
  QString openFileName(QWidget *parent, const QString &caption, const QString &filter) override;
  QString saveFileName(QWidget *parent, const QString &caption, const QString &proposed,
                       const QString &filter) override;
  int execModal(QDialog *dialog) override;
  bool openExternally(const QUrl &url) override;
  bool confirmList(const QString &text, const QString &caption, const QStringList &items,
                   const QString &acceptText, const QString &rejectText) override;
  bool askText(const QString &caption, const QString &label, QString &text) override;
};
