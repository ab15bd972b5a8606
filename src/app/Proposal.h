#pragma once
// The proposal a client receives for a quote: what it says, read from the server with the
// reads the quote-entry screen makes (ORE00100.rdmOrcamento.GetOrcamento, the payment proposals
// of ORE00400.rdmAprovaOrca.GetPropostasPgto) and the totals of the screen's footer; its text in
// a canonical form, whose SHA-256 the server keeps (CRV.rdmHost.RegistraProposta) for each
// proposal handed over.

#include "Errors.h"
#include "QuoteEntryTotals.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

// The server refused a read or the record of the proposal (a failed result): its text.
class EProposalRefused : public EHostError {
public:
    using EHostError::EHostError;
};

struct TProposalItem {
    QString name, unit;
    double quantity = 0, unitPrice = 0, total = 0;
};
struct TProposalOption {
    QString option;
    std::vector<TProposalItem> items;
    double total = 0;
};
struct TProposalLabour {
    QString shift, name;
    double quantity = 0, charge = 0, total = 0;
};
struct TProposalHall {
    QString code, name, start;   // start as "hh:mm", empty when not set
    double hours = 0, charge = 0;
};
struct TProposalPayment {
    QString number;
    double interest = 0, instalments = 0, instalment = 0, downPayment = 0;
    QDate firstDue;
};

struct TProposal {
    QString branch, branchName, number, sequence;
    int version = 0;
    QString title, client, seller, eventType, serviceType, notes;
    QDateTime eventDate;
    double hours = 0, adults = 0, children = 0, guests = 0;
    QDate validity;
    std::vector<TProposalHall> halls;
    std::vector<TProposalOption> options;
    std::vector<TProposalLabour> labour;
    std::vector<TProposalPayment> payments;
    TEntryTotals totals;
};

// The quote's proposal as the server holds the quote now. Throws EProposalRefused with the
// server's text when it refuses a read, EHostError when a read fails or answers something else than the quote.
TProposal ReadProposal(const QString& branch, const QString& number, const QString& sequence);

// Everything the client reads in the proposal, one fact a line, figures as they are printed
// ("4.360,00"), dates as dd/MM/yyyy: the same quote at the same version gives the same text.
QStringList ProposalText(const TProposal& proposal);
// SHA-256 of ProposalText's lines (UTF-8, each ended by "\n"), as 64 lower-case hex digits.
QString ProposalHash(const TProposal& proposal);

// The file name offered for a proposal: "proposta-0000000101-01-v3.pdf".
QString ProposalFileName(const TProposal& proposal);

// Writes the proposal's PDF to `file` and records it on the server as handed to the client
// (RegistraProposta). The file appears only once the server has recorded it; a refusal
// (EProposalRefused) or an error (EHostError) leaves no file behind; an existing file of that
// name is left as it was.
void IssueProposal(const TProposal& proposal, const QString& file);
