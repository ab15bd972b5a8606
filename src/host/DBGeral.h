#pragma once
// The host's database module: read-only queries over the location tables (PAIS, ESTADO,
// MUNICIPIO, BAIRRO). By default they are served from a copy of the server's rows held in
// memory (CRV.rdmHost.Localidades, fetched at the first query after the login and confirmed
// every few minutes), so that an operator's PC needs no database of its own; Open connects to
// a database instead (ore-host --db).

#include "ClientDataSet.h"

#include <QSqlDatabase>
#include <QString>

#include <map>

class TdtmDBGeral {
public:
    // "sqlite:FILE" (opened read-only) or "postgresql://user[:password]@host:port/db".
    // Throws EHostError when the database cannot be opened.
    static void Open(const QString& url);
    static void Close();                // the database, or the copy of the server's rows
    static bool IsOpen();               // a database is open, or the server's rows can be had
    // The database, or the copy of the server's rows (fetched or confirmed first when due).
    // Throws EHostError when neither can be had, once; the queries after that abort silently
    // until the server is tried again.
    static QSqlDatabase Connection();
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
