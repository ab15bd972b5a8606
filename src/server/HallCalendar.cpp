// CRV.rdmHost.AgendaSaloes: a branch's halls by day over a range of dates, with their bookings
// (confirmed, and held by pending quotes), the halls pending quotes ask for, and what the
// approval's hall check would say of each hold and request.
#include "HallBookings.h"
#include "Variants.h"

#include <map>

using namespace Qt::StringLiterals;

namespace {

// The client's name as the quote list shows it.
constexpr const char* kClientName = "COALESCE(C.NMFANTCLIE, N.NMFANTCLIE, O.NMCLIEORCEVE)";
// Left joins keep quotes with no registered client. ENDENOVOCLIE is matched on the full quote key.
constexpr const char* kClientJoins = " LEFT JOIN CLIENTE C ON C.CDCLIENTE = O.CDCLIENTE"
                                     " LEFT JOIN ENDENOVOCLIE N ON N.CDFILIAL = O.CDFILIAL AND N.NRORCAEVENTO = O.NRORCAEVENTO"
                                     " AND N.NRSEQORCAEVE = O.NRSEQORCAEVE";

// Matches CalendarHallsSql's four columns, in order.
constexpr const char* kHalls = "CDSALAOEVEN s3, NMSALAOEVEN s50, QTLIMAGENDIA i, QTCAPACSALAO i";
// Describes each row built into dayRows: hall, day, bookings counted, holds, requests, and whether
// the day is full.
constexpr const char* kDays = "CDSALAOEVEN s3, DTDIA s10, QTAGENDADIA i, QTRESERVAS i, QTPEDIDOS i, IDLOTADO s1";
// Describes the twelve cells pushed for each entry, in the same order.
constexpr const char* kEntries = "CDSALAOEVEN s3, DTDIA s10, IDTPAGENDA s1, DTINICIO s19, DTFIM s19, NRORCAEVENTO s10, NRSEQORCAEVE s2, "
                                 "IDSITUORCEVE s1, NMCLIENTE s50, QTCONVORCEVE f, DTVALRESESAL s10, DSRECUSA s200";
// The bookings as read: those of the range and of a day on either side, whose spans may
// overlap the range's first and last evenings.
constexpr const char* kBookingsRead = "CDSALAOEVEN s3, DTINICIO s19, DTFIM s19, NRORCAEVENTO s10, NRSEQORCAEVE s2, IDSITUORCEVE s1, "
                                      "NMCLIENTE s50, QTCONVORCEVE f, DTVALRESESAL s19";
// Matches CalendarRequestsSql's nine columns, in order.
constexpr const char* kRequestsRead = "CDSALAOEVEN s3, DTEVENTO s19, QTHREVENTO f, HRINIUTILSALAO s4, QTHRDURASALEVEN f, NRORCAEVENTO s10, "
                                      "NRSEQORCAEVE s2, NMCLIENTE s50, QTCONVORCEVE f";

// A null cell gives an empty string. Any other cell must hold a QString, or std::get throws.
QString TextOf(const Cell& cell) { return CellIsNull(cell) ? QString() : std::get<QString>(cell); }
// An integer is widened to double. A null or text cell gives an invalid QVariant, which SpanOf
// then receives as null hours.
QVariant NumberOf(const Cell& cell)
{
    if (const double* d = std::get_if<double>(&cell))
        return *d;
    if (const qint64* i = std::get_if<qint64>(&cell))
        return double(*i);
    return {};
}

// `limit` stays empty when QTLIMAGENDIA is not an integer, so JudgeBooking is told the hall has no
// limit.
struct THall {
    QString name;
    std::optional<int> limit;
    std::vector<THallBooking> bookings;   // as read, in the order of their start
};

// `held` counts holds and `asked` counts requests for one hall on one day.
struct TDay {
    qint64 held = 0, asked = 0;
};

} // namespace

QString CalendarHallsSql() { return u"SELECT CDSALAOEVEN, NMSALAOEVEN, QTLIMAGENDIA, QTCAPACSALAO FROM SALAO WHERE CDFILIAL = ? ORDER BY CDSALAOEVEN"_s; }

