#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// A batch of five in the payslip.mdb of the installed data module, with its record of mails
// and what the mailboxes said, on 2026-12-01:
//   row 3 张一 zhangyi@korvane.test  sent 09:00, confirmed 10:15 "收到，谢谢！"
//   row 4 王二 wanger@korvane.test   sent 09:01
//   row 5 李三 lisan@korvane.test    sent 09:02, bounced 09:05 with 5.1.1
//   row 6 赵四 zhaosi@korvane.test   failed ("发送收件人地址失败：553 …")
//   row 7 孙六 sunliu@korvane.test   unsent
// The sent ones are archived in slip. With `old`, the archive and the record also hold one
// payslip and one mail (bounced) of 李三 from 2023-11-30, three years before.
namespace ResultsFixture {
inline const QDate kDay(2026, 12, 1);
void addBatch(bool old = false);
// Only the batch, as a folder that never kept a record has it.
void addBatchWithoutRecord();
}  // namespace ResultsFixture
