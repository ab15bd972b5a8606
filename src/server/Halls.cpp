// Hall scheduling: booking limits per day and time spans that may not overlap.
#include "HallBookings.h"

#include <QDateTime>
#include <QSqlQuery>

namespace {
// Keeps the first 19 characters ("yyyy-MM-ddTHH:mm:ss") and drops any suffix; text that does not
// parse gives an invalid QDateTime.
QDateTime parse(const QString& text) { return QDateTime::fromString(text.left(19), Qt::ISODate); }
} // namespace

// Returns text stamps for the first and last second of the day, to compare against stored text
// timestamps. Example: 2027-05-01 gives "2027-05-01T00:00:00" and "2027-05-01T23:59:59".
std::pair<QString, QString> DayBounds(const QDate& day)
{
    const QString text = day.toString(Qt::ISODate);
    return {text + QStringLiteral("T00:00:00"), text + QStringLiteral("T23:59:59")};
}

// The start is the event's date and time. A four-digit HHMM hall hour replaces the time, the
// hall's duration overrides the event's, and a negative duration counts as zero. Example: event
// "2027-05-01T00:00:00", hall hour "1930" and 4.5 hours give 19:30 to 00:00 on 2027-05-02 (16200
// seconds).
std::pair<QDateTime, QDateTime> SpanOf(const QString& event, const QVariant& eventHours, const QString& hallHour, const QVariant& hallHours)
{
    QDateTime start = parse(event);
    if (hallHour.size() == 4 && start.isValid())
        start.setTime(QTime(hallHour.left(2).toInt(), hallHour.mid(2).toInt()));
    const double hours = hallHours.isNull() ? eventHours.toDouble() : hallHours.toDouble();
    return {start, start.addSecs(qint64(std::max(hours, 0.0) * 3600))};
}

// Counts bookings whose start has the date prefix day. When number is non-empty, the quote's own
// number and sequence are left out, so checking a quote again does not count its own booking.
int BookingsOnDay(const std::vector<THallBooking>& bookings, const QString& day, const QString& number, const QString& sequence)
{
    int count = 0;
    for (const THallBooking& b : bookings)
        if (QStringView(b.start).left(10) == day && !(!number.isEmpty() && b.number == number && b.sequence == sequence))
            ++count;
    return count;
}

// The checks run in a fixed order: no limit, then no valid start (treated as free), then the daily
// count, then overlap. A limit of 0 always gives OverLimit, since 0 >= 0. Overlap is tested on the
// stamps as text, which depends on every stamp having the same format.
THallVerdict JudgeBooking(std::optional<int> limit, const QDateTime& start, const QDateTime& end, const QString& number,
                          const QString& sequence, const std::vector<THallBooking>& near)
{
    if (!limit)
        return THallVerdict::NoLimit;
    if (!start.isValid())
        return THallVerdict::Free;
    if (BookingsOnDay(near, start.date().toString(Qt::ISODate), number, sequence) >= *limit)
        return THallVerdict::OverLimit;
    // Spans that touch do not overlap: one may end when the next begins.
    const QString from = Stamp(start), to = Stamp(end);
    // The quote's own bookings are skipped. A booking that ends exactly at from, or starts exactly
    // at to, does not count as overlapping.
    for (const THallBooking& b : near)
        if (!(b.number == number && b.sequence == sequence) && b.start < to && b.end > from)
            return THallVerdict::Overlapping;
    return THallVerdict::Free;
}

// Every code is twelve characters plus '|' and the hall name; Free gives an empty string, which
// means no conflict.
QString VerdictCode(THallVerdict verdict, const QString& hallName)
{
    switch (verdict) {
    case THallVerdict::OverLimit: return QStringLiteral("ACIMA_LIMITE|") + hallName;
    case THallVerdict::NoLimit: return QStringLiteral("N_LIMITE_DEF|") + hallName;
    case THallVerdict::Overlapping: return QStringLiteral("DTA_HRA_MARC|") + hallName;
    case THallVerdict::Free: break;
    }
    return {};
}

QString VerdictText(THallVerdict verdict, const QString& hallName)
{
    switch (verdict) {
    case THallVerdict::OverLimit: return QStringLiteral("Limite de agendamentos para o salão %1 foi atingido. Operação bloqueada.").arg(hallName);
    case THallVerdict::NoLimit: return QStringLiteral("Não há limite de agendamento parametrizado para o salão %1. Operação bloqueada.").arg(hallName);
    case THallVerdict::Overlapping:
        return QStringLiteral("O salão %1 já possui evento marcado para a data e hora do orçamento. Operação bloqueada.").arg(hallName);
    case THallVerdict::Free: break;
    }
    return {};
}

