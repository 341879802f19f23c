/*
 * A dialog that browses and edits the sender accounts in smtp_server. A grid and a record panel
 * share one SmtpServerListModel, and current_ holds the row both show. Navigation, refresh,
 * bookmark and delete all end in moveTo or showCurrentRow, which post a pending edit first and
 * keep the grid selection, the mapped editors and sendingFields_ in step. syncing_ stops the
 * grid's own selection signal from moving the row again while they do. Typing into a panel editor
 * writes straight into the model's pending copy, and posting saves that copy together with the
 * account's sending fields. New accounts are entered in TFormEmailAccountSet and found again by
 * comparing server ids before and after.
 */
#include "UfrmSetSMTPServer.h"

#include <QAction>
#include <QCheckBox>
#include <QDataWidgetMapper>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "AccountSendingFields.h"
#include "SmtpServerListModel.h"
#include "UfrmEmailAccountSet.h"
#include "UfrmTestSMTPServer.h"
#include "data/Data.h"
#include "widgets/Interaction.h"
#include "widgets/WindowPlacement.h"

namespace {
// Leaves an editor alone when it already shows the value, so a refresh of the row being typed
// into does not move the cursor.
class KeepTypingDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // A line edit gets the model's EditRole text only when it differs from what it shows. Other
  // editors, such as the login check box, go through the default handling.
  void setEditorData(QWidget *editor, const QModelIndex &index) const override {
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
      const QString text = index.data(Qt::EditRole).toString();
      if (line->text() != text) line->setText(text);
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }
  // Left empty: the editors write to the model themselves through textEdited and clicked, and the
  // mapper uses ManualSubmit, so nothing passes through the delegate.
  void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}
};
}  // namespace

TFormSetSMTPServer::TFormSetSMTPServer(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormSetSMTPServer"));
  setWindowTitle(QStringLiteral("发送邮件服务器设置"));
  resize(784, 562);
  PlaceOnFirstShow(this, WindowPlacement::DesktopCentre);

  // The model runs its own query on the shared connection; the dialog owns it as the model's
  // parent.
  model_ = new SmtpServerListModel(DataModule1->ADOConnectionAccess, this);
  connect(model_, &SmtpServerListModel::editingChanged, this, &TFormSetSMTPServer::updateActions);

  auto *leftBar = new QToolBar(this);
  leftBar->setObjectName(QStringLiteral("NavigatorLeft"));
  auto *rightBar = new QToolBar(this);
  rightBar->setObjectName(QStringLiteral("NavigatorRight"));
  buildNavigators(leftBar, rightBar);

  grid_ = new QTableView(this);
  grid_->setObjectName(QStringLiteral("GridServers"));
  grid_->setModel(model_);
  // The e-mail address is shown only in the record panel.
  grid_->setColumnHidden(SmtpServerListModel::Email, true);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The grid never edits in place; every change goes through the record panel.
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the grid for the record panel and the buttons instead of walking the cells,
  // which would also change the current account on the way.
  grid_->setTabKeyNavigation(false);
  // The selection stays visible while the record panel has the focus.
  QPalette gridPalette = grid_->palette();
  for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
    gridPalette.setColor(QPalette::Inactive, role, gridPalette.color(QPalette::Active, role));
  grid_->setPalette(gridPalette);
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex &now) {
            // syncing_ is set while showCurrentRow moves the selection itself, so that change does
            // not re-enter moveTo. A row change made by the user goes through moveTo, which posts
            // the pending edit and, if posting fails, puts the selection back.
            if (!syncing_ && now.isValid() && now.row() != current_) moveTo(now.row());
          });

  // ActionAdd already exists because buildNavigators ran above; this button only triggers it.
  auto *addButton = new QPushButton(ActionAdd->text(), this);
  addButton->setObjectName(QStringLiteral("ButtonAdd"));
  addButton->setAutoDefault(false);
  connect(addButton, &QPushButton::clicked, ActionAdd, &QAction::trigger);

  auto *left = new QVBoxLayout;
  left->addWidget(leftBar);
  left->addWidget(grid_, 1);
  left->addWidget(addButton);
  auto *leftPane = new QWidget(this);
  leftPane->setLayout(left);
  leftPane->setFixedWidth(305);

  auto *right = new QVBoxLayout;
  right->addWidget(rightBar);
  right->addWidget(buildRecordPanel(), 1);
  auto *tips = new QGroupBox(QStringLiteral("提示"), this);
  auto *tipText = new QLabel(
      QStringLiteral(
          "尽量使用收费邮箱或企业邮箱，免费邮箱一般有防垃圾邮件机制，会限制通过客户端邮件发送。"),
      tips);
  tipText->setObjectName(QStringLiteral("LabelTip"));
  tipText->setWordWrap(true);
  tipText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  tipText->setFont(QFont(QStringLiteral("宋体")));
  auto *tipLayout = new QVBoxLayout(tips);
  tipLayout->addWidget(tipText);
  right->addWidget(tips);

  auto *layout = new QHBoxLayout(this);
  layout->addWidget(leftPane);
  layout->addLayout(right, 1);

  // current_ is set only after the rows are read, so an empty table starts with no current row.
  reloadRows();
  current_ = model_->rowCount() > 0 ? 0 : -1;
  showCurrentRow();
}

