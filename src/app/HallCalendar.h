#pragma once
// "Agenda de Salões": the branch's halls by day, a week or a month at a time, read in one call
// (CRV.rdmHost.AgendaSaloes). Each day of a hall shows how many bookings it takes of its daily
// limit, and its bookings: confirmed (approved quotes and later), holds (a pending quote's
// booking, with the date it lapses) and requests (a pending quote's hall not booked yet), each
// with its quote, client, times and guests. A day at or over its limit stands out, and a hold or
// request the approval's hall check would refuse says so. A double-click on a day opens its
// quote (the one the operator picks, when there are several) in the quote-entry screen.

#include "BaseForms.h"

#include "ClientDataSet.h"

#include <QDate>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QTableWidget;

// The dates the calendar reads for a day: its week (Monday to Sunday) or its month.
struct TCalendarPeriod {
    QDate from, to;
};
TCalendarPeriod PeriodOf(const QDate& day, bool month);

class TfrmAgendaSaloes : public TfrmBase {
    Q_OBJECT
public:
    // The week of `day` for the branch; the window reads it when it is shown.
    explicit TfrmAgendaSaloes(const QString& branch, const QDate& day = QDate::currentDate());

    void Atualizar();                 // reads the period again
    void Mover(int step);             // the period before (-1) or after (+1)
    void Hoje();                      // the period of today
    // Opens the quote of a day (a cell of grdAgenda): the only one, or the one picked.
    void AbrirDia(int row, int column);

    // What a day of a hall shows, as plain text ("" for a day with nothing on it).
    QString TextoDoDia(const QString& hall, const QDate& day) const;
    // Whether the day of the hall is at or over its limit.
    bool Lotado(const QString& hall, const QDate& day) const;
    TCalendarPeriod Periodo() const;

    // Opens a quote; by default in the quote-entry screen, the calendar read again after it.
    std::function<void(const QString& number, const QString& sequence)> AbrirOrcamento;

    QComboBox* cbbPeriodo;            // 0: week, 1: month
    QDateEdit* dtpDia;
    QLabel* lblPeriodo;
    QTableWidget* grdAgenda;          // a row a hall, a column a day
    QLabel* lblLegenda;
    TClientDataSet cdsSaloes{this, QStringLiteral("cdsSaloes")};
    TClientDataSet cdsDias{this, QStringLiteral("cdsDias")};
    TClientDataSet cdsAgenda{this, QStringLiteral("cdsAgenda")};
    TClientDataSet cdsEscolha{this, QStringLiteral("cdsEscolha")};   // the quotes of a day, to pick one
    TDataSource dtsEscolha{this, QStringLiteral("dtsEscolha"), &cdsEscolha};

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Mostrar();
    QString m_branch;
    bool m_read = false;
    bool m_moving = false;   // the period's boxes are being set: their signals are not the operator's
};

// Opens the calendar of the branch at the week of `day` (today when it is not valid), read
// before it is shown, and returns once the operator closes it.
void ShowHallCalendar(const QString& branch, const QDate& day);
