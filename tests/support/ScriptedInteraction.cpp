/*
 * A test double for Interaction that installs itself as the current one on construction and sets
 * none on destruction. Each override first appends a Shown record to shown. It then takes its
 * answer from the front of its queue (confirmAnswers, listAnswers, textAnswers or fileNames),
 * popping it, or falls back to a default when that queue is empty. The query methods filter shown
 * by kind and keep its order.
 */
#include "ScriptedInteraction.h"

#include <QDialog>

ScriptedInteraction::ScriptedInteraction() { Interaction::setCurrent(this); }

ScriptedInteraction::~ScriptedInteraction() { Interaction::setCurrent(nullptr); }

// File dialogs, modal windows, lists, text boxes and external opens add nothing here; each has its
// own query or is found in shown.
QStringList ScriptedInteraction::messages() const {
  QStringList out;
  for (const Shown &s : shown)
    if (s.kind == Kind::Message || s.kind == Kind::Box || s.kind == Kind::Confirm ||
        s.kind == Kind::Error)
      out << s.text;
  return out;
}

QList<ScriptedInteraction::Shown> ScriptedInteraction::lists() const {
  QList<Shown> out;
  for (const Shown &s : shown)
    if (s.kind == Kind::List) out << s;
  return out;
}

QStringList ScriptedInteraction::modalWindows() const {
  QStringList out;
  for (const Shown &s : shown)
    if (s.kind == Kind::Modal) out << s.text;
  return out;
}

QList<QUrl> ScriptedInteraction::opened() const {
  QList<QUrl> out;
  for (const Shown &s : shown)
    if (s.kind == Kind::External) out << QUrl(s.text);
  return out;
}

void ScriptedInteraction::showMessage(const QString &text) {
  shown.append({Kind::Message, QString(), text});
}

void ScriptedInteraction::messageBox(const QString &text, const QString &caption, Icon icon) {
  shown.append({Kind::Box, caption, text, icon});
}

bool ScriptedInteraction::confirm(const QString &text, const QString &caption, Icon icon, Buttons,
                                  Default defaultButton) {
  shown.append({Kind::Confirm, caption, text, icon, defaultButton == Default::Accept});
  // With the queue empty the answer is defaultConfirm and nothing is popped; the record's
  // acceptIsDefault is true only for Default::Accept.
  if (confirmAnswers.empty()) return defaultConfirm;
  const bool answer = confirmAnswers.front();
  confirmAnswers.pop_front();
  return answer;
}

void ScriptedInteraction::showError(const QString &text) {
  shown.append({Kind::Error, QString(), text});
}

QString ScriptedInteraction::openFileName(QWidget *, const QString &caption,
                                          const QString &filter) {
  shown.append({Kind::FileDialog, caption, filter});
  if (fileNames.empty()) return {};
  const QString name = fileNames.front();
  fileNames.pop_front();
  return name;
}

QString ScriptedInteraction::saveFileName(QWidget *, const QString &caption,
                                          const QString &proposed, const QString &filter) {
  // The proposed path goes into items, so a test can check it; an open dialog's record has empty
  // items.
  shown.append({Kind::FileDialog, caption, filter, Icon::None, false, {proposed}});
  if (fileNames.empty()) return {};
  const QString name = fileNames.front();
  fileNames.pop_front();
  return name;
}

int ScriptedInteraction::execModal(QDialog *dialog) {
  shown.append(
      {Kind::Modal, dialog->windowTitle(), QString::fromLatin1(dialog->metaObject()->className())});
  // Without onModal every modal window ends as Rejected.
  return onModal ? onModal(dialog) : QDialog::Rejected;
}

bool ScriptedInteraction::openExternally(const QUrl &url) {
  shown.append({Kind::External, QString(), url.toString()});
  return externalOpenSucceeds;
}

bool ScriptedInteraction::confirmList(const QString &text, const QString &caption,
                                      const QStringList &items, const QString &acceptText,
                                      const QString &rejectText) {
  QStringList buttons{acceptText};
  if (!rejectText.isEmpty()) buttons << rejectText;
  shown.append({Kind::List, caption, text, Icon::None, false, items, buttons});
  // A one-button list is accepted without taking an entry from listAnswers, so queued answers stay
  // for later two-button lists.
  if (rejectText.isEmpty()) return true;
  if (listAnswers.empty()) return false;
  const bool answer = listAnswers.front();
  listAnswers.pop_front();
  return answer;
}

bool ScriptedInteraction::askText(const QString &caption, const QString &label, QString &text) {
  // The incoming text is recorded as the proposed text.
  shown.append({Kind::TextBox, caption, label, Icon::None, false, {text}, {}});
  if (textAnswers.empty()) return false;
  const std::optional<QString> answer = textAnswers.front();
  textAnswers.pop_front();
  // A queued nullopt cancels and leaves text as it was, like an empty queue.
  if (!answer) return false;
  text = *answer;
  return true;
}
