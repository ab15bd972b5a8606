#pragma once
// The proposals handed to clients (CRV.rdmHost.RegistraProposta, PropostasEntregues): each
// kept with the quote's version it was made from, the SHA-256 of what the client reads in it
// (computed by the host from the document's text and figures), and the store's own fingerprint
// of the quote's rows at that moment, so that the readiness report can tell when the quote no
// longer matches the last proposal the client received.

#include "Quote.h"

#include <optional>

class TServerObjects;

// What the readiness report and the history know of the last proposal of a quote.
struct TIssuedProposal {
    int version = 0;
    QString hash, fingerprint, operatorCode, issued;
};
std::optional<TIssuedProposal> LastIssuedProposal(QSqlDatabase& db, const TQuoteKey& key);

// The quote's rows a proposal is made from (the quote, its items, labour, halls and payment
// proposals), as one SHA-256 in hex: it moves whenever any of them changes, the approval's
// choice of options and halls and a new payment proposal too, which leave the version alone.
QString QuoteFingerprint(QSqlDatabase& db, const TQuoteKey& key);

// Whether the quote has changed since `last` was issued.
bool ChangedSince(QSqlDatabase& db, const TQuoteKey& key, const TIssuedProposal& last);

void RegisterProposals(TServerObjects& objects);
