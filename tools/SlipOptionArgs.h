#pragma once

#include <QString>
#include <QStringList>

#include "payslip/SlipOptions.h"

class CommandLine;

// convert's payslip options: --style, --hide-empty, --mask-col N (repeatable), --mail-text FILE,
// --pdf with --pdf-password-col N [--pdf-password-last N] or --pdf-password-stdin.
void AddSlipOptionArgs(CommandLine &line);
// The options as given; a usage error (status 2) for a bad value or a PDF without a password
// source. The fixed password is the first line of stdin.
bool ReadSlipOptionArgs(CommandLine &line, SlipOptions &options, int &status);
// A column outside the worksheet's used columns, or empty.
QString SlipOptionColumnProblem(const SlipOptions &options, int lastColumn);

// True when the command line asks for PDFs: korvane-cli then runs a QGuiApplication, which the
// PDF writer's fonts need.
bool ArgsRenderPdf(const QStringList &args);
