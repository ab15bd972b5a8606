#pragma once
// The quote-entry screen's arithmetic: numbers as Brazilian operators type and read them, and
// the footer's totals, computed as the quote list and the server compute them.

#include "DataPacket.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

// "4.360,00", "4360", "4360,5", "-12,50": the value; a dot is a thousands separator where
// a comma gives the decimals or where every group after a dot has three digits ("1.500"),
// else the decimal point ("1.5"). Nothing for any other text.
std::optional<double> ParseBrazilianNumber(const QString& text);
// 4360 -> "4.360,00" (two decimals).
QString BrazilianMoney(double value);

struct TEntryItem {
    QString option;
    double quantity = 0, unitPrice = 0, discount = 0, addition = 0;
    bool hasDiscount = false;
    double total() const;   // quantity × unit price + addition − discount, in cents
};

struct TEntryTotals {
    std::map<QString, double> options;   // each option's items, net of their lines' discounts
    double items = 0, labour = 0, halls = 0;
    double grossItems = 0;                // quantity × price + addition of every item: what a discount is measured against
    double discount = 0;                  // the quote's own discount
    double discountPercent = 0;           // the quote's discount against grossItems
    double total = 0;                     // items + labour + halls − the quote's discount, as the list shows it
    bool aboveCeiling = false;            // the approval will ask for the supervisor's password
};

// `labour` holds quantity × charge per line, `halls` each hall's charge.
TEntryTotals ComputeEntryTotals(const std::vector<TEntryItem>& items, const std::vector<double>& labour, const std::vector<double>& halls,
                                double quoteDiscount, double ceiling);

// The same totals over the packets GetOrcamento answers (items, labour, halls): what the screen's
// footer shows and the printed proposal carries.
TEntryTotals EntryTotalsOf(const TDataPacket& items, const TDataPacket& labour, const TDataPacket& halls, double quoteDiscount, double ceiling);
