#pragma once
// The selected quote's panel under the quote list: "Pendências", what would stop its next
// actions laid out as sentences (what stops it, and what to do: which screen, which person,
// which password), and "Histórico", one sentence per thing done to the quote, with the
// technical detail (method, outcome, message) in each row's tooltip and, on demand, in a
// column of its own ("Detalhes").

#include "ClientDataSet.h"

#include <QTabWidget>
#include <QVariantList>

class QCheckBox;
class QLabel;
class QTableWidget;
class QTextBrowser;

class TQuotePanel : public QTabWidget {
    Q_OBJECT
public:
    explicit TQuotePanel(QWidget* parent);

    // Reads the quote's report and history; one that cannot be read is said in the panel,
    // never in an error box (choosing a quote is no operation of the operator's).
    void Mostrar(const QString& branch, const QString& number, const QString& sequence);
    // Empties both tabs, with `text` where the summary goes.
    void Limpar(const QString& text);

    QLabel* lblPendencias;          // the summary: "Orçamento N/S: Aprovar está bloqueado: 1 pendência(s)."
    QTextBrowser* txtPendencias;    // the findings, by heading
    QTableWidget* grdHistorico;     // Quando, Operador, O que aconteceu[, Detalhe técnico]
    QCheckBox* chkDetalhes;         // shows the technical column
    TClientDataSet cdsPendencias{this, QStringLiteral("cdsPendencias")};
    TClientDataSet cdsHistorico{this, QStringLiteral("cdsHistorico")};

private:
    void ShowHistory();
};

// The halls a pending quote holds (`entry`: the module's six values), one notice each, read
// before a processing run; empty for a quote in any other situation, or when the server cannot
// say.
QStringList HeldHalls(const QVariantList& entry);
// After the run, the halls its approval left booked that were not held before it, told in an
// information box with how each is released; nothing when it booked none, or when the server
// cannot say (the run itself is over and told).
void TellHeldHalls(const QVariantList& entry, const QStringList& before);
