/*
 * Turns texts into CSV cells and reads CSV bytes into records of raw byte fields. ReadCsv first
 * settles the file's separator with SeparatorOf, then walks the bytes once. It takes each field
 * either quoted, with doubled quotes collapsing to one, or plain up to the separator or line end.
 * It counts lines so each record keeps the line it began on.
 */
#include "Csv.h"

QString CsvCell(const QString& text, QChar separator)
{
    // Only a text holding the separator, a quote or a line break is quoted; with ';', the text a"b
    // becomes "a""b".
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

namespace {

// The separator of the file: the one its first record uses outside quotes.
char SeparatorOf(const QByteArray& bytes, qsizetype from)
{
    int semicolons = 0, commas = 0;
    bool quoted = false;
    for (qsizetype i = from; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r'))
            break;
        else if (!quoted && c == ';')
            ++semicolons;
        else if (!quoted && c == ',')
            ++commas;
    }
    // A first record a;b,c counts one of each and gives ';'. Only a record with commas and no
    // semicolons gives ','.
    return commas > 0 && semicolons == 0 ? ',' : ';';
}

} // namespace

TCsvFile ReadCsv(const QByteArray& bytes)
{
    TCsvFile file;
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    file.separator = SeparatorOf(bytes, i);
    int line = 1;
    while (i < bytes.size()) {
        TCsvRecord record{line, {}};
        QByteArray field;
        bool endOfRecord = false;
        while (!endOfRecord) {
            field.clear();
            if (i < bytes.size() && bytes[i] == '"') {
                const int opened = line;
                ++i;
                for (;;) {
                    // Reaching the end inside quotes ends the whole read. The records gathered so
                    // far come back with the fault naming the line where the quote opened.
                    if (i >= bytes.size()) {
                        file.fault = QStringLiteral("linha %1: aspas abertas e nunca fechadas").arg(opened);
                        return file;
                    }
                    const char c = bytes[i++];
                    if (c == '"') {
                        if (i < bytes.size() && bytes[i] == '"') {
                            field += '"';
                            ++i;
                            continue;
                        }
                        break;
                    }
                    // A line break inside quotes stays in the field but still advances the count,
                    // so the next record reports the line it truly starts on.
                    if (c == '\n')
                        ++line;
                    field += c;
                }
                // What follows a closing quote up to the separator belongs to the field too.
            }
            while (i < bytes.size() && bytes[i] != file.separator && bytes[i] != '\n' && bytes[i] != '\r')
                field += bytes[i++];
            record.fields << field;
            if (i < bytes.size() && bytes[i] == file.separator) {
                ++i;
                continue;
            }
            endOfRecord = true;
            if (i < bytes.size() && bytes[i] == '\r')
                ++i;
            if (i < bytes.size() && bytes[i] == '\n')
                ++i;
            ++line;
        }
        // A line of blanks only yields one blank field and is dropped. A line holding only a
        // separator yields two fields and is kept.
        const bool blank = record.fields.size() == 1 && record.fields[0].trimmed().isEmpty();
        if (!blank)
            file.records << record;
    }
    return file;
}
