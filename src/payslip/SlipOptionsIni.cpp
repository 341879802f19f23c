/*
 * Reads and writes the payslip options in the PAYSLIP section of a folder's Mass.ini. It turns
 * lists, numbers and multi-line mail text into single-line values and back. write keeps the file
 * unchanged when nothing was ever chosen, and otherwise writes every key so that turning an option
 * off overwrites its stored value.
 */
#include "SlipOptionsIni.h"

#include <algorithm>

#include "sending/IniDocument.h"
#include "sending/MassIni.h"

namespace {
const QString kSection = QStringLiteral("PAYSLIP");
const QString kStyle = QStringLiteral("SlipStyle");
const QString kHideEmpty = QStringLiteral("HideEmptyItems");
const QString kMask = QStringLiteral("MaskColumns");
const QString kMailText = QStringLiteral("MailText");
const QString kPdf = QStringLiteral("PdfAttachment");
const QString kPasswordColumn = QStringLiteral("PdfPasswordColumn");
const QString kPasswordLast = QStringLiteral("PdfPasswordLast");

// Drops parts that are not numbers, are not positive or repeat, then sorts them. Example: "6,
// 5,x,5,0" gives {5, 6}.
QList<int> columnsOf(const QString &text) {
  QList<int> columns;
  for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int column = part.trimmed().toInt(&ok);
    if (ok && column > 0 && !columns.contains(column)) columns << column;
  }
  std::sort(columns.begin(), columns.end());
  return columns;
}

QString textOf(const QList<int> &columns) {
  QStringList parts;
  for (int column : columns) parts << QString::number(column);
  return parts.join(QLatin1Char(','));
}

// A value that is not a number reads as 0, and a negative one is raised to 0.
int numberOf(const QString &text) { return std::max(0, text.trimmed().toInt()); }
}  // namespace

QString SlipOptionsIni::escapeLine(const QString &text) {
  QString line;
  for (QChar c : text) {
    if (c == QLatin1Char('\\'))
      line += QStringLiteral("\\\\");
    else if (c == QLatin1Char('\n'))
      line += QStringLiteral("\\n");
    else if (c != QLatin1Char('\r'))
      line += c;
  }
  return line;
}

QString SlipOptionsIni::unescapeLine(const QString &line) {
  QString text;
  for (qsizetype i = 0; i < line.size(); ++i) {
    // A backslash followed by n is a line break and a backslash followed by any other character is
    // that character; a trailing lone backslash is kept as it is.
    if (line[i] == QLatin1Char('\\') && i + 1 < line.size()) {
      const QChar next = line[++i];
      text += next == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : next;
    } else {
      text += line[i];
    }
  }
  return text;
}

SlipOptions SlipOptionsIni::read(const QString &folder) {
  SlipOptions options;
  IniDocument ini;
  // When the file does not load, every option keeps its default.
  if (!ini.load(MassIniPath(folder))) return options;
  options.format.style = SlipStyleFromKey(ini.value(kSection, kStyle));
  options.format.content.hideEmpty = FlagIsOn(ini.value(kSection, kHideEmpty));
  options.format.content.maskColumns = columnsOf(ini.value(kSection, kMask));
  options.mailText = unescapeLine(ini.value(kSection, kMailText));
  options.pdf = FlagIsOn(ini.value(kSection, kPdf));
  options.password.column = numberOf(ini.value(kSection, kPasswordColumn));
  options.password.lastCharacters = numberOf(ini.value(kSection, kPasswordLast));
  return options;
}

bool SlipOptionsIni::write(const QString &folder, const SlipOptions &options, QString &errorText) {
  const QString path = MassIniPath(folder);
  IniDocument ini;
  // The load result is not checked, and the keys are set on whatever was loaded.
  ini.load(path);
  // isDefault ignores the password column, so it is tested here too; the fixed password is never
  // written.
  if (options.isDefault() && options.password.column == 0) {
    bool any = false;
    for (const QString &key :
         {kStyle, kHideEmpty, kMask, kMailText, kPdf, kPasswordColumn, kPasswordLast})
      any = any || ini.contains(kSection, key);
    if (!any) return true;  // an installation that never chose anything keeps its file as is
  }
  // From here on all seven keys are written, including those at their defaults.
  ini.setValue(kSection, kStyle, SlipStyleKey(options.format.style));
  ini.setValue(kSection, kHideEmpty, FlagText(options.format.content.hideEmpty));
  ini.setValue(kSection, kMask, textOf(options.format.content.maskColumns));
  ini.setValue(kSection, kMailText, escapeLine(options.mailText));
  ini.setValue(kSection, kPdf, FlagText(options.pdf));
  ini.setValue(kSection, kPasswordColumn, QString::number(options.password.column));
  ini.setValue(kSection, kPasswordLast, QString::number(options.password.lastCharacters));
  return ini.save(path, errorText);
}
