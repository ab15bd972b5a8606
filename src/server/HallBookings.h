#pragma once
// The one rule by which a hall is booked, shared by the approval's hall check, the quote-entry
// screen's day of halls and the halls' calendar: a booking counts on the day it begins, a hall
// takes at most its daily limit of bookings a day (none set: it takes none), and two spans of
// one hall may not overlap (spans that touch do not).

#include "Quote.h"

#include <optional>
#include <vector>

// A booking of a hall (a row of AGENDASALAO). Moments are the store's text, "YYYY-MM-DDThh:mm:ss".
struct THallBooking {
    QString hall, start, end;
    QString number, sequence;   // the quote that holds it
};

// The day a booking counts on: the date of its start, "YYYY-MM-DD".
inline QString BookingDay(const QString& start) { return start.left(10); }
// The first and last moments of a day, as the store's text, for "DTINICIO >= ? AND DTINICIO <= ?".
std::pair<QString, QString> DayBounds(const QDate& day);

// The span a quote uses a hall: from the hall's start hour ("hhmm"; empty: the event's time) for
// the hall's duration (null: the event's), from the event's date-time.
std::pair<QDateTime, QDateTime> SpanOf(const QString& event, const QVariant& eventHours, const QString& hallHour, const QVariant& hallHours);

// How many of `bookings` (one hall's) count on `day` ("YYYY-MM-DD"), the quote
// `number`/`sequence`'s own left out when it is given.
int BookingsOnDay(const std::vector<THallBooking>& bookings, const QString& day, const QString& number = {}, const QString& sequence = {});

enum class THallVerdict { Free, OverLimit, NoLimit, Overlapping };

// Whether the quote `number`/`sequence` may book its hall from `start` to `end`, among the hall's
// other bookings (`near`: at least those of the day and those that overlap the span; the quote's
// own are not counted). `limit` is the hall's daily limit, none when it is not set up.
THallVerdict JudgeBooking(std::optional<int> limit, const QDateTime& start, const QDateTime& end, const QString& number,
                          const QString& sequence, const std::vector<THallBooking>& near);

// The approval's coded answer for a verdict ("" when free): "ACIMA_LIMITE|name" and its kin.
QString VerdictCode(THallVerdict verdict, const QString& hallName);
// What the approval says when it refuses, with the hall's name.
QString VerdictText(THallVerdict verdict, const QString& hallName);
// The same text for an answer of HallConflict ("ACIMA_LIMITE|name" and its kin).
QString ConflictText(const QString& coded);

// ---- holds: halls booked on a pending quote

// Days a hold lasts when the branch sets none (PARAMORCA.QTDIAVALRESSAL).
inline constexpr int kHoldDaysByDefault = 7;
// The validity date of a hold booked on `today` for the branch: "YYYY-MM-DDT00:00:00", the last
// day it holds.
QString HoldValidity(QSqlDatabase& db, const QString& branch, const QDate& today);

// ---- the halls' calendar

// The most days one call of CRV.rdmHost.AgendaSaloes reads: six weeks, a month as a calendar
// shows it.
inline constexpr int kCalendarDays = 42;
void RegisterHallCalendar(TServerObjects& objects);
// Its three SELECTs, with their parameters for a branch and a range: the halls; the bookings
// (of the range and a day on either side); the reserved halls of pending quotes.
QString CalendarHallsSql();
QString CalendarBookingsSql();
QVariantList CalendarBookingsParams(const QString& branch, const QDate& from, const QDate& to);
QString CalendarRequestsSql();
QVariantList CalendarRequestsParams(const QString& branch, const QDate& from, const QDate& to);

// ---- holds past their date

// Releases the holds whose validity date is before `today`, each in a transaction of its own,
// as the approval books: the quote held (so that an approval or a change of it waits), its hall
// reserved again only when it is still pending and the hold still held to that date (a
// conditional update whose count decides, so that of two servers on one store only one
// releases it), its bookings of the hall deleted, and the release journalled against the
// quote. At most `batch` holds a call, the oldest first; answers how many this call released.
// A failure with one hold is logged, and the others go on.
int ReleaseExpiredHolds(TStore& store, const QDate& today, int batch = 200);
