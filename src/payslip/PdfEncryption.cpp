#include <exception>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "PayslipPdf.h"

bool EncryptPdf(const QByteArray &pdf, const QString &password, QByteArray &encrypted,
                QString &errorText) {
  if (password.isEmpty()) {
    errorText = QStringLiteral("PDF密码为空，无法加密");
    return false;
  }
  // qpdf reports failures by exceptions: they end here.
  try {
    const std::string secret = password.toStdString();  // UTF-8, as revision 6 wants it
    QPDF document;
    document.setSuppressWarnings(true);
    document.processMemoryFile("payslip.pdf", pdf.constData(), static_cast<size_t>(pdf.size()));
    QPDFWriter writer(document);
    writer.setOutputMemory();
    // The owner password is the same: whoever may read the payslip may do anything with it.
    writer.setR6EncryptionParameters(secret.c_str(), secret.c_str(), true, true, true, true, true,
                                     true, qpdf_r3p_full, true);
    writer.write();
    const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    encrypted = QByteArray(reinterpret_cast<const char *>(out->getBuffer()),
                           static_cast<qsizetype>(out->getSize()));
    return true;
  } catch (const std::exception &error) {
    errorText = QStringLiteral("PDF加密失败：") + QString::fromLocal8Bit(error.what());
    return false;
  }
}
