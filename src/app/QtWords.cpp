/*
 * Loads Qt's base translations for Brazilian Portuguese from Qt's translations directory, or
 * returns null when none load.
 */
#include "QtWords.h"

#include <QLibraryInfo>
#include <QLocale>

std::unique_ptr<QTranslator> QtWordsInPortuguese()
{
    auto words = std::make_unique<QTranslator>();
    if (!words->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return words;
}
