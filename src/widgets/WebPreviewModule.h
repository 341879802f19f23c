#pragma once

#include <QString>

class PreviewEngine;

// The web preview module (korvane-webpreview.so among the shipped files, beside the executable),
// loaded on first use and kept for the rest of the run; a program context that names other
// shipped files loads theirs. nullptr with the reason when it cannot be loaded; the previews
// then show plain text.
PreviewEngine *WebPreviewEngine(QString &errorText);

// The module's file name among the shipped files.
QString WebPreviewModulePath();
