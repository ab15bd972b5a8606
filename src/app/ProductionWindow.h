#pragma once
// "Produção por data": what the kitchen (production) and the store (materials) must make or
// buy for the events of a range of dates, read in one call (CRV.rdmHost.ProducaoPorData): by
// day and product, confirmed (closed or executed quotes) and tentative (pending or approved),
// each split into what is already ordered and what the execution will still order. Below the
// products, the quotes read, with those not counted and why. Exported as CSV, printed as PDF.

#include "BaseForms.h"

#include "ClientDataSet.h"

#include <QDate>

class QDateEdit;
class QLabel;
class QTableWidget;

class TfrmProducaoPorData : public TfrmBase {
    Q_OBJECT
public:
    // The week from `day` for the branch; the window reads it when it is shown.
    explicit TfrmProducaoPorData(const QString& branch, const QDate& day = QDate::currentDate());

    void SetPeriodo(const QDate& from, const QDate& to);   // the range the next reading reads
    void Atualizar();                          // reads the range again
    void ExportarCsv(const QString& file);     // the products shown, as CSV
    void ImprimirPdf(const QString& file);     // the products and the quotes, as a PDF

    QDateEdit* dtpDe;
    QDateEdit* dtpAte;
    QLabel* lblResumo;                         // the quotes counted, and those left out
    QTableWidget* grdProducao;                 // a row a product of a day and department
    QTableWidget* grdOrcamentos;               // the quotes read
    TClientDataSet cdsProducao{this, QStringLiteral("cdsProducao")};
    TClientDataSet cdsOrcamentos{this, QStringLiteral("cdsOrcamentos")};

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Mostrar();
    QString m_branch;
    QDate m_from, m_to;   // the range last read
    bool m_read = false;
};

// The products of `production` (a ProducaoPorData packet) as CSV: ';'-separated, UTF-8 with
// its mark, decimal commas, a header line.
QByteArray ProductionCsv(TClientDataSet& production);

// The production and its quotes as a printable document (HTML), under a title naming the
// branch and the range.
QString ProductionHtml(TClientDataSet& production, TClientDataSet& quotes, const QString& branch, const QDate& from, const QDate& to);

// Opens the window for the branch at the week from `day` (today when it is not valid), read
// before it is shown, and returns once the operator closes it.
void ShowProductionByDate(const QString& branch, const QDate& day);
