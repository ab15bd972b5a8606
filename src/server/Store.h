#pragma once
// The server's store: SQLite (a file) or PostgreSQL, through Qt SQL, with the same SQL.
// Every remote call runs in one transaction on the connection of the thread serving it.

#include "DataPacket.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>

class TStore {
public:
    enum Dialect { SQLite, PostgreSQL };

    // "sqlite:FILE" or "postgresql://user[:password]@host[:port]/database".
    explicit TStore(const QString& url);
    ~TStore();

    Dialect dialect() const { return m_dialect; }
    const QString& url() const { return m_url; }

    // The connection of the calling thread (opened on first use; EHostError when it cannot).
    QSqlDatabase connection();

    // Runs `work` in one transaction: committed when it returns, rolled back when it throws.
    // On SQLite the transaction takes the write lock at once (BEGIN IMMEDIATE), so a check
    // and the write it guards cannot interleave with another server's.
    void transaction(const std::function<void(QSqlDatabase&)>& work);

    // " FOR UPDATE" where the database locks rows read for a later write; "" on SQLite, whose
    // transactions already hold the write lock.
    QString forUpdate() const { return m_dialect == PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString(); }

    // Creates or migrates the schema.
    void migrate();
    bool isEmpty();   // no quote in the store

private:
    QString m_url;
    quint64 m_id;   // names this store's connections
    Dialect m_dialect;
    QString m_file, m_host, m_user, m_password, m_database;
    int m_port = 5432;
};

// ---- queries: every value goes in as a parameter

// Runs `sql` with positional parameters ("?"); throws EHostError with the database's text.

QSqlQuery Run(QSqlDatabase& db, const QString& sql, const QVariantList& params = {});
QVariant Scalar(QSqlDatabase& db, const QString& sql, const QVariantList& params = {});

// A packet laid out as `layout` ("NAME s4, VRTOTAL f, DTEVENTO t, QT i, ID b, DT d, TX x";
// s string, fs fixed string, i integer, f float, b boolean, d date, t date-time, x blob) from
// the rows of `sql`, column by name; a column the query lacks is null.
QList<TPacketField> Layout(const char* layout);
TDataPacket Select(QSqlDatabase& db, const char* layout, const QString& sql, const QVariantList& params = {});
