#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>
#include <optional>

#include "widgets/Interaction.h"

// Answers every message, confirmation, file dialog and modal window from a script and records
// what was shown. Installed for its lifetime.
class ScriptedInteraction : public Interaction {
 public:
  enum class Kind { Message, Box, Confirm, Error, FileDialog, Modal, External, List, TextBox };
  struct Shown {
    Kind kind;
    QString caption;
    QString text;  // message text, dialog class name, or the opened address
    Icon icon = Icon::None;
    bool acceptIsDefault = false;  // a confirmation whose Yes/OK button Enter presses
    QStringList items{};           // a list's items; a text box's proposed text
    QStringList buttons{};         // a list's button texts, accept first
  };

  ScriptedInteraction();
  ~ScriptedInteraction() override;

  // Answers given in order; when a queue is empty the default applies.
  std::deque<bool> confirmAnswers;
  bool defaultConfirm = false;
  // Lists with two buttons take their answers from here (the default: reject); a list with
  // one button is always accepted.
  std::deque<bool> listAnswers;
  // What the user types into each text box; nullopt (and an empty queue) cancels.
  std::deque<std::optional<QString>> textAnswers;
  // The names chosen in the file dialogs, open and save alike; an empty queue cancels.
  std::deque<QString> fileNames;
  // Called for each modal window instead of showing it; its return value is the window's
  // result. The default records the window and returns Rejected.
  std::function<int(QDialog *)> onModal;
  bool externalOpenSucceeds = true;

  QList<Shown> shown;
  QStringList messages() const;      // texts of messages, boxes, confirmations and errors
  QList<Shown> lists() const;        // the lists shown, in order
  QStringList modalWindows() const;  // class names of the modal windows, in order
  QList<QUrl> opened() const;
  void clear() { shown.clear(); }

  void showMessage(const QString &text) override;
  void messageBox(const QString &text, const QString &caption, Icon icon) override;
  bool confirm(const QString &text, const QString &caption, Icon icon, Buttons buttons,
               Default defaultButton = Default::Reject) override;
  void showError(const QString &text) override;
  QString openFileName(QWidget *parent, const QString &caption, const QString &filter) override;
  // Recorded as a file dialog whose items hold the proposed path.
  QString saveFileName(QWidget *parent, const QString &caption, const QString &proposed,
                       const QString &filter) override;
  int execModal(QDialog *dialog) override;
  bool openExternally(const QUrl &url) override;
  bool confirmList(const QString &text, const QString &caption, const QStringList &items,
                   const QString &acceptText, const QString &rejectText) override;
  bool askText(const QString &caption, const QString &label, QString &text) override;
};
