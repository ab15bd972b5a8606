#pragma once
// `ore-host quote ...`: the quote-entry screen ORE00100 alone, without the list, in a window or
// headless (its operator played by a script).

#include <QStringList>

// Runs the command; `arguments` are those after "quote". A QApplication must exist.
int RunQuoteCommand(const QStringList& arguments);