TFormSetSMTPServer::~TFormSetSMTPServer() = default;

QAction *TFormSetSMTPServer::makeAction(const char *name, const QString &text, const QString &hint,
                                        void (TFormSetSMTPServer::*slot)()) {
  // Each action is added to the dialog and tied to a member slot. The tool bars and buttons only
  // show or trigger it.
  auto *action = new QAction(text, this);
  action->setObjectName(QLatin1String(name));
  action->setToolTip(hint);
  action->setStatusTip(hint);
  connect(action, &QAction::triggered, this, slot);
  addAction(action);
  return action;
}

void TFormSetSMTPServer::buildNavigators(QToolBar *left, QToolBar *right) {
  using F = TFormSetSMTPServer;
  ActionFirst = makeAction("ActionFirst", QStringLiteral("|◀"), QStringLiteral("移动到第一条记录"),
                           &F::first);
  ActionPriorPage =
      makeAction("ActionPriorPage", QStringLiteral("◀◀"), QStringLiteral("上一页"), &F::priorPage);
  ActionPrior = makeAction("ActionPrior", QStringLiteral("◀"), QStringLiteral("上一条"), &F::prior);
  ActionNext = makeAction("ActionNext", QStringLiteral("▶"), QStringLiteral("下一条"), &F::next);
  ActionNextPage =
      makeAction("ActionNextPage", QStringLiteral("▶▶"), QStringLiteral("下一页"), &F::nextPage);
  ActionLast = makeAction("ActionLast", QStringLiteral("▶|"), QStringLiteral("移动到最后一条记录"),
                          &F::last);
  ActionDelete = makeAction("ActionDelete", QStringLiteral("−"), QStringLiteral("删除当前记录"),
                            &F::deleteCurrent);
  ActionEdit = makeAction("ActionEdit", QStringLiteral("▲"), QStringLiteral("编辑当前记录"),
                          &F::editCurrent);
  ActionPost = makeAction("ActionPost", QStringLiteral("✔"), QStringLiteral("保存"), &F::post);
  ActionCancel = makeAction("ActionCancel", QStringLiteral("✘"),
                            QStringLiteral("取消所做的变更或新增"), &F::cancelEdit);
  ActionRefresh =
      makeAction("ActionRefresh", QStringLiteral("↻"), QStringLiteral("刷新"), &F::refresh);
  ActionSaveBookmark = makeAction("ActionSaveBookmark", QStringLiteral("☆"),
                                  QStringLiteral("标记书签"), &F::saveBookmark);
  ActionRestoreBookmark = makeAction("ActionRestoreBookmark", QStringLiteral("★"),
                                     QStringLiteral("转到书签"), &F::restoreBookmark);
  ActionTest = makeAction("ActionTest", QStringLiteral("测试&T"), QString(), &F::test);
  // A tool button has no access key of its own; the command's shortcut works from every
  // control of the window, a record panel editor included.
  ActionTest->setShortcut(QKeySequence::mnemonic(ActionTest->text()));
  ActionAdd = makeAction("ActionAdd", QStringLiteral("新增&A"), QString(), &F::add);

  // Both tool bars show the same six action objects, so enabling or triggering one affects both
  // bars alike.
  const QList<QAction *> moves{ActionFirst, ActionPriorPage, ActionPrior,
                               ActionNext,  ActionNextPage,  ActionLast};
  left->addActions(moves);
  left->addAction(ActionRefresh);
  right->addActions(moves);
  right->addActions({ActionDelete, ActionEdit, ActionPost, ActionCancel, ActionRefresh,
                     ActionSaveBookmark, ActionRestoreBookmark});
  right->addAction(ActionTest);
}

