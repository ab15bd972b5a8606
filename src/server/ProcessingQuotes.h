#pragma once
// The quote each session is working on: the one its latest call of a quote's object named
// (the processing dialog's, the approval's, the closing's, the screens'), until the processing
// ends (FimProcessamento) or the session does. Calls that name no quote of their own, the
// supervisor's password check above all, are journalled against it, so that the quote's history
// tells of them.
//
// Kept by this server, in memory: a session whose calls are spread over several servers of
// one store is tied on each server by the calls it received (ConfSenha falls back on the quote
// whose approval the session measured, which the store keeps).

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

struct TProcessingQuote {
    QString branch, number, sequence;
};

class TProcessingQuotes {
public:
    // The session (by its token's hash) named `quote`; a key without its sequence keeps the one
    // already known for the same quote number.
    void Named(const QString& session, const TProcessingQuote& quote)
    {
        if (quote.number.isEmpty() || quote.branch.isEmpty())
            return;
        const std::lock_guard lock(m_mutex);
        TProcessingQuote& kept = m_quotes[session];
        const bool sameQuote = kept.branch == quote.branch && kept.number == quote.number;
        const QString sequence = quote.sequence.isEmpty() && sameQuote ? kept.sequence : quote.sequence;
        kept = {quote.branch, quote.number, sequence};
        // Sessions that never say they ended (a client that died) are few between restarts;
        // a bound keeps a flood of them from growing the map for ever.
        if (m_quotes.size() > kMaxSessions)
            m_quotes.erase(m_quotes.begin());
    }
    void Ended(const QString& session)
    {
        const std::lock_guard lock(m_mutex);
        m_quotes.remove(session);
    }
    std::optional<TProcessingQuote> Of(const QString& session) const
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_quotes.constFind(session);
        return it == m_quotes.cend() ? std::nullopt : std::optional<TProcessingQuote>(*it);
    }

private:
    static constexpr qsizetype kMaxSessions = 20000;
    mutable std::mutex m_mutex;
    QHash<QString, TProcessingQuote> m_quotes;
};
