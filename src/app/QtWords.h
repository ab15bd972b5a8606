#pragma once
// Qt's own words (the calendar, the file dialog, the standard buttons) in Brazilian Portuguese,
// from the system's translations: qtbase_pt_BR.qm in Qt's translations directory
// (QLibraryInfo::TranslationsPath; Debian's qt6-translations-l10n).

#include <QTranslator>

#include <memory>

// The translator to install on the application, or nothing when the system has no such file
// (Qt's words then stay in English).
std::unique_ptr<QTranslator> QtWordsInPortuguese();
