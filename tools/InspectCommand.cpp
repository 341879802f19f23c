/*
 * Opens one workbook, analyses the layout of each worksheet in turn and prints what it found as
 * JSON. The JSON is built by hand with jsonObject and jsonText, so members keep a fixed reading
 * order while each value is still escaped by Qt.
 */
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>
#include <vector>

#include "CliCommands.h"
#include "CliOutput.h"
#include "CommandLine.h"
#include "workbook/SheetLayout.h"
#include "workbook/WorkbookAccess.h"

namespace {
// A number of 0 or less means not found and prints as null.
QJsonValue numberOrNull(int value) { return value > 0 ? QJsonValue(value) : QJsonValue(); }

// One JSON value in its compact form, escaped by Qt.
QString jsonText(const QJsonValue &value) {
  // A document holds only an array or an object, so the value is wrapped in one and the brackets
  // are cut off: "x" gives ["x"] and then "x".
  const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// An object with its members in the order given (QJsonObject would sort them).
using Members = std::vector<std::pair<const char *, QJsonValue>>;
QString jsonObject(const Members &members, const QString &indent) {
  QString out = QStringLiteral("{\n");
  for (size_t i = 0; i < members.size(); ++i) {
    out += indent + QStringLiteral("  \"") + QLatin1String(members[i].first) +
           QStringLiteral("\": ") + jsonText(members[i].second);
    // i + 1 < size leaves the last member without the comma that JSON forbids there.
    out += i + 1 < members.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
  }
  return out + indent + QLatin1Char('}');
}
}  // namespace

// korvane-cli inspect FILE: the layout the import would find on each worksheet, as JSON.
int RunInspectCommand(const QStringList &args) {
  CommandLine line(QStringLiteral("inspect"));
  int status = 0;
  if (!line.parse(args, 1, 1, status)) return status;
  const QString path = line.positional().first();
  std::unique_ptr<SpreadsheetInstance> excel;
  QString message;
  if (!OpenWorkbook(path, excel, message)) return Fail(message);

  // completeBaseName drops only the last extension: "a.b.xlsx" gives "a.b".
  const QString salaryFileName = QFileInfo(path).completeBaseName();
  QStringList sheets;
  // Worksheets are numbered from 1. Each is activated first because the analysis takes only the
  // workbook and reads its active sheet.
  for (int i = 1; i <= excel->worksheetCount(); ++i) {
    excel->activate(i);
    const SheetLayout layout = AnalyseSheetLayout(*excel, salaryFileName);
    // data_rows is 0 when no first data row was found, rather than a count from the layout.
    sheets << QStringLiteral("    ") +
                  jsonObject(
                      {{"index", i},
                       {"name", excel->activeSheetName()},
                       {"used_last_row", excel->usedLastRow()},
                       {"used_last_col", excel->usedLastColumn()},
                       {"first_data_row", layout.FirstDataRowNumber},
                       {"email_col", numberOrNull(layout.EmailColumnNumber)},
                       {"name_col", numberOrNull(layout.NameColumnNumber)},
                       {"subject", layout.MailTitle},
                       {"data_rows", layout.FirstDataRowNumber > 0 ? layout.dataRowCount() : 0}},
                      QStringLiteral("    "));
  }
  CloseWorkbook(excel.get());
  QuitWorkbookApp(excel);

  // Each sheet entry already carries its four-space indent to sit inside the "sheets" array opened
  // here.
  WriteOut(QStringLiteral("{\n  \"file\": ") + jsonText(path) +
           QStringLiteral(",\n  \"sheets\": [\n") + sheets.join(QStringLiteral(",\n")) +
           QStringLiteral("\n  ]\n}\n"));
  return 0;
}