QString CalendarBookingsSql()
{
    return u"SELECT A.CDSALAOEVEN, A.DTINICIO, A.DTFIM, A.NRORCAEVENTO, A.NRSEQORCAEVE, O.IDSITUORCEVE, %1 AS NMCLIENTE, O.QTCONVORCEVE, S.DTVALRESESAL "
           "FROM AGENDASALAO A LEFT JOIN ORCAEVENTO O ON O.CDFILIAL = A.CDFILIAL AND O.NRORCAEVENTO = A.NRORCAEVENTO AND O.NRSEQORCAEVE = A.NRSEQORCAEVE%2 "
           "LEFT JOIN SALAOORCA S ON S.CDFILIAL = A.CDFILIAL AND S.NRORCAEVENTO = A.NRORCAEVENTO AND S.NRSEQORCAEVE = A.NRSEQORCAEVE "
           "AND S.CDSALAOEVEN = A.CDSALAOEVEN WHERE A.CDFILIAL = ? AND A.DTINICIO >= ? AND A.DTINICIO <= ? ORDER BY A.CDSALAOEVEN, A.DTINICIO"_s
        .arg(QLatin1String(kClientName), QLatin1String(kClientJoins));
}

// Widens the range by one day on each side. A booking that starts the evening before the range and
// runs past midnight is then among the hall's bookings for JudgeBooking.
QVariantList CalendarBookingsParams(const QString& branch, const QDate& from, const QDate& to)
{
    return {branch, DayBounds(from.addDays(-1)).first, DayBounds(to.addDays(1)).second};
}

QString CalendarRequestsSql()
{
    return u"SELECT S.CDSALAOEVEN, O.DTEVENTO, O.QTHREVENTO, S.HRINIUTILSALAO, S.QTHRDURASALEVEN, O.NRORCAEVENTO, O.NRSEQORCAEVE, %1 AS NMCLIENTE, "
           "O.QTCONVORCEVE FROM SALAOORCA S JOIN ORCAEVENTO O ON O.CDFILIAL = S.CDFILIAL AND O.NRORCAEVENTO = S.NRORCAEVENTO AND O.NRSEQORCAEVE = S.NRSEQORCAEVE%2 "
           "WHERE S.CDFILIAL = ? AND S.IDSITAGENSAL = 'R' AND O.IDSITUORCEVE = '1' AND O.DTEVENTO >= ? AND O.DTEVENTO <= ? "
           "ORDER BY S.CDSALAOEVEN, O.DTEVENTO, O.NRORCAEVENTO, O.NRSEQORCAEVE"_s
        .arg(QLatin1String(kClientName), QLatin1String(kClientJoins));
}

// Requests are read for exactly the range, by their event date-time.
QVariantList CalendarRequestsParams(const QString& branch, const QDate& from, const QDate& to)
{
    return {branch, DayBounds(from).first, DayBounds(to).second};
}

