#pragma once
// The tables an office brings in and takes out as CSV (ore-server import / export): each
// table's columns with their type, width and limits, its key, and the rows its columns refer
// to. The tables are data (ImportTables.cpp); the import reads its rules from them.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct TImportColumn {
    QString name;
    char type = 's';                 // s text, i integer, n number (decimal comma or point)
    int width = 0;                   // the longest text, in characters
    bool required = false;           // never empty, and named by a file that brings new rows
    bool notEmpty = false;           // never empty when named (the store has a default for it)
    std::optional<double> least;     // the smallest value allowed
    bool leastExcluded = false;      // … and the value itself is not
    std::optional<double> most;      // the largest value allowed
    QStringList values;              // the only texts allowed, when any
};

// Columns of a row that name a row of another table (or of the same table); checked when every
// one of them holds a value.
struct TImportReference {
    QStringList columns;
    QString table;
    QStringList targetColumns;
};

struct TImportTable {
    QString name;
    QString noun;                    // a row of it, in a sentence: "o produto"
    QStringList key;
    QList<TImportColumn> columns;
    QList<TImportReference> references;

    const TImportColumn* column(const QString& wanted) const;
};

// Every table, in an order in which each may be imported after those it refers to.
const QList<TImportTable>& ImportTables();
const TImportTable* ImportTable(const QString& name);
