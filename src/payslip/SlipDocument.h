#pragma once

#include <QString>
#include <QStringList>

#include "SlipFormat.h"

class SpreadsheetInstance;

// The payslip document of a row in the chosen style and orientation, with the content options
// applied. With the default format it is exactly BuildHorizontalSlip / BuildVerticalSlip.
QString BuildSlipDocument(const SpreadsheetInstance &excel, int firstDataRowNumber, int row,
                          const QStringList &footerLines, int emailColumnNumber, bool showEmail,
                          const QString &adText, bool vertical, const SlipFormat &format);
