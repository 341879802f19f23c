/*
 * Builds one row's payslip HTML by choosing the builder for the style and orientation. When any
 * content option is set, the row is first reshaped by ProjectSlip and the builder reads the
 * projected sheet instead of the caller's.
 */
#include "SlipDocument.h"

#include "ClearSlip.h"
#include "PayslipBuilder.h"
#include "SlipProjection.h"
#include "workbook/SpreadsheetInstance.h"

namespace {
QString build(const SpreadsheetInstance &excel, int firstDataRowNumber, int row,
              const QStringList &footerLines, int emailColumnNumber, bool showEmail,
              const QString &adText, bool vertical, SlipStyle style) {
  using Builder = QString (*)(const SpreadsheetInstance &, int, int, const QStringList &, int, bool,
                              const QString &);
  // All four builders share one signature, so a function pointer picks by style first and then by
  // orientation.
  const Builder builder = style == SlipStyle::Clear
                              ? (vertical ? BuildClearVerticalSlip : BuildClearHorizontalSlip)
                              : (vertical ? BuildVerticalSlip : BuildHorizontalSlip);
  return builder(excel, firstDataRowNumber, row, footerLines, emailColumnNumber, showEmail, adText);
}
}  // namespace

QString BuildSlipDocument(const SpreadsheetInstance &excel, int firstDataRowNumber, int row,
                          const QStringList &footerLines, int emailColumnNumber, bool showEmail,
                          const QString &adText, bool vertical, const SlipFormat &format) {
  // Without content options the caller's sheet and row go straight to the builder, which keeps the
  // default output unchanged.
  if (!format.content.any())
    return build(excel, firstDataRowNumber, row, footerLines, emailColumnNumber, showEmail, adText,
                 vertical, format.style);
  const ProjectedSlip slip =
      ProjectSlip(excel, firstDataRowNumber, row, emailColumnNumber, format.content);
  // The projected slip supplies its own sheet, first data row, row and e-mail column, and these
  // replace the caller's values.
  return build(*slip.excel, slip.firstDataRowNumber, slip.row, footerLines, slip.emailColumnNumber,
               showEmail, adText, vertical, format.style);
}
