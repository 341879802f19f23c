/*
 * Hands PDF encryption to a separately loaded module, after refusing an empty password before the
 * module is touched.
 */
#include <QCoreApplication>
#include <QLibrary>

#include "PayslipPdf.h"
#include "PdfEncryptionModule.h"

namespace {
struct LoadedModule {
  EncryptPdfFunction encrypt = nullptr;
  QString errorText;
};

// Loaded once, on the first encrypted PDF, and kept loaded.
const LoadedModule &module() {
  // A function-local static, built on the first call only, so a failed load is remembered and
  // reported again rather than retried.
  static const LoadedModule loaded = [] {
    LoadedModule m;
    QLibrary library(QCoreApplication::applicationDirPath() +
                     QStringLiteral("/korvane-pdfcrypt.so"));
    m.encrypt = reinterpret_cast<EncryptPdfFunction>(library.resolve(kEncryptPdfSymbol));
    // Only the load error is kept; it follows the 加密失败 prefix in every later failure.
    if (!m.encrypt) m.errorText = library.errorString();
    return m;
  }();
  return loaded;
}
}  // namespace

bool EncryptPdf(const QByteArray &pdf, const QString &password, QByteArray &encrypted,
                QString &errorText) {
  if (password.isEmpty()) {
    errorText = QStringLiteral("PDF密码为空，无法加密");
    return false;
  }
  const LoadedModule &loaded = module();
  if (!loaded.encrypt) {
    errorText = QStringLiteral("PDF加密失败：") + loaded.errorText;
    return false;
  }
  return loaded.encrypt(pdf, password, encrypted, errorText);
}
