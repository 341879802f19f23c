#pragma once

class QByteArray;
class QString;

// The entry of the PDF encryption module (korvane-pdfcrypt.so, beside the executable), which
// EncryptPdf loads on first use: the PDF encrypted under a password that is not empty.
using EncryptPdfFunction = bool (*)(const QByteArray &pdf, const QString &password,
                                    QByteArray &encrypted, QString &errorText);
inline constexpr const char *kEncryptPdfSymbol = "KorvaneEncryptPdf";
