#pragma once
// Issuing a quote's proposal: from the quote-entry screen and the list ("Imprimir"), and
// `ore-host proposal` without a person.

#include <QStringList>

class QWidget;

// Asks where to save the PDF (a file dialog), writes it, records it on the server and tells
// the operator where it is; a refusal or an error is shown and leaves no file.
void PrintProposal(QWidget* parent, const QString& branch, const QString& number, const QString& sequence);

// ore-host proposal --branch B --quote N --seq S --operator OP --out FILE.pdf [--server URL]
// [--ca FILE]: 0 written and recorded; 1 an error (server unreachable, the file not written);
// 2 a wrong command line or no password; 4 the server refused (no such quote, another branch's,
// cancelled, or changed while the proposal was made).
int RunProposalCommand(const QStringList& arguments);
