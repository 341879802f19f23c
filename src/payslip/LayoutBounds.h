#pragma once

#include <QString>

// Why a first data row or a name column given by the user names no part of the worksheet's used
// range; empty when it lies inside (1..lastRow, 1..lastColumn). The conversion window and
// korvane-cli refuse such a value with this reason.
QString FirstDataRowOutOfRange(int row, int lastRow);
QString NameColumnOutOfRange(int column, int lastColumn);
