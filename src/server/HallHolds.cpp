// Holds that lapse: a hall booked on a quote still pending is released after its validity date,
// so that the day goes back to the quotes that will close, and the approval books it again.
#include "HallBookings.h"

#include <QDebug>

namespace {

// An expired hold as it was read: the quote key, the hall code, and the validity stamp kept as
// text so that Release can require the exact same value when it updates the row.
struct THold {
    TQuoteKey key;
    QString hall, validity;
};

// Returns at most batch holds still in state 'A' whose quote is still in situation '1' and whose
// validity is earlier than the start of today, oldest validity first. Example: for today
// 2027-05-02 the bound is "2027-05-02T00:00:00", so a hold valid until 2027-05-01 is picked and
// one valid until 2027-05-02 is not.
std::vector<THold> ExpiredHolds(TStore& store, const QDate& today, int batch)
{
    std::vector<THold> holds;
    store.readTransaction([&](QSqlDatabase& db) {
        // Emptied at the start of each run of the body, so the result holds only the rows read by
        // the last run.
        holds.clear();
        TRows q = Run(db, QStringLiteral("SELECT S.CDFILIAL, S.NRORCAEVENTO, S.NRSEQORCAEVE, S.CDSALAOEVEN, S.DTVALRESESAL FROM SALAOORCA S "
                                         "JOIN ORCAEVENTO O ON O.CDFILIAL = S.CDFILIAL AND O.NRORCAEVENTO = S.NRORCAEVENTO AND O.NRSEQORCAEVE = S.NRSEQORCAEVE "
                                         "WHERE S.IDSITAGENSAL = 'A' AND S.DTVALRESESAL < ? AND O.IDSITUORCEVE = '1' "
                                         "ORDER BY S.DTVALRESESAL, S.CDFILIAL, S.NRORCAEVENTO, S.NRSEQORCAEVE, S.CDSALAOEVEN LIMIT ?"),
                      {today.toString(Qt::ISODate) + QStringLiteral("T00:00:00"), batch});
        while (q.next())
            holds.push_back({{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}, q.value(3).toString(), q.value(4).toString()});
    });
    return holds;
}

// Whether this transaction released the hold.
bool Release(QSqlDatabase& db, const THold& hold)
{
    // Checked again inside the write transaction, because the list was read in an earlier,
    // separate transaction.
    if (HoldQuote(db, hold.key) != QLatin1String("1"))
        return false;   // approved, or cancelled, meanwhile
    // Releases the hold only if it is still in state 'A' with the validity stamp that was read. A
    // hold booked again with a new validity does not match, so zero rows change and nothing is
    // undone.
    const int changed = Run(db, QStringLiteral("UPDATE SALAOORCA SET IDSITAGENSAL = 'R', DTAGENDSALAO = NULL, DTVALRESESAL = NULL") + kWhereKey +
                                    QStringLiteral(" AND CDSALAOEVEN = ? AND IDSITAGENSAL = 'A' AND DTVALRESESAL = ?"),
                        hold.key.params() << hold.hall << hold.validity)
                            .numRowsAffected();
    if (changed != 1)
        return false;   // another server released it, or the hold was booked again
    // Removes every schedule row of this quote and hall; the number removed is reported in the
    // journal message.
    const int bookings = Run(db, QStringLiteral("DELETE FROM AGENDASALAO") + kWhereKey + QStringLiteral(" AND CDSALAOEVEN = ?"), hold.key.params() << hold.hall)
                             .numRowsAffected();
    // The first ten characters of the stamp are its ISO date, which the message shows as
    // dd/MM/yyyy.
    const QDate until = QDate::fromString(hold.validity.left(10), Qt::ISODate);
    // The object "ore-server" makes the history display this entry's message as written.
    TJournalEntry entry{QDateTime::currentDateTime(), QStringLiteral("(servidor)"), hold.key.branch, QStringLiteral("ore-server"),
                        QStringLiteral("Reserva de salão vencida")};
    entry.quoteBranch = hold.key.branch;
    entry.quoteNumber = hold.key.number;
    entry.quoteSequence = hold.key.sequence;
    entry.outcome = QStringLiteral("ok");
    entry.message = QStringLiteral("Salão %1 liberado: a reserva valia até %2 (%3 agendamento(s) desfeito(s)).")
                        .arg(hold.hall, until.toString(QStringLiteral("dd/MM/yyyy")))
                        .arg(bookings);
    // Written in the same transaction as the release, so the journal entry and the release are
    // both kept or both lost.
    Journal::Append(db, entry);
    return true;
}

} // namespace

// Returns how many holds were actually released. Each hold gets its own transaction, so one that
// throws is logged and skipped while the rest still proceed.
int ReleaseExpiredHolds(TStore& store, const QDate& today, int batch)
{
    int released = 0;
    for (const THold& hold : ExpiredHolds(store, today, batch)) {
        try {
            bool done = false;
            // done is set inside the transaction and is counted only after the transaction returns
            // without throwing.
            store.transaction([&](QSqlDatabase& db) { done = Release(db, hold); });
            released += done ? 1 : 0;
        } catch (const std::exception& e) {
            qWarning("ore-server: a reserva do salão %s do orçamento %s não foi liberada: %s", qPrintable(hold.hall), qPrintable(hold.key.text()), e.what());
        }
    }
    return released;
}
