#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include "ParsedMail.h"

// The results module (korvane-results.so, beside the executable): the only part of the program
// that links GMime (reading the mail that comes back: bounces, replies, receipts) and
// libxlsxwriter (the results workbook). The inbox check and the results export load it on first
// use (Results()), so neither library, nor GLib's object system, is loaded at every start.
// Plain data crosses: the module knows nothing else of the program.

// The program's own readings of text, which the mail parser applies to what it decoded.
struct MailTextDecoders {
  QString (*utf8OrCodePage)(const QByteArray &bytes);  // UTF-8 when valid, else GB18030
  QString (*codePage)(const QByteArray &bytes);        // GB18030
  QString (*plainTextOfHtml)(const QString &html);
};

// A worksheet of text columns under a bold header row, frozen and filtered.
struct TableWorkbook {
  struct Column {
    QString title;
    double width = 10;  // in characters; a CJK character takes two
  };
  QString sheetName;
  QList<Column> columns;
  // One value per column: a QString, or a QDateTime shown as "yyyy-mm-dd hh:mm" (an invalid
  // one leaves the cell empty).
  QList<QList<QVariant>> rows;
};

struct ResultsEntries {
  // As ParseMail describes it.
  ParsedMail (*parseMail)(QByteArrayView raw, const MailTextDecoders &decoders);
  QString (*decodeHeaderText)(const QByteArray &text);
  // Written beside path and moved over it once complete; false with a Chinese error text.
  bool (*writeTableWorkbook)(const QString &path, const TableWorkbook &book, QString &errorText);
};

using ResultsEntriesFunction = const ResultsEntries *(*)();
inline constexpr const char *kResultsModule = "korvane-results.so";
inline constexpr const char *kResultsEntriesSymbol = "KorvaneResultsEntries";

// The module's entries, loaded on first use from any thread; nullptr with the loader's reason.
const ResultsEntries *Results(QString &errorText);
