/*
 * Writes access-log lines, one JSON object per call, to standard output or an appended file from a
 * background thread, so a caller only copies its line into a shared buffer under a mutex. Write
 * adds to the buffer and wakes the writer; the writer swaps the whole buffer out, writes it
 * without holding the lock, then advances the count of lines done, which Flush waits on. The
 * buffer is capped at MaxPending bytes: a line that would pass the cap is dropped and counted, and
 * the writer later adds a line telling how many were lost. Line builds the JSON text of one call
 * record.
 */
#include "AccessLog.h"

#include "Errors.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A JSON string: quotes, backslashes and control characters escaped; at most `limit` characters
// of the text (a name sent by a caller may be long).
void AppendString(QByteArray& out, const QString& text, qsizetype limit = 200)
{
    // The limit counts UTF-16 units before encoding, so a 300-character name becomes its first 200
    // characters plus "…".
    const QByteArray utf8 = (text.size() > limit ? text.left(limit) + QStringLiteral("…") : text).toUtf8();
    out += '"';
    // Bytes of 0x80 and above pass through unchanged, so multi-byte UTF-8 characters stay whole;
    // only ASCII quotes, backslashes and controls are touched.
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 0xf];
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendField(QByteArray& out, const char* name, const QString& text)
{
    out += ",\"";
    out += name;
    out += "\":";
    AppendString(out, text);
}

void AppendNumber(QByteArray& out, const char* name, qint64 value)
{
    out += ",\"";
    out += name;
    out += "\":";
    out += QByteArray::number(value);
}

QByteArray Moment(const QDateTime& utc) { return utc.toString(Qt::ISODateWithMs).toLatin1(); }

} // namespace

TAccessLog::TAccessLog(const QString& where)
{
    // "-" means standard output, which is never closed because m_ownFd stays false.
    if (where == QLatin1String("-")) {
        m_fd = STDOUT_FILENO;
    } else {
        // O_APPEND keeps each write at the file's end even if another process appends too; the
        // file is created with mode 0640 when it does not exist.
        m_fd = ::open(QFile::encodeName(where).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
        if (m_fd < 0)
            throw EHostError(QStringLiteral("O registro de acesso %1 não pôde ser aberto: %2").arg(where, QString::fromLocal8Bit(std::strerror(errno))));
        m_ownFd = true;
    }
    // The writer thread starts last, once m_fd is known to be good, since a throw above leaves no
    // thread to join.
    m_thread = std::thread([this] { writeOut(); });
}

TAccessLog::~TAccessLog()
{
    {
        std::lock_guard lock(m_mutex);
        // The writer drains whatever is still pending before it sees m_stopping and returns, so
        // lines written before destruction still reach the file.
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    if (m_ownFd)
        ::close(m_fd);
}

void TAccessLog::Write(const QByteArray& line)
{
    {
        std::lock_guard lock(m_mutex);
        // m_queued counts every line offered, dropped ones included; Flush targets it, so a
        // dropped line also marks itself done to keep the two counts comparable.
        ++m_queued;
        // The +1 is the newline appended below; the cap is on the bytes waiting, not on the number
        // of lines.
        if (m_pending.size() + line.size() + 1 > MaxPending) {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
            ++m_done;
            return;
        }
        m_pending += line;
        m_pending += '\n';
    }
    m_wake.notify_one();
}

void TAccessLog::Flush(int waitMs)
{
    std::unique_lock lock(m_mutex);
    // Flush waits only for the lines queued before it was called; lines written meanwhile by other
    // threads do not prolong the wait.
    const quint64 target = m_queued;
    // wait_for with a predicate returns once the lines are done or the time is up, whichever comes
    // first; the caller is not told which.
    m_written.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return m_done >= target; });
}

void TAccessLog::writeOut()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The mutex is released while waiting, so Write can keep adding lines while the writer
        // sleeps.
        m_wake.wait(lock, [&] { return m_stopping || !m_pending.isEmpty(); });
        // Exit only when both conditions hold, so pending lines are always written out before the
        // thread ends.
        if (m_pending.isEmpty() && m_stopping)
            return;
        QByteArray batch;
        batch.swap(m_pending);
        // Every line queued so far is either in this batch or already dropped, so once the batch
        // is written all of them count as done.
        const quint64 through = m_queued;
        const quint64 dropped = m_dropped.load(std::memory_order_relaxed);
        // The lock is released for the slow system write, so callers of Write never wait on the
        // disk.
        lock.unlock();
        // m_droppedTold is touched only by this thread, so it needs no lock; the note gives the
        // lines lost since the last note, say 12 when the count rose from 30 to 42.
        if (dropped > m_droppedTold) {
            // Told once the writer is back, in a line of its own.
            batch += "{\"time\":\"" + Moment(QDateTime::currentDateTimeUtc()) + "\",\"dropped\":" + QByteArray::number(dropped - m_droppedTold)
                     + ",\"note\":\"linhas perdidas: o registro não acompanhou as chamadas\"}\n";
            m_droppedTold = dropped;
        }
        const char* at = batch.constData();
        qsizetype left = batch.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, at, size_t(left));
            // A write interrupted by a signal is simply retried with the same pointer and length.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A log that cannot be written never stops the server: told once per batch.
                std::fprintf(stderr, "ore-server: o registro de acesso não pôde ser escrito: %s\n", std::strerror(errno));
                break;
            }
            // A partial write moves the pointer forward and loops for the rest of the batch.
            at += n;
            left -= n;
        }
        lock.lock();
        // std::max keeps m_done from moving backwards, since dropped lines may have raised it
        // while the lock was released.
        m_done = std::max(m_done, through);
        m_written.notify_all();
    }
}

QByteArray TAccessLog::Line(const TRpcCallRecord& call, bool slow, const QDateTime& endedUtc)
{
    QByteArray out;
    out.reserve(320);
    out += "{\"time\":\"" + Moment(endedUtc) + '"';
    AppendField(out, "id", call.requestId);
    AppendField(out, "peer", call.peer);
    AppendField(out, "operator", call.operatorCode);
    AppendField(out, "branch", call.branch);
    // A request refused before its object and method were read logs an empty "call" string rather
    // than a lone ".".
    AppendField(out, "call", call.object.isEmpty() && call.method.isEmpty() ? QString() : call.object + QLatin1Char('.') + call.method);
    AppendNumber(out, "status", call.httpStatus);
    out += ",\"outcome\":\"";
    // The outcome is inserted without escaping; it is one of the fixed words listed on
    // TRpcCallRecord.
    out += call.outcome;
    out += "\",\"ms\":";
    // Microseconds become milliseconds with three decimals, so micros 12345 is written as 12.345.
    out += QByteArray::number(double(call.micros) / 1000.0, 'f', 3);
    AppendNumber(out, "rows", call.rows);
    AppendNumber(out, "bytes", call.answerBytes);
    AppendNumber(out, "request_bytes", call.requestBytes);
    out += slow ? ",\"slow\":true}" : ",\"slow\":false}";
    return out;
}
