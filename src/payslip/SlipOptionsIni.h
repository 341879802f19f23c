#pragma once

#include <QString>

#include "SlipOptions.h"

// The payslip options in Mass.ini, section PAYSLIP: SlipStyle (standard / clear),
// HideEmptyItems and PdfAttachment (1 / 0), MaskColumns ("5,6"), MailText (one line: a line
// break stored as \n, a backslash as \\), PdfPasswordColumn and PdfPasswordLast (numbers, 0
// for none). A missing key keeps its default, so an older Mass.ini reads as all off.
//
// A fixed PDF password is never stored: Mass.ini is a plain file, and a scrambled password is
// only hidden from a glance, while that one password opens every employee's payslip. It is
// typed for each conversion, which is the only moment it is needed (the PDFs are built then).
class SlipOptionsIni {
 public:
  static SlipOptions read(const QString &folder);
  // Writes the keys into folder's Mass.ini, keeping every other line. With all options at their
  // defaults, a Mass.ini that has none of the keys is left untouched.
  static bool write(const QString &folder, const SlipOptions &options, QString &errorText);

  static QString escapeLine(const QString &text);
  static QString unescapeLine(const QString &line);
};