QWidget *TFormSetSMTPServer::buildRecordPanel() {
  auto *panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("RecordPanel"));
  auto *form = new QFormLayout(panel);
  // The mapper fills the panel's editors from row current_. It never writes back, because of
  // ManualSubmit and the delegate's empty setModelData.
  mapper_ = new QDataWidgetMapper(this);
  mapper_->setModel(model_);
  mapper_->setItemDelegate(new KeepTypingDelegate(mapper_));
  mapper_->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
  struct Field {
    const char *label;
    const char *name;
    int column;
    int widthChars;
    const char *hint;
  };
  const Field fields[] = {
      {"名称", "EditName", SmtpServerListModel::Name, 50, "可以自定义，用于标识服务器。"},
      {"电子邮件地址", "EditEmail", SmtpServerListModel::Email, 50, nullptr},
      {"发件邮件服务器(SMTP)", "EditHost", SmtpServerListModel::Host, 50, nullptr},
      {"帐号", "EditUserName", SmtpServerListModel::UserName, 50, nullptr},
      {"密码", "EditPassword", SmtpServerListModel::Password, 50, "密码"},
      {"端口号", "EditPort", SmtpServerListModel::Port, 10, nullptr},
  };
  // Widths are given in average characters plus a 12-pixel margin; for example, 50 characters at 7
  // pixels give 362 pixels.
  const int charWidth = fontMetrics().averageCharWidth();
  for (const Field &f : fields) {
    auto *editor = new QLineEdit(panel);
    editor->setObjectName(QLatin1String(f.name));
    editor->setMaximumWidth(charWidth * f.widthChars + 12);
    if (f.hint) editor->setToolTip(QString::fromUtf8(f.hint));
    if (f.column == SmtpServerListModel::Password) {
      editor->setEchoMode(QLineEdit::Password);
      editor->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'
    }
    // Typing puts the row into edit mode at once, as the grid shows.
    const int column = f.column;
    // textEdited fires only for user typing, not for the mapper's setText, so filling the panel
    // never starts an edit.
    connect(editor, &QLineEdit::textEdited, this, [this, column](const QString &text) {
      if (current_ >= 0) model_->setData(model_->index(current_, column), text);
    });
    mapper_->addMapping(editor, f.column);
    form->addRow(QString::fromUtf8(f.label), editor);
    editors_ << editor;
  }
  loginBox_ = new QCheckBox(QStringLiteral("是否需要验证"), panel);
  loginBox_->setObjectName(QStringLiteral("CheckBoxLogin"));
  // clicked, unlike toggled, is not emitted when the mapper sets the check state, so only the
  // user's click edits the row.
  connect(loginBox_, &QCheckBox::clicked, this, [this](bool checked) {
    if (current_ >= 0)
      model_->setData(model_->index(current_, SmtpServerListModel::Login), checked);
  });
  mapper_->addMapping(loginBox_, SmtpServerListModel::Login);
  form->addRow(QString(), loginBox_);
  // Limits and options live in tables of our own; a change to them edits the row all the same.
  sendingFields_ = new AccountSendingFields(panel);
  connect(sendingFields_, &AccountSendingFields::edited, this, [this] {
    // Only puts the row into edit mode, so that post also saves the sending fields; the model's
    // own values are unchanged.
    if (current_ >= 0) model_->edit(current_);
  });
  form->addRow(sendingFields_);
  return panel;
}

