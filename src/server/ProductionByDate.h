#pragma once
// CRV.rdmHost.ProducaoPorData: what each department must produce or buy for the events of a
// range of dates, summed over every quote of the branch, from the same plans the execution
// writes its orders from (OrderPlan.h), so that the figures are the orders it makes.

#include "ServerObjects.h"

#include <QDate>

// The widest range one call reads, in days, and the most quotes it plans: a call costs the
// store a few statements for each quote, so both are bounded.
inline constexpr int kProductionDays = 62;
inline constexpr int kProductionQuotes = 2000;

// The quotes of a branch with an event in the range, every version not ended or cancelled
// (branch, first moment, last moment; DayBounds of the range's first and last days).
QString ProductionQuotesSql();
QVariantList ProductionQuotesParams(const QString& branch, const QDate& from, const QDate& to);

// The body of the method: [products by day, department and product; the quotes counted].
QVariant ProductionByDate(TCall& call);
