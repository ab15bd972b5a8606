#pragma once
// Small routines on texts and numbers.

#include <QString>

#include <optional>

bool EmptyString(const QString& s);                 // true for "" (and for blanks only)
QString Ajusta(const QString& code, int width);      // left-pads a code with zeros; never cuts
double RoundDec(double value, int decimals);         // half away from zero, on the value as written

// A message text with its "%s" placeholders filled in order; a placeholder without an argument
// is left as it is, and so is a text without placeholders.
QString Format(const QString& text, const QStringList& args);

// A number as an office types it: "4.360,00", "4360,00", "4,360.00", "4360.00", "1.234.567".
// With both marks the last one is the decimal's; a comma alone is a decimal comma; points alone
// are a decimal point, or the thousands of a number written "1.234.567". Blanks are ignored.
// Nothing when the text is no number (or is empty).
std::optional<double> ParseNumber(QString text);
