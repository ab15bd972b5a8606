#pragma once
// A record of every transaction the store runs, with its statements and their values, in the
// order they end, each tagged with the session that caused it; for replaying a server's work
// straight against a database (the office bench's floor: `ore-server --record-statements`).
// Off unless started: the store's only cost then is one relaxed atomic load per statement.

#include <QString>
#include <QVariantList>

#include <vector>

struct TRecordedStatement {
    QString sql;
    QVariantList params;
};

struct TRecordedTransaction {
    QString caller;   // a hash of the session's token ("" for work of no session)
    bool write = false;
    bool committed = false;
    std::vector<TRecordedStatement> statements;
};

namespace StatementRecorder {

void Start();
bool Active();
// Whose work the calling thread does from now on: a hash of `token`, kept for the thread.
void RecordAs(const QString& token);

// The store's hooks: a transaction begins on this thread, runs a statement, ends.
void Begin(bool write);
void Statement(const QString& sql, const QVariantList& params);
void End(bool committed);

// What was recorded so far, taken out; and written as JSON lines, one transaction a line:
// {"caller":…,"write":true,"committed":true,"statements":[["SQL",[values…]],…]} (values in
// the wire's encoding). Returns the transactions written.
std::vector<TRecordedTransaction> Take();
qsizetype WriteTo(const QString& file);

} // namespace StatementRecorder
