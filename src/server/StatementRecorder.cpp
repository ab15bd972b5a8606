/*
 * Records, per thread, the statements run between Begin and End, and moves each finished
 * transaction that has at least one statement into a shared list under a mutex. Take empties that
 * list, and WriteTo writes it as JSON lines. Begin, Statement and End are called in that order on
 * one thread. RecordAs tags that thread's later Begin calls. Nothing is recorded until Start.
 */
#include "StatementRecorder.h"

#include "Errors.h"
#include "Wire.h"

#include <QCryptographicHash>
#include <QFile>

#include <atomic>
#include <mutex>

namespace StatementRecorder {
namespace {

std::atomic<bool> active{false};
std::mutex mutex;
std::vector<TRecordedTransaction> recorded;

thread_local QString caller;
// Owned by its thread; null outside a recorded transaction, so Statement and End do nothing then.
thread_local TRecordedTransaction* open = nullptr;   // the thread's transaction under way

QByteArray JsonText(const QString& text) { return Wire::Encode(text); }

} // namespace

void Start() { active.store(true, std::memory_order_relaxed); }
bool Active() { return active.load(std::memory_order_relaxed); }

void RecordAs(const QString& token)
{
    if (!Active())
        return;
    // The caller is the first 16 hex digits of the token's SHA-256; an empty token leaves an empty
    // caller.
    caller = token.isEmpty() ? QString() : QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

void Begin(bool write)
{
    if (!Active())
        return;
    // A Begin with no End before it drops the earlier unfinished record.
    delete open;
    open = new TRecordedTransaction{caller, write, false, {}};
}

void Statement(const QString& sql, const QVariantList& params)
{
    if (open)
        open->statements.push_back({sql, params});
}

void End(bool committed)
{
    if (!open)
        return;
    open->committed = committed;
    // A transaction that ran no statement is not kept.
    if (!open->statements.empty()) {
        const std::lock_guard lock(mutex);
        recorded.push_back(std::move(*open));
    }
    delete open;
    open = nullptr;
}

std::vector<TRecordedTransaction> Take()
{
    const std::lock_guard lock(mutex);
    // The shared list is left empty, so each transaction is taken once.
    return std::exchange(recorded, {});
}

qsizetype WriteTo(const QString& file)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EHostError(QStringLiteral("o registro de comandos %1 não pôde ser escrito: %2").arg(file, out.errorString()));
    // Taken only after the file opened, so a failed open leaves the records in place.
    const std::vector<TRecordedTransaction> all = Take();
    for (const TRecordedTransaction& t : all) {
        QByteArray line = "{\"caller\":" + JsonText(t.caller) + ",\"write\":" + (t.write ? "true" : "false")
                          + ",\"committed\":" + (t.committed ? "true" : "false") + ",\"statements\":[";
        for (size_t i = 0; i < t.statements.size(); ++i) {
            if (i > 0)
                line += ',';
            line += '[' + JsonText(t.statements[i].sql) + ',' + Wire::Encode(t.statements[i].params) + ']';
        }
        line += "]}\n";
        if (out.write(line) != line.size())
            throw EHostError(QStringLiteral("o registro de comandos %1 não pôde ser escrito: %2").arg(file, out.errorString()));
    }
    // Counts transactions, not statements.
    return qsizetype(all.size());
}

} // namespace StatementRecorder
