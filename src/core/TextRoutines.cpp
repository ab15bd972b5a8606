/*
 * Small text and number helpers with no shared state: blank tests, zero padding and rounding on
 * decimal digit strings rather than with floating-point arithmetic. They also fill %s placeholders
 * in order and read numbers typed with either decimal mark.
 */
#include "TextRoutines.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

bool EmptyString(const QString& s) { return s.trimmed().isEmpty(); }

QString Ajusta(const QString& code, int width)
{
    if (code.isEmpty())
        return code;
    // With truncation off, "42" at width 5 becomes "00042", a longer code comes back whole, and an
    // empty code gets no zeros.
    return code.rightJustified(width, QLatin1Char('0'), false);
}

double RoundDec(double value, int decimals)
{
    // Rounds the value as written: the shortest decimal text that reads back as `value`.
    // So 1.005 rounds to 1.01, although the double nearest to 1.005 lies just below it.
    if (!std::isfinite(value) || decimals < 0)
        return value;
    QString digits = QString::number(std::fabs(value), 'f', QLocale::FloatingPointShortest);
    qsizetype point = digits.indexOf(QLatin1Char('.'));
    if (point < 0)
        return value;
    digits.remove(point, 1);
    // keep counts the digits up to the last one retained. For 9.995 with 2 decimals the digits are
    // 9995, point is 1 and keep is 3. The '5' rounds up, the 9s carry to 000, and a 1 is
    // prepended, moving point to 2 and giving 10.000, read as 10.
    const qsizetype keep = point + decimals;
    if (digits.size() <= keep)
        return value;
    const bool up = digits[keep] >= QLatin1Char('5');
    digits.truncate(keep);
    if (up) {
        qsizetype i = digits.size() - 1;
        for (; i >= 0 && digits[i] == QLatin1Char('9'); --i)
            digits[i] = QLatin1Char('0');
        if (i < 0) {
            digits.prepend(QLatin1Char('1'));
            ++point;
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
        }
    }
    // The trailing '0' keeps the text a valid number when decimals is 0 and nothing follows the
    // point.
    const double rounded = (digits.left(point) + QLatin1Char('.') + digits.mid(point) + QLatin1Char('0')).toDouble();
    return value < 0 ? -rounded : rounded;
}

QString Format(const QString& text, const QStringList& args)
{
    QString out;
    out.reserve(text.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Surplus arguments are ignored, and "%s e %s" with one argument fills the first and
        // leaves the second %s.
        if (text[i] == QLatin1Char('%') && i + 1 < text.size() && text[i + 1] == QLatin1Char('s') && next < args.size()) {
            out += args[next++];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<double> ParseNumber(QString text)
{
    // Only the space character is removed; other blanks make the text fail the pattern below.
    text.remove(QLatin1Char(' '));
    const qsizetype comma = text.lastIndexOf(QLatin1Char(',')), point = text.lastIndexOf(QLatin1Char('.'));
    if (comma >= 0 && point >= 0) {
        // In "4.360,00" the comma comes last, so the points are dropped and the comma becomes the
        // decimal point, giving 4360.00.
        text.remove(comma > point ? QLatin1Char('.') : QLatin1Char(','));
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    } else if (comma >= 0) {
        // Several commas alone, as in 1,234,567, become several points and fail the pattern below.
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    } else if (text.count(QLatin1Char('.')) > 1) {
        // "1.234.567" matches and becomes 1234567; "1.23.4" is refused rather than guessed.
        static const QRegularExpression thousands(QStringLiteral(R"(^[-+]?\d{1,3}(\.\d{3})+$)"));
        if (!thousands.match(text).hasMatch())
            return std::nullopt;
        text.remove(QLatin1Char('.'));
    }
    static const QRegularExpression plain(QStringLiteral(R"(^[-+]?(\d+(\.\d*)?|\.\d+)$)"));
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}