// Returns an empty pair, with an invalid start, when the quote has no row for this hall.
std::pair<QDateTime, QDateTime> HallSpan(QSqlDatabase& db, const TQuoteKey& key, const QString& hall)
{
    TRows q = Run(db, QStringLiteral("SELECT O.DTEVENTO, O.QTHREVENTO, S.HRINIUTILSALAO, S.QTHRDURASALEVEN FROM ORCAEVENTO O "
                                         "JOIN SALAOORCA S ON S.CDFILIAL = O.CDFILIAL AND S.NRORCAEVENTO = O.NRORCAEVENTO AND S.NRSEQORCAEVE = O.NRSEQORCAEVE "
                                         "WHERE O.CDFILIAL = ? AND O.NRORCAEVENTO = ? AND O.NRSEQORCAEVE = ? AND S.CDSALAOEVEN = ?"),
                      {key.branch, key.number, key.sequence, hall});
    if (!q.next())
        return {};
    return SpanOf(q.value(0).toString(), q.value(1), q.value(2).toString(), q.value(3));
}

// Lists the quote's halls in state 'R', ordered by hall code.
QStringList ReservedHalls(QSqlDatabase& db, const TQuoteKey& key)
{
    TRows q = Run(db, QStringLiteral("SELECT CDSALAOEVEN FROM SALAOORCA") + kWhereKey + QStringLiteral(" AND IDSITAGENSAL = 'R' ORDER BY CDSALAOEVEN"),
                      key.params());
    QStringList halls;
    while (q.next())
        halls << q.value(0).toString();
    return halls;
}

// When lock is set, the hall row is read with the store's row-lock clause. A hall unknown to the
// branch is refused with an exception. A null limit is reported before the span is read, and a
// quote without a valid span gives an empty string (no conflict).
QString HallConflict(TCall& call, const TQuoteKey& key, const QString& hall, bool lock)
{
    TRows h = Run(call.db, QStringLiteral("SELECT NMSALAOEVEN, QTLIMAGENDIA FROM SALAO WHERE CDFILIAL = ? AND CDSALAOEVEN = ?") + (lock ? call.store.forUpdate() : QString()),
                      {key.branch, hall});
    if (!h.next())
        throw ERefusal(QStringLiteral("Salão %1 não cadastrado na filial %2.").arg(hall, key.branch));
    const QString name = h.value(0).toString();
    const std::optional<int> limit = h.value(1).isNull() ? std::nullopt : std::optional<int>(h.value(1).toInt());
    if (!limit)
        return VerdictCode(THallVerdict::NoLimit, name);

    const auto [start, end] = HallSpan(call.db, key, hall);
    if (!start.isValid())
        return {};
    // The hall's bookings of the day, and those that overlap the span on either side of it.
    const auto [dayStart, dayEnd] = DayBounds(start.date());
    std::vector<THallBooking> near;
    TRows b = Run(call.db, QStringLiteral("SELECT DTINICIO, DTFIM, NRORCAEVENTO, NRSEQORCAEVE FROM AGENDASALAO WHERE CDFILIAL = ? AND CDSALAOEVEN = ? "
                                          "AND ((DTINICIO >= ? AND DTINICIO <= ?) OR (DTINICIO < ? AND DTFIM > ?))"),
                  {key.branch, hall, dayStart, dayEnd, Stamp(end), Stamp(start)});
    while (b.next())
        near.push_back({hall, b.value(0).toString(), b.value(1).toString(), b.value(2).toString(), b.value(3).toString()});
    return VerdictCode(JudgeBooking(limit, start, end, key.number, key.sequence, near), name);
}

// Only the two known prefixes are recognised, and anything else, including an empty string, is
// worded as NoLimit.
QString ConflictText(const QString& coded)
{
    const QString name = coded.mid(13);   // after the 12-character code and its bar
    if (coded.startsWith(QLatin1String("DTA_HRA_MARC")))
        return VerdictText(THallVerdict::Overlapping, name);
    if (coded.startsWith(QLatin1String("ACIMA_LIMITE")))
        return VerdictText(THallVerdict::OverLimit, name);
    return VerdictText(THallVerdict::NoLimit, name);
}

// A null setting uses kHoldDaysByDefault and a negative one counts as zero. Example: 3 days from
// 2027-05-01 gives "2027-05-04T00:00:00", which ExpiredHolds first picks up on 2027-05-05; with 0
// days the hold lasts until the next day.
QString HoldValidity(QSqlDatabase& db, const QString& branch, const QDate& today)
{
    const QVariant days = Scalar(db, QStringLiteral("SELECT QTDIAVALRESSAL FROM PARAMORCA WHERE CDFILIAL = ?"), {branch});
    const int held = days.isNull() ? kHoldDaysByDefault : std::max(days.toInt(), 0);
    return today.addDays(held).toString(Qt::ISODate) + QStringLiteral("T00:00:00");
}
