// The PDF encryption module: the only part of the program that links qpdf. The conversion loads
// it on its first encrypted PDF (payslip/PdfEncryption.cpp), so qpdf and its libraries are not
// loaded and relocated at every start of the program.
#include <qpdf/qpdf-c.h>

#include <QByteArray>
#include <QString>
#include <memory>

#include "payslip/PdfEncryptionModule.h"

namespace {
// qpdf's C interface: its C++ headers do not build as C++20 with every compiler we use.
struct QpdfCleanup {
  void operator()(qpdf_data data) const { qpdf_cleanup(&data); }
};
using Qpdf = std::unique_ptr<std::remove_pointer_t<qpdf_data>, QpdfCleanup>;

bool failed(qpdf_data qpdf, QPDF_ERROR_CODE code, QString &errorText) {
  if (!(code & QPDF_ERRORS)) return false;
  const qpdf_error error = qpdf_get_error(qpdf);
  errorText = QStringLiteral("PDF加密失败：") +
              QString::fromUtf8(error ? qpdf_get_error_full_text(qpdf, error) : "");
  return true;
}
}  // namespace

extern "C" Q_DECL_EXPORT bool KorvaneEncryptPdf(const QByteArray &pdf, const QString &password,
                                                QByteArray &encrypted, QString &errorText) {
  const QByteArray secret = password.toUtf8();  // UTF-8, as revision 6 wants it
  const Qpdf qpdf(qpdf_init());
  qpdf_set_suppress_warnings(qpdf.get(), QPDF_TRUE);
  if (failed(qpdf.get(),
             qpdf_read_memory(qpdf.get(), "payslip.pdf", pdf.constData(),
                              static_cast<unsigned long long>(pdf.size()), nullptr),
             errorText) ||
      failed(qpdf.get(), qpdf_init_write_memory(qpdf.get()), errorText))
    return false;
  // The owner password is the same: whoever may read the payslip may do anything with it.
  qpdf_set_r6_encryption_parameters2(qpdf.get(), secret.constData(), secret.constData(), QPDF_TRUE,
                                     QPDF_TRUE, QPDF_TRUE, QPDF_TRUE, QPDF_TRUE, QPDF_TRUE,
                                     qpdf_r3p_full, QPDF_TRUE);
  if (failed(qpdf.get(), qpdf_write(qpdf.get()), errorText)) return false;
  encrypted = QByteArray(reinterpret_cast<const char *>(qpdf_get_buffer(qpdf.get())),
                         static_cast<qsizetype>(qpdf_get_buffer_length(qpdf.get())));
  return true;
}
