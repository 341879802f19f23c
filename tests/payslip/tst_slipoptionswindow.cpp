// The payslip options of the conversion window: the controls change the preview, and the batch
// it stores follows them (PDF mails in payslip_pdf, the options in Mass.ini, never a password).
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>

#include "ConversionWindowFixture.h"
#include "data/ProgramFolder.h"
#include "payslip/SlipOptionsIni.h"
#include "sending/MassIni.h"
#include "widgets/PayslipPreview.h"

namespace {
const QString kId = QStringLiteral("110101199003071234");

// Title, a header with an ID column (suggested for 部分隐藏) and an overtime column that is 0
// for 张三, two employees (李四 without an ID number).
MemorySheet IdPayroll() {
  MemorySheet sheet(QStringLiteral("十一月"));
  sheet
      .grid({"2026年11月工资表|||||", "工号|姓名|身份证号|实发工资|加班费|邮箱",
             "001|张三|110101199003071234|#5000|#0|zhangsan@example.com",
             "002|李四||#6000|#300|lisi@example.com"})
      .merge("A1:F1");
  return sheet;
}

QString preview(const ConversionWindowFixture &f) {
  return f.find<PayslipPreview>("WebBrowser1")->document();
}
}  // namespace

class TestSlipOptionsWindow : public QObject {
  Q_OBJECT

 private slots:
  void controlsChangeThePreview() {
    ConversionWindowFixture f(IdPayroll());
    QVERIFY(f.prepared);
    f.show();
    // Nothing chosen: the standard payslip, the ID column only proposed for masking.
    QCOMPARE(f.edit("EditMaskColumns")->text(), QStringLiteral("3"));
    QVERIFY(!f.find<QCheckBox>("CheckBoxMask")->isChecked());
    QVERIFY(preview(f).contains(kId));
    QVERIFY(preview(f).contains(QStringLiteral("<table border=\"1\">")));

    f.find<QComboBox>("ComboBoxSlipStyle")->setCurrentIndex(1);
    QCOMPARE(f.find<QComboBox>("ComboBoxSlipStyle")->currentText(), QStringLiteral("清晰"));
    QVERIFY(preview(f).contains(QStringLiteral("viewport")));
    QVERIFY(preview(f).contains(QStringLiteral("加班费")));
    f.find<QCheckBox>("CheckBoxHideEmpty")->click();
    QVERIFY(!preview(f).contains(QStringLiteral("加班费")));
    f.find<QCheckBox>("CheckBoxMask")->click();
    QVERIFY(!preview(f).contains(kId));
    QVERIFY(preview(f).contains(QStringLiteral("110***********1234")));
    f.find<QPlainTextEdit>("MemoMailText")->setPlainText(QStringLiteral("{{姓名}}您好"));
    QVERIFY(preview(f).contains(QStringLiteral("张三您好")));
    // The next employee: his own text, and his overtime back.
    f.action("ActionDown")->trigger();
    QVERIFY(preview(f).contains(QStringLiteral("李四您好")));
    QVERIFY(preview(f).contains(QStringLiteral("加班费")));
  }

  void pdfBatchFromTheWindow() {
    ConversionWindowFixture f(IdPayroll());
    QVERIFY(f.prepared);
    f.ui.onModal = [](QDialog *) { return int(QDialog::Rejected); };
    f.ui.listAnswers = {true};
    f.show();
    f.find<QComboBox>("ComboBoxSlipStyle")->setCurrentIndex(1);
    f.find<QCheckBox>("CheckBoxPdf")->click();
    // No password source yet: refused before anything is stored.
    f.action("ActionSend")->trigger();
    QCOMPARE(f.ui.messages(),
             QStringList{QStringLiteral("以PDF附件发送时请填写密码所在列或固定密码")});
    QVERIFY(f.ui.modalWindows().isEmpty());
    f.ui.clear();

    f.edit("EditPdfPasswordCol")->setText(QStringLiteral("3"));
    f.edit("EditPdfPasswordLast")->setText(QStringLiteral("6"));
    f.action("ActionSend")->trigger();
    QCOMPARE(f.ui.modalWindows(), QStringList{"TFormSend"});
    // 李四 has no ID number: a finding, and no payslip.
    QCOMPARE(f.ui.lists().size(), 1);
    QVERIFY2(f.ui.lists()[0].items.join('\n').contains(
                 QStringLiteral("第4行 李四：用作PDF密码的第3列（身份证号）为空，无法加密工资条")),
             qPrintable(f.ui.lists()[0].items.join('\n')));
    QCOMPARE(Scalar(QStringLiteral("select count(*) from payslip")).toInt(), 1);
    QCOMPARE(Scalar(QStringLiteral("select count(*) from payslip_pdf p join payslip s on "
                                   "s.payslip_id=p.payslip_id"))
                 .toInt(),
             1);
    QVERIFY(Scalar(QStringLiteral("select length(pdf) from payslip_pdf")).toInt() > 1000);
    const SlipOptions stored = SlipOptionsIni::read(ProgramFolder());
    QVERIFY(stored.pdf);
    QVERIFY(stored.format.style == SlipStyle::Clear);
    QCOMPARE(stored.password.column, 3);
    QCOMPARE(stored.password.lastCharacters, 6);

    // Prepared again (the next payroll), the window shows what was chosen.
    f.find<QComboBox>("ComboBoxSlipStyle")->setCurrentIndex(0);
    f.find<QCheckBox>("CheckBoxPdf")->click();
    f.edit("EditPdfPasswordCol")->clear();
    int emailColumn = 0;
    const int firstRow = FindFirstEmailCell(*f.excel, emailColumn);
    QVERIFY(f.window->PrePareSend(*f.excel, firstRow, emailColumn, QStringLiteral("十二月")));
    QCOMPARE(f.find<QComboBox>("ComboBoxSlipStyle")->currentIndex(), 1);
    QVERIFY(f.find<QCheckBox>("CheckBoxPdf")->isChecked());
    QCOMPARE(f.edit("EditPdfPasswordCol")->text(), QStringLiteral("3"));
    QCOMPARE(f.edit("EditPdfPasswordLast")->text(), QStringLiteral("6"));
  }

  void fixedPasswordStaysOutOfMassIni() {
    ConversionWindowFixture f(IdPayroll());
    QVERIFY(f.prepared);
    f.ui.onModal = [](QDialog *) { return int(QDialog::Rejected); };
    f.show();
    f.find<QCheckBox>("CheckBoxPdf")->click();
    f.edit("EditPdfFixedPassword")->setText(QStringLiteral("Fix3d-pw"));
    f.action("ActionSend")->trigger();
    QCOMPARE(f.ui.modalWindows(), QStringList{"TFormSend"});
    QCOMPARE(Scalar(QStringLiteral("select count(*) from payslip_pdf")).toInt(), 2);
    QFile ini(MassIniPath(ProgramFolder()));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    QVERIFY(text.contains("PdfAttachment=1"));
    QVERIFY(!text.contains("Fix3d-pw"));
  }
};

QTEST_MAIN(TestSlipOptionsWindow)
#include "tst_slipoptionswindow.moc"
