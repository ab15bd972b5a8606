/*
 * Parses and formats numbers in Brazilian notation and adds up a quote's footer totals.
 * EntryTotalsOf reads the items, labour and hall packets into plain values by field name. It then
 * hands them to ComputeEntryTotals, which sums options, items, labour and halls, measures the
 * quote's discount against the gross items and asks DiscountAboveCeiling whether approval needs
 * the supervisor.
 */
#include "QuoteEntryTotals.h"

#include "DiscountCeiling.h"
#include "FieldFormat.h"
#include "TextRoutines.h"

#include <QRegularExpression>

#include <cmath>

std::optional<double> ParseBrazilianNumber(const QString& text)
{
    // Spaces are dropped anywhere, so "4 360,00" reads as "4.360,00".
    QString t = text.trimmed();
    t.remove(QLatin1Char(' '));
    static const QRegularExpression withComma(QStringLiteral("^-?(\\d{1,3}(\\.\\d{3})+|\\d+),\\d*$"));
    static const QRegularExpression grouped(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})+$"));
    static const QRegularExpression plain(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    QString number;
    // The order of the tests decides what a dot means: "4.360,00" becomes "4360.00", "1.500"
    // becomes "1500", and "1.5" reaches the plain pattern and stays 1.5.
    if (withComma.match(t).hasMatch())
        number = QString(t).remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
    else if (grouped.match(t).hasMatch())
        number = QString(t).remove(QLatin1Char('.'));
    else if (plain.match(t).hasMatch())
        number = t;
    else
        return std::nullopt;
    bool ok = false;
    const double value = number.toDouble(&ok);
    // Infinite or NaN results are refused as well as text that does not convert.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString BrazilianMoney(double value) { return FormatFloat(QStringLiteral("#,##0.00"), value); }

// Rounded to two decimals per line: 3 × 10.005 + 0 − 0 gives 30.015, which is stored as 30.02 (or
// 30.01, depending on the binary value), before any sum.
double TEntryItem::total() const { return RoundDec(quantity * unitPrice + addition - discount, 2); }

TEntryTotals ComputeEntryTotals(const std::vector<TEntryItem>& items, const std::vector<double>& labour, const std::vector<double>& halls,
                                double quoteDiscount, double ceiling)
{
    TEntryTotals t;
    std::vector<TDiscountedItem> measured;
    for (const TEntryItem& item : items) {
        // An option key is created on first use. Items with an empty option string add up under
        // the empty key.
        t.options[item.option] += item.total();
        t.items += item.total();
        t.grossItems += RoundDec(item.quantity * item.unitPrice + item.addition, 2);
        // Each item is also passed to the ceiling check with its discount only where the line has
        // one, so a blank discount differs from a zero one.
        measured.push_back({item.quantity, item.unitPrice, item.addition, item.hasDiscount ? std::optional<double>(item.discount) : std::nullopt});
    }
    for (const double line : labour)
        t.labour += line;
    for (const double charge : halls)
        t.halls += charge;
    t.discount = quoteDiscount;
    // With gross items of 2000 and a quote discount of 100, the result is 5.00 percent. With no
    // gross value it is 0, not a division by zero.
    t.discountPercent = t.grossItems > 0 ? RoundDec(quoteDiscount * 100 / t.grossItems, 2) : 0;
    t.total = RoundDec(t.items + t.labour + t.halls - quoteDiscount, 2);
    // The ceiling is only consulted when the quote or at least one line carries a non-zero
    // discount.
    t.aboveCeiling = (quoteDiscount != 0 || std::any_of(items.begin(), items.end(), [](const TEntryItem& i) { return i.hasDiscount && i.discount != 0; }))
                     && DiscountAboveCeiling(measured, quoteDiscount, ceiling);
    return t;
}

namespace {

// Reads a numeric cell, whether double or integer. Any other content, such as a null or text,
// counts as 0.
double NumberOf(const Cell& c)
{
    if (const double* d = std::get_if<double>(&c))
        return *d;
    if (const qint64* i = std::get_if<qint64>(&c))
        return double(*i);
    return 0;
}

} // namespace

TEntryTotals EntryTotalsOf(const TDataPacket& items, const TDataPacket& labour, const TDataPacket& halls, double quoteDiscount, double ceiling)
{
    std::vector<TEntryItem> lines;
    // Columns are looked up once by name, and each row is then indexed by position.
    const int option = items.fieldIndex(QStringLiteral("NROPCAITOREV")), quantity = items.fieldIndex(QStringLiteral("QTITEMORCEVE")),
              price = items.fieldIndex(QStringLiteral("VRITEMORCEVE")), discount = items.fieldIndex(QStringLiteral("VRDESCITOREV")),
              addition = items.fieldIndex(QStringLiteral("VRACREITOREV"));
    for (const CellRow& row : items.rows()) {
        const Cell& option_ = row[size_t(option)];
        // An option cell that is not text gives an empty option. The line has a discount when its
        // discount cell is not null, even if that value is 0.
        lines.push_back({std::holds_alternative<QString>(option_) ? std::get<QString>(option_) : QString(), NumberOf(row[size_t(quantity)]),
                         NumberOf(row[size_t(price)]), NumberOf(row[size_t(discount)]), NumberOf(row[size_t(addition)]), !CellIsNull(row[size_t(discount)])});
    }
    std::vector<double> labourLines, hallCharges;
    const int lq = labour.fieldIndex(QStringLiteral("QTPRODMOBRA")), lc = labour.fieldIndex(QStringLiteral("VRCOBRMOBRA")),
              hc = halls.fieldIndex(QStringLiteral("VRCOBAGENSALAO"));
    for (const CellRow& row : labour.rows())
        labourLines.push_back(RoundDec(NumberOf(row[size_t(lq)]) * NumberOf(row[size_t(lc)]), 2));
    for (const CellRow& row : halls.rows())
        hallCharges.push_back(NumberOf(row[size_t(hc)]));
    return ComputeEntryTotals(lines, labourLines, hallCharges, quoteDiscount, ceiling);
}
