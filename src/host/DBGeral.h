#pragma once
// The host's database module: one read-only connection to the database that holds the
// location tables (PAIS, ESTADO, MUNICIPIO, BAIRRO), and read-only queries over it.

#include "ClientDataSet.h"

#include <QSqlDatabase>
#include <QString>

#include <map>

class TdtmDBGeral {
public:
    // "sqlite:FILE" (opened read-only) or "postgresql://user[:password]@host:port/db".
    // Throws EHostError when the database cannot be opened.
    static void Open(const QString& url);
    static void Close();
    static bool IsOpen();
    static QSqlDatabase Connection();   // throws EHostError when not open
};

// A query parameter: its value always goes in bound, never into the SQL text.
struct TParam {
    QString Name;
    QVariant Value;
    void SetAsString(const QString& value) { Value = value; }
    QString AsString() const { return Value.toString(); }
};

// A read-only SQL query through dtmDBGeral; a dataset, so lists and data sources show it.
// Parameters are written ":NAME" in the SQL. Fields defined beforehand (a form's layout)
// give the columns their sizes and labels; otherwise every column is a string.
class TADOIBQuery : public TClientDataSet {
    Q_OBJECT
public:
    explicit TADOIBQuery(QObject* parent = nullptr, const QString& name = {}, const QString& sql = {});

    void SetSQL(const QString& sql);
    const QString& SQL() const { return m_sql; }
    TParam* ParamByName(const QString& name);   // throws EDataSetError for an unknown one

    void Open();    // runs the query and holds its rows
    void Close() { TClientDataSet::Close(); }

private:
    QString m_sql;
    std::map<QString, TParam> m_params;
};