void TFormSetSMTPServer::reloadRows() {
  QString error;
  // A failed read is reported, but the grid is still refitted to whatever rows were read.
  if (!model_->reload(error)) Interaction::current().showError(error);
  // Fitted again on every read, so the first rows added to an empty list are not cut short.
  grid_->resizeColumnsToContents();
}

void TFormSetSMTPServer::showCurrentRow() {
  syncing_ = true;
  // any is false for -1 and for an index past the end, for example after the last row is deleted;
  // then current_ becomes -1 and the panel is blanked.
  const bool any = current_ >= 0 && current_ < model_->rowCount();
  if (any) {
    grid_->selectionModel()->setCurrentIndex(
        model_->index(current_, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    mapper_->setCurrentIndex(current_);
  } else {
    current_ = -1;
    grid_->selectionModel()->clear();
    for (QLineEdit *editor : editors_) editor->clear();
    loginBox_->setChecked(false);
  }
  // A fresh query on the shared connection; with no current row, the sending fields are loaded for
  // id -1.
  DbQuery query(DataModule1->ADOConnectionAccess);
  sendingFields_->load(query, any ? model_->serverId(current_) : -1);
  for (QLineEdit *editor : editors_) editor->setEnabled(any);
  loginBox_->setEnabled(any);
  sendingFields_->setEnabled(any);
  // Cleared only after the selection, the mapper and the sending fields have all moved.
  syncing_ = false;
  updateActions();
}

void TFormSetSMTPServer::updateActions() {
  ActionPost->setEnabled(model_->isEditing());
  ActionCancel->setEnabled(model_->isEditing());
}

bool TFormSetSMTPServer::postPending() {
  // The sending fields are checked, then the row is posted, then the sending fields are saved.
  // Each step runs only if the one before succeeded, and the first error is shown.
  QString error = sendingFields_->checkText();
  // The id is taken before post, which ends edit mode. An id of -1 skips saving the sending
  // fields.
  const int id = model_->serverId(model_->editingRow());
  DbQuery query(DataModule1->ADOConnectionAccess);
  if (error.isEmpty() && model_->post(error) && (id < 0 || sendingFields_->save(query, id, error)))
    return true;
  Interaction::current().showError(error);
  return false;
}

bool TFormSetSMTPServer::moveTo(int row) {
  if (model_->rowCount() == 0) return false;
  // Out-of-range targets are clamped, so a page back from row 3 or a step past the last row lands
  // on the first or the last row.
  row = std::clamp(row, 0, model_->rowCount() - 1);
  // Leaving the row in edit mode posts it first. If that fails, the panel is redrawn on the
  // unchanged current_ and the move is refused.
  if (row != current_ && model_->isEditing() && !postPending()) {
    showCurrentRow();  // back to the row in edit mode
    return false;
  }
  current_ = row;
  showCurrentRow();
  return true;
}

int TFormSetSMTPServer::pageRows() const {
  // A page is the number of rows that fit the viewport, at least 1; for example, 300 pixels at 30
  // per row gives 10. The row height is kept at 1 or more, so the division cannot be by zero.
  const int rowHeight = std::max(1, grid_->verticalHeader()->defaultSectionSize());
  return std::max(1, grid_->viewport()->height() / rowHeight);
}

void TFormSetSMTPServer::first() { moveTo(0); }
void TFormSetSMTPServer::priorPage() { moveTo(current_ - pageRows()); }
void TFormSetSMTPServer::prior() { moveTo(current_ - 1); }
void TFormSetSMTPServer::next() { moveTo(current_ + 1); }
void TFormSetSMTPServer::nextPage() { moveTo(current_ + pageRows()); }
void TFormSetSMTPServer::last() { moveTo(model_->rowCount() - 1); }

void TFormSetSMTPServer::deleteCurrent() {
  if (current_ < 0) return;
  if (!Interaction::current().confirm(QStringLiteral("确认要删除吗?"), QString(),
                                      Interaction::Icon::Question, Interaction::Buttons::OkCancel))
    return;
  QString error;
  if (!model_->removeServer(current_, error)) {
    Interaction::current().showError(error);
    return;
  }
  // current_ keeps its index, which now shows the following row, or drops to the new last row; it
  // becomes -1 when the list is empty.
  current_ = std::min(current_, model_->rowCount() - 1);
  showCurrentRow();
}

void TFormSetSMTPServer::editCurrent() {
  if (current_ >= 0) model_->edit(current_);
}

void TFormSetSMTPServer::post() {
  if (model_->isEditing()) postPending();
}

void TFormSetSMTPServer::cancelEdit() {
  // cancel drops the pending copy, and showCurrentRow reloads the panel and the sending fields
  // from the stored row.
  model_->cancel();
  showCurrentRow();
}

void TFormSetSMTPServer::refresh() {
  // A pending edit is posted first; if that fails, nothing is reloaded.
  if (model_->isEditing() && !postPending()) return;
  const int id = model_->serverId(current_);
  reloadRows();
  const int row = model_->rowOfServer(id);
  // The row with the same id stays current. If it is gone, the old index is kept within the new
  // row count, and -1 is used when the list is empty.
  current_ = row >= 0 ? row : std::min(std::max(current_, 0), model_->rowCount() - 1);
  showCurrentRow();
}

// The bookmark is a server id rather than a row index, so it survives reloads and deletions of
// other rows; it is -1 when no row is current.
void TFormSetSMTPServer::saveBookmark() { bookmark_ = model_->serverId(current_); }

void TFormSetSMTPServer::restoreBookmark() {
  const int row = model_->rowOfServer(bookmark_);
  // Nothing happens if the bookmarked account is gone.
  if (row >= 0) moveTo(row);
}

void TFormSetSMTPServer::add() {
  // The ids listed before the editor opens; after it closes, the first id not among them belongs
  // to the new account.
  QSet<int> listed;
  for (int row = 0; row < model_->rowCount(); ++row) listed << model_->serverId(row);
  const int currentId = model_->serverId(current_);
  auto *editor = new TFormEmailAccountSet(this);
  // The editor's result is not used, because the rows are read again either way.
  Interaction::current().execModal(editor);
  delete editor;
  // Re-run, so an account saved there is listed at once, and make it the current row; after a
  // cancel the current row stays.
  reloadRows();
  int row = model_->rowOfServer(currentId);
  for (int r = 0; r < model_->rowCount(); ++r) {
    if (!listed.contains(model_->serverId(r))) {
      row = r;
      break;
    }
  }
  // If neither a new row nor the old current row is found, the first row becomes current, or -1
  // when the list is empty.
  current_ = row >= 0 ? row : (model_->rowCount() > 0 ? 0 : -1);
  showCurrentRow();
}

void TFormSetSMTPServer::test() {
  if (current_ < 0 || model_->rowCount() == 0) return;
  // The values come from value, so an unposted edit is tested as typed, and the inbox and CA file
  // as the panel holds them.
  RunAccountTest(this, {model_->value(current_, SmtpServerListModel::Host).toString(),
                        model_->value(current_, SmtpServerListModel::Port).toInt(),
                        model_->value(current_, SmtpServerListModel::Login).toBool(),
                        model_->value(current_, SmtpServerListModel::UserName).toString(),
                        model_->value(current_, SmtpServerListModel::Password).toString(),
                        sendingFields_->inbox(), sendingFields_->options().caFile});
}
