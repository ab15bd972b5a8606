#pragma once
// ore-server's access log: one JSON line per call (docs/server.md, "Running it as a service"),
// with its time, request id, peer, operator, branch, object.method, HTTP status, outcome,
// milliseconds, rows and bytes; never an argument nor a secret.
//
// The workers never write to the file themselves: a line is appended to a buffer under a mutex
// (a copy of a few hundred bytes) and a thread of the log's own writes the buffer out. A slow
// or stalled disk then delays only that thread; a worker waits at most for another's copy.
// When the buffer holds more than a bound (8 MiB) the lines beyond are dropped and counted,
// and a line telling how many follows once the writer catches up: memory stays bounded.

#include "RpcServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class TAccessLog {
public:
    // "-": standard output; else a file, opened for appending (made when absent). EHostError
    // when it cannot be opened.
    explicit TAccessLog(const QString& where);
    // Writes what is pending, then closes.
    ~TAccessLog();
    TAccessLog(const TAccessLog&) = delete;
    TAccessLog& operator=(const TAccessLog&) = delete;

    // A line, without its line feed.
    void Write(const QByteArray& line);
    // Waits until every line written so far is out (at most `waitMs`): for a stop.
    void Flush(int waitMs = 2000);
    // Lines dropped because the writer could not keep up.
    quint64 Dropped() const { return m_dropped.load(std::memory_order_relaxed); }

    // A call's line; `slow` when it took at least the --log-slow limit.
    static QByteArray Line(const TRpcCallRecord& call, bool slow, const QDateTime& endedUtc);

    static constexpr qsizetype MaxPending = qsizetype(8) << 20;

private:
    void writeOut();

    int m_fd = -1;
    bool m_ownFd = false;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_written;
    QByteArray m_pending;
    quint64 m_queued = 0, m_done = 0;   // lines handed in, lines written out (or dropped)
    bool m_stopping = false;
    std::atomic<quint64> m_dropped{0};
    quint64 m_droppedTold = 0;
    std::thread m_thread;
};
