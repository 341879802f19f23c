#pragma once

#include <QString>

class PreviewEngine;

// The web preview module (korvane-webpreview.so beside the executable), loaded on first use and
// kept for the rest of the run. nullptr with the reason when it cannot be loaded; the previews
// then show plain text.
PreviewEngine *WebPreviewEngine(QString &errorText);

// The module's file name beside the executable.
QString WebPreviewModulePath();

// Tests load another file (a missing one, to see the plain-text preview); an empty text
// restores the default and loads anew on the next preview.
void SetWebPreviewModuleForTesting(const QString &path);