void RegisterHallCalendar(TServerObjects& o)
{
    TServerObjects::TObject host = o.Object(ServerObject::Host);

    host.Read(u"AgendaSaloes"_s, 3, u"Agenda de salões"_s, {.branchArg = 0}, [](TCall& c) {
        const QString branch = c.text(0);
        const QDate from = c.date(1), to = c.date(2);
        // Refuses a reversed range.
        if (to < from)
            throw ERefusal(u"A data final da agenda (%1) é anterior à inicial (%2)."_s.arg(to.toString(u"dd/MM/yyyy"_s), from.toString(u"dd/MM/yyyy"_s)));
        // The range counts both ends: a span of 41 days' difference is 42 days and passes, while
        // 43 days are refused.
        if (from.daysTo(to) + 1 > kCalendarDays)
            throw ERefusal(u"A agenda mostra no máximo %1 dias por consulta; de %2 a %3 são %4 dias."_s.arg(kCalendarDays)
                               .arg(from.toString(u"dd/MM/yyyy"_s), to.toString(u"dd/MM/yyyy"_s))
                               .arg(from.daysTo(to) + 1));

        const TDataPacket halls = Select(c.db, kHalls, CalendarHallsSql(), {branch});
        std::map<QString, THall> byHall;
        for (const CellRow& row : halls.rows()) {
            // operator[] creates the hall's entry; QTLIMAGENDIA is read only when it holds an
            // integer.
            THall& hall = byHall[TextOf(row[0])];
            hall.name = TextOf(row[1]);
            if (const qint64* limit = std::get_if<qint64>(&row[2]))
                hall.limit = int(*limit);
        }

        const TDataPacket booked = Select(c.db, kBookingsRead, CalendarBookingsSql(), CalendarBookingsParams(branch, from, to));
        // A booking whose hall was not listed gets an entry with an empty name and no limit;
        // refusal then names that hall by its code.
        for (const CellRow& row : booked.rows())
            byHall[TextOf(row[0])].bookings.push_back({TextOf(row[0]), TextOf(row[1]), TextOf(row[2]), TextOf(row[3]), TextOf(row[4])});

        const TDataPacket asked = Select(c.db, kRequestsRead, CalendarRequestsSql(), CalendarRequestsParams(branch, from, to));

        // ISO date text compares in date order, so inRange can compare strings.
        const QString first = from.toString(Qt::ISODate), last = to.toString(Qt::ISODate);
        const auto inRange = [&](const QString& day) { return day >= first && day <= last; };
        // What the approval's check would answer of the hall's span for the quote.
        const auto refusal = [&](const QString& code, const THall& hall, const QDateTime& start, const QDateTime& end, const QString& number,
                                 const QString& sequence) -> Cell {
            const THallVerdict verdict = JudgeBooking(hall.limit, start, end, number, sequence, hall.bookings);
            if (verdict == THallVerdict::Free)
                return {};
            return VerdictText(verdict, hall.name.isEmpty() ? code : hall.name);
        };

        std::map<std::pair<QString, QString>, TDay> days;
        std::vector<CellRow> entries;
        for (const CellRow& row : booked.rows()) {
            const QString code = TextOf(row[0]), start = TextOf(row[1]), day = BookingDay(start);
            if (!inRange(day))
                continue;
            const THall& hall = byHall[code];
            // Any booking counts against the day's limit; one of a pending quote is a hold.
            const bool hold = TextOf(row[5]) == QLatin1String("1");
            days[{code, day}].held += hold ? 1 : 0;
            // The validity is cut to its date and shown only on holds.
            const QString validity = TextOf(row[8]).left(10);
            entries.push_back({code, day, hold ? u"P"_s : u"C"_s, start, TextOf(row[2]), TextOf(row[3]), TextOf(row[4]), row[5], row[6], row[7],
                               hold && !validity.isEmpty() ? Cell(validity) : Cell{},
                               hold ? refusal(code, hall, QDateTime::fromString(start, Qt::ISODate), QDateTime::fromString(TextOf(row[2]), Qt::ISODate),
                                              TextOf(row[3]), TextOf(row[4]))
                                    : Cell{}});
        }
        for (const CellRow& row : asked.rows()) {
            const QString code = TextOf(row[0]);
            const auto [start, end] = SpanOf(TextOf(row[1]), NumberOf(row[2]), TextOf(row[3]), NumberOf(row[4]));
            // When the span can't be built, the day falls back to the date in the event's text.
            const QString day = start.isValid() ? start.date().toString(Qt::ISODate) : BookingDay(TextOf(row[1]));
            ++days[{code, day}].asked;
            entries.push_back({code, day, u"R"_s, start.isValid() ? Cell(Stamp(start)) : Cell{}, start.isValid() ? Cell(Stamp(end)) : Cell{},
                               row[5], row[6], u"1"_s, row[7], row[8], Cell{}, refusal(code, byHall[code], start, end, TextOf(row[5]), TextOf(row[6]))});
        }
        // The sort is stable, so within one hall and day the bookings keep their start order and
        // the requests follow them.
        std::stable_sort(entries.begin(), entries.end(), [](const CellRow& a, const CellRow& b) {
            return std::tie(std::get<QString>(a[0]), std::get<QString>(a[1])) < std::tie(std::get<QString>(b[0]), std::get<QString>(b[1]));
        });

        std::vector<CellRow> dayRows;
        // Rows exist only for days with a booking or a request in range; days with neither get
        // none. The map keeps them ordered by hall, then day.
        for (const auto& [at, day] : days) {
            const std::optional<int> limit = byHall[at.first].limit;
            // The count covers every booking, held or confirmed. IDLOTADO becomes "S" only when a
            // limit exists and the count has reached it.
            const qint64 count = BookingsOnDay(byHall[at.first].bookings, at.second);
            dayRows.push_back({at.first, at.second, count, day.held, day.asked, limit && count >= *limit ? u"S"_s : u"N"_s});
        }
        // Returns three packets in this order: halls, days, entries.
        return VarArrayOf({Pack(halls), Pack(TDataPacket(Layout(kDays), std::move(dayRows))), Pack(TDataPacket(Layout(kEntries), std::move(entries)))});
    });
}
