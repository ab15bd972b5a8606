#pragma once
// What the quote list does with a quote through the quote-entry screen's server object: a new
// version of it, and its cancellation with the reason the operator gives.

#include "BaseForms.h"

class QLineEdit;

// Asks the reason of a cancellation: edtMotivo, btnConfirmar, btnCancelar.
class TfrmMotivoCancelamento : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmMotivoCancelamento(const QString& caption);
    QLineEdit* edtMotivo;
    QString Motivo() const;
};

// Copies the quote as the next sequence of its number; answers the new sequence.
QString NewQuoteVersion(const QString& branch, const QString& number, const QString& sequence);

// Asks the reason and cancels the quote at the version it holds now; false when the operator
// gave up. A refusal is shown and stops.
bool CancelQuote(const QString& branch, const QString& number, const QString& sequence);
