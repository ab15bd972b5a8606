#pragma once
// Comma- or semicolon-separated texts, as spreadsheets write and read them (RFC 4180): a field
// holding the separator, a quote or a line break is quoted, its quotes doubled.

#include <QByteArray>
#include <QList>
#include <QString>

// One field as written: quoted when it must be.
QString CsvCell(const QString& text, QChar separator);

// One record of a file: the line it starts on (1 for the first; a quoted line break moves the
// next record's line on) and its fields, as the file's bytes (decoded by the reader's caller,
// so that a broken UTF-8 sequence is found in its own field).
struct TCsvRecord {
    int line = 0;
    QList<QByteArray> fields;
};

struct TCsvFile {
    char separator = ';';
    QList<TCsvRecord> records;   // the header first; blank lines are left out
    QString fault;               // what makes the file unreadable as CSV (a quote never closed), with its line
};

// Reads `bytes` (a UTF-8 byte-order mark at the start is skipped). The separator is the one of
// ';' and ',' that the first record holds outside quotes (';' when it holds both or neither).
TCsvFile ReadCsv(const QByteArray& bytes);
