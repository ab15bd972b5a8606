#pragma once
// A journal entry about a quote as the operator reads it in the quote's history: one sentence
// in his words ("Aprovado por OPER1, desconto autorizado por SUP1", "Senha do supervisor
// recusada (SUP1)"), and the technical detail (the method, its outcome and message) apart, for
// whoever asks for it.

#include <QString>

struct THistoryEntry {
    QString object, method;   // "ORE00400.rdmAprovaOrca", "SetAprova"
    QString label;            // what the method's declaration calls the call ("Aprovação")
    QString operatorCode;     // who made it
    QString outcome;          // as journalled: "ok", "fail", "exception", "refused", "wrong-password", "locked"
    QString message;          // the refusal's text, or what the method noted of the change
    QString arguments;        // as journalled (their wire encoding, or a glimpse)
    QString bookings{};       // the halls the quote's sequence holds now: "Salão 003 agendado para 01/05/2027"
};

QString HistorySentence(const THistoryEntry& entry);
QString HistoryDetail(const THistoryEntry& entry);
