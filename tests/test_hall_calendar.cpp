// The halls' calendar (CRV.rdmHost.AgendaSaloes) against the bookings the approval makes, and
// holds that lapse: released once whichever server of the store finds them, journalled, and
// booked again by the approval.
#include "ServerFixture.h"

#include "HallBookings.h"
#include "HallCalendar.h"
#include "Variants.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTableWidget>

#include <latch>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

const auto kHost = ServerObject::Host;
const auto kAprova = ServerObject::AprovaOrca;

// A packet's rows as maps of their non-null fields' texts.
QList<QVariantMap> RowsOf(const QVariant& packet)
{
    const TDataPacket p = packet.value<TDataPacket>();
    QList<QVariantMap> rows;
    for (const CellRow& row : p.rows()) {
        QVariantMap map;
        for (size_t i = 0; i < row.size(); ++i) {
            if (const QString* t = std::get_if<QString>(&row[i]))
                map[p.fields()[qsizetype(i)].name] = *t;
            else if (const qint64* n = std::get_if<qint64>(&row[i]))
                map[p.fields()[qsizetype(i)].name] = *n;
            else if (const double* d = std::get_if<double>(&row[i]))
                map[p.fields()[qsizetype(i)].name] = *d;
        }
        rows << map;
    }
    return rows;
}

struct TAgenda {
    QList<QVariantMap> halls, days, entries;
    // The day of a hall ("003", "2027-05-05"); empty when nothing is on it.
    QVariantMap day(const char* hall, const char* date) const
    {
        for (const QVariantMap& d : days)
            if (d[u"CDSALAOEVEN"_s] == QLatin1String(hall) && d[u"DTDIA"_s] == QLatin1String(date))
                return d;
        return {};
    }
    // The quote's entry on a hall.
    QVariantMap entry(const char* hall, const char* number) const
    {
        for (const QVariantMap& e : entries)
            if (e[u"CDSALAOEVEN"_s] == QLatin1String(hall) && e[u"NRORCAEVENTO"_s] == QLatin1String(number))
                return e;
        return {};
    }
};

template <class Base>
class HallCalendarBase : public Base {
protected:
    using Base::Call;
    using Base::Exec;
    using Base::FailOf;
    using Base::Sql;

    TAgenda Agenda(const QString& from, const QString& to)
    {
        const QVariantList answer = Call(kHost, u"AgendaSaloes"_s, {u"0001"_s, from, to}).toList();
        EXPECT_EQ(answer.size(), 3);
        return {RowsOf(answer.value(0)), RowsOf(answer.value(1)), RowsOf(answer.value(2))};
    }
    // What a call answers when it is refused, however it is refused.
    QString RefusalOf(const QVariantList& args)
    {
        try {
            return FailOf(Call(kHost, u"AgendaSaloes"_s, args));
        } catch (const EHostError& e) {
            return e.message();
        }
    }
    QString Book(const char* number) { return FailOf(Call(kAprova, u"SetSalao"_s, {u"0001"_s, QString::fromLatin1(number), u"01"_s, u"F12345678909"_s})); }
    void Approve(const char* number)
    {
        const QVariant answer = Call(kAprova, u"SetAprova"_s,
                                     {QString::fromLatin1(number), u"01"_s, u"0001"_s, u"OPER1"_s, u"Av. Boa Viagem, 1000"_s, u"1058"_s, u"PE"_s, u"2611"_s,
                                      u"0000000001"_s, QString(), u"T"_s, u"F12345678909"_s, QString(), QString()});
        ASSERT_EQ(FailOf(answer), QString()) << number;
    }
    // Quotes 106, 105 and 107 want hall 003 (Jardim, two a day) on 2027-05-05: 08–11, 12–15, 18–23.
    void SameDayForHall003()
    {
        Exec(u"UPDATE ORCAEVENTO SET DTEVENTO = '2027-05-05T08:00:00', QTHREVENTO = 3 WHERE NRORCAEVENTO = '0000000106'"_s);
        Exec(u"UPDATE ORCAEVENTO SET DTEVENTO = '2027-05-05T12:00:00', QTHREVENTO = 3 WHERE NRORCAEVENTO = '0000000105'"_s);
    }
    int BookingsOf(const char* number) { return Sql(u"SELECT COUNT(*) FROM AGENDASALAO WHERE NRORCAEVENTO = ?"_s, {QString::fromLatin1(number)}).toInt(); }
    // Every hall-day of the calendar counts what the store holds, and nothing is left out.
    void ExpectAgreesWithStore(const TAgenda& agenda, const QString& from, const QString& to)
    {
        int total = 0;
        for (const QVariantMap& d : agenda.days) {
            const QString day = d[u"DTDIA"_s].toString();
            EXPECT_EQ(d[u"QTAGENDADIA"_s].toInt(), Sql(u"SELECT COUNT(*) FROM AGENDASALAO WHERE CDFILIAL = '0001' AND CDSALAOEVEN = ? AND DTINICIO >= ? AND DTINICIO <= ?"_s,
                                                        {d[u"CDSALAOEVEN"_s], day + u"T00:00:00"_s, day + u"T23:59:59"_s})
                                                        .toInt())
                << d[u"CDSALAOEVEN"_s].toString().toStdString() << " " << day.toStdString();
            total += d[u"QTAGENDADIA"_s].toInt();
        }
        EXPECT_EQ(total, Sql(u"SELECT COUNT(*) FROM AGENDASALAO WHERE CDFILIAL = '0001' AND DTINICIO >= ? AND DTINICIO <= ?"_s,
                             {from + u"T00:00:00"_s, to + u"T23:59:59"_s})
                             .toInt());
    }
};

using HallCalendar = HallCalendarBase<ServerFixture>;
using HallCalendarScreen = HallCalendarBase<ScriptedServerFixture>;

const QString kFull = u"Limite de agendamentos para o salão Jardim foi atingido. Operação bloqueada."_s;

} // namespace

// An approval books 106 (confirmed), an abandoned one leaves 105 held, 107's approval is
// refused by the day's limit, and cancelling 105 frees the day: after each step the calendar
// counts what the store holds, draws the hold apart and says what the approval would refuse.
TEST_P(HallCalendar, AgreesWithTheBookingsThroughApprovalsARefusalAndACancellation)
{
    SameDayForHall003();
    const QString from = u"2027-05-01"_s, to = u"2027-05-31"_s;
    TAgenda agenda = Agenda(from, to);
    ASSERT_EQ(agenda.halls.size(), 5);
    EXPECT_EQ(agenda.halls[2][u"NMSALAOEVEN"_s], u"Jardim"_s);
    EXPECT_EQ(agenda.halls[2][u"QTLIMAGENDIA"_s], 2);
    EXPECT_EQ(agenda.day("003", "2027-05-05")[u"QTPEDIDOS"_s], 3) << "three pending quotes ask for the hall that day";
    EXPECT_EQ(agenda.day("003", "2027-05-05")[u"QTAGENDADIA"_s], 0);
    EXPECT_EQ(agenda.entry("003", "0000000107")[u"IDTPAGENDA"_s], u"R"_s);
    EXPECT_EQ(agenda.entry("003", "0000000107")[u"DTINICIO"_s], u"2027-05-05T18:00:00"_s);
    EXPECT_FALSE(agenda.entry("003", "0000000107").contains(u"DSRECUSA"_s));
    // Hall 005 has no daily limit: the approval would refuse its request whatever the day holds.
    EXPECT_EQ(agenda.entry("005", "0000000112")[u"DSRECUSA"_s],
              u"Não há limite de agendamento parametrizado para o salão Varanda. Operação bloqueada."_s);

    ASSERT_EQ(Book("0000000106"), QString());
    Approve("0000000106");
    ASSERT_EQ(Book("0000000105"), QString());   // and the approval goes no further: a hold
    agenda = Agenda(from, to);
    ExpectAgreesWithStore(agenda, from, to);
    QVariantMap day = agenda.day("003", "2027-05-05");
    EXPECT_EQ(day[u"QTAGENDADIA"_s], 2);
    EXPECT_EQ(day[u"QTRESERVAS"_s], 1);
    EXPECT_EQ(day[u"IDLOTADO"_s], u"S"_s);
    const QVariantMap confirmed = agenda.entry("003", "0000000106");
    EXPECT_EQ(confirmed[u"IDTPAGENDA"_s], u"C"_s);
    EXPECT_EQ(confirmed[u"IDSITUORCEVE"_s], u"2"_s);
    EXPECT_EQ(confirmed[u"DTINICIO"_s], u"2027-05-05T08:00:00"_s);
    EXPECT_EQ(confirmed[u"DTFIM"_s], u"2027-05-05T11:00:00"_s);
    EXPECT_FALSE(confirmed.contains(u"DTVALRESESAL"_s));
    const QVariantMap hold = agenda.entry("003", "0000000105");
    EXPECT_EQ(hold[u"IDTPAGENDA"_s], u"P"_s);
    EXPECT_EQ(hold[u"DTVALRESESAL"_s], QDate::currentDate().addDays(kHoldDaysByDefault).toString(Qt::ISODate));
    EXPECT_FALSE(hold.contains(u"DSRECUSA"_s)) << "one other booking, under the limit of two";
    EXPECT_EQ(agenda.entry("003", "0000000107")[u"DSRECUSA"_s], kFull) << "said before anyone confirms its approval";

    EXPECT_EQ(Book("0000000107"), kFull);
    EXPECT_EQ(BookingsOf("0000000107"), 0);
    ExpectAgreesWithStore(Agenda(from, to), from, to);

    const QVariant version = Sql(u"SELECT NRVERSAOORC FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000105' AND NRSEQORCAEVE = '01'"_s);
    ASSERT_EQ(FailOf(Call(ServerObject::Orcamento, u"CancelaOrcamento"_s, {u"0001"_s, u"0000000105"_s, u"01"_s, u"Cliente desistiu"_s, version.toInt()})), QString());
    agenda = Agenda(from, to);
    ExpectAgreesWithStore(agenda, from, to);
    day = agenda.day("003", "2027-05-05");
    EXPECT_EQ(day[u"QTAGENDADIA"_s], 1);
    EXPECT_EQ(day[u"QTRESERVAS"_s], 0);
    EXPECT_EQ(day[u"IDLOTADO"_s], u"N"_s);
    EXPECT_TRUE(agenda.entry("003", "0000000105").isEmpty());
    EXPECT_FALSE(agenda.entry("003", "0000000107").contains(u"DSRECUSA"_s));
    EXPECT_EQ(Book("0000000107"), QString());
}

// A booking of the range's edge is counted on the day it begins, and a span that overlaps
// another booking is what the approval refuses: the demo's quote 111 asks for hall 002 at 20:00
// on the evening quote 900 holds it from 19:00, with client and guests shown.
TEST_P(HallCalendar, ShowsTheDaysClientAndGuestsAndTheOverlapTheApprovalRefuses)
{
    Exec(u"UPDATE ORCAEVENTO SET QTCONVORCEVE = 120 WHERE NRORCAEVENTO = '0000000900'"_s);
    const TAgenda agenda = Agenda(u"2027-03-20"_s, u"2027-03-20"_s);
    const QVariantMap booked = agenda.entry("002", "0000000900");
    EXPECT_EQ(booked[u"IDTPAGENDA"_s], u"C"_s);
    EXPECT_FALSE(booked[u"NMCLIENTE"_s].toString().isEmpty());
    EXPECT_EQ(booked[u"QTCONVORCEVE"_s], 120.0);
    EXPECT_EQ(agenda.entry("002", "0000000111")[u"DSRECUSA"_s],
              u"O salão Terraço já possui evento marcado para a data e hora do orçamento. Operação bloqueada."_s);
    EXPECT_EQ(Book("0000000111"), agenda.entry("002", "0000000111")[u"DSRECUSA"_s].toString());
    EXPECT_TRUE(Agenda(u"2027-03-21"_s, u"2027-03-27"_s).entry("002", "0000000900").isEmpty());
}

// An operator reads his own branch's calendar only, and a range the call cannot take is
// refused with what is wrong with it.
TEST_P(HallCalendar, RefusesAnotherBranchAndBadRanges)
{
    struct Case {
        const char* what;
        QVariantList args;
        QString refusal;
    };
    const Case cases[] = {
        {"another branch", {u"0002"_s, u"2027-05-01"_s, u"2027-05-31"_s}, u"a filial informada (0002) não é a da sessão (0001)"_s},
        {"the end before the start", {u"0001"_s, u"2027-05-31"_s, u"2027-05-01"_s}, u"A data final da agenda (01/05/2027) é anterior à inicial (31/05/2027)."_s},
        {"more than six weeks", {u"0001"_s, u"2027-05-01"_s, u"2027-06-12"_s},
         u"A agenda mostra no máximo 42 dias por consulta; de 01/05/2027 a 12/06/2027 são 43 dias."_s},
        {"a year", {u"0001"_s, u"2027-01-01"_s, u"2027-12-31"_s}, u"são 365 dias"_s},
        {"a date that does not exist", {u"0001"_s, u"2027-02-30"_s, u"2027-03-05"_s}, u"o argumento 2 deve ser uma data"_s},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(RefusalOf(c.args).contains(c.refusal)) << c.what << ": " << RefusalOf(c.args).toStdString();
    EXPECT_EQ(RefusalOf({u"0001"_s, u"2027-05-01"_s, u"2027-06-11"_s}), QString()) << "six weeks exactly";
}

// A hold lasts the branch's days; past them, two servers of one store release it once, the
// release is journalled and shown in the quote's history, and the approval books the hall
// again. A hold whose quote was approved meanwhile is a confirmed booking and stays.
TEST_P(HallCalendar, AHoldPastItsDateIsReleasedOnceByTwoServersAndJournalled)
{
    SameDayForHall003();
    Exec(u"UPDATE PARAMORCA SET QTDIAVALRESSAL = 3 WHERE CDFILIAL = '0001'"_s);
    const QDate today = QDate::currentDate();
    ASSERT_EQ(Book("0000000105"), QString());
    ASSERT_EQ(Book("0000000106"), QString());
    Approve("0000000106");
    const QString until = today.addDays(3).toString(Qt::ISODate) + u"T00:00:00"_s;
    EXPECT_EQ(Sql(u"SELECT DTVALRESESAL FROM SALAOORCA WHERE NRORCAEVENTO = '0000000105' AND NRSEQORCAEVE = '01'"_s).toString(), until);
    EXPECT_EQ(ReleaseExpiredHolds(*store, today.addDays(3)), 0) << "held through its last day";

    // A second server's store, on the same database.
    const QString url = store->dialect() == TStore::SQLite ? u"sqlite:"_s + dir.filePath(u"ore.db"_s) : qEnvironmentVariable("ORE_TEST_PG");
    TStore other(url);
    int released[2] = {0, 0};
    std::latch start(2);
    std::thread first([&] {
        start.arrive_and_wait();
        released[0] = ReleaseExpiredHolds(*store, today.addDays(4));
    });
    std::thread second([&] {
        start.arrive_and_wait();
        released[1] = ReleaseExpiredHolds(other, today.addDays(4));
    });
    first.join();
    second.join();
    EXPECT_EQ(released[0] + released[1], 1);
    EXPECT_EQ(ReleaseExpiredHolds(other, today.addDays(40)), 0) << "the approved quote's booking is not a hold";

    EXPECT_EQ(BookingsOf("0000000105"), 0);
    EXPECT_EQ(BookingsOf("0000000106"), 1);
    EXPECT_EQ(Sql(u"SELECT IDSITAGENSAL FROM SALAOORCA WHERE NRORCAEVENTO = '0000000105' AND NRSEQORCAEVE = '01'"_s).toString(), u"R"_s);
    const QString text = u"Salão 003 liberado: a reserva valia até %1 (1 agendamento(s) desfeito(s))."_s.arg(today.addDays(3).toString(u"dd/MM/yyyy"_s));
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM JORNAL WHERE NMMETODO = 'Reserva de salão vencida'"_s).toInt(), 1);
    EXPECT_EQ(Sql(u"SELECT DSMENSAGEM FROM JORNAL WHERE NMMETODO = 'Reserva de salão vencida' AND NRORCAEVENTO = '0000000105' AND NRSEQORCAEVE = '01'"_s)
                  .toString(),
              text);
    const QStringList history = Column(Call(kHost, u"HistoricoOrcamento"_s, {u"0001"_s, u"0000000105"_s}), "DSMENSAGEM");
    EXPECT_TRUE(history.contains(text)) << history.join(u" | "_s).toStdString();

    EXPECT_EQ(Book("0000000105"), QString()) << "the approval books it again";
    EXPECT_EQ(BookingsOf("0000000105"), 1);
}

// A server that serves releases the holds past their date by itself, in its housekeeping, by its
// own clock.
TEST_P(HallCalendar, AServingServerReleasesAHoldPastItsDateByItself)
{
    SameDayForHall003();
    ASSERT_EQ(Book("0000000105"), QString());
    TServerObjects other(*store);
    RegisterAll(other);
    other.SetClockAhead(qint64(kHoldDaysByDefault + 1) * 24 * 3600);
    TRpcServerOptions options;
    options.housekeepingMs = 50;
    const std::unique_ptr<TRpcServer> serving = other.Serve(options);
    serving->Listen();
    QDeadlineTimer deadline(10000);
    while (BookingsOf("0000000105") > 0 && !deadline.hasExpired())
        QThread::msleep(20);
    serving->Stop();
    EXPECT_EQ(BookingsOf("0000000105"), 0);
    EXPECT_EQ(Sql(u"SELECT COUNT(*) FROM JORNAL WHERE NMMETODO = 'Reserva de salão vencida' AND NRORCAEVENTO = '0000000105'"_s).toInt(), 1);
}

// The window: the week of a day with its hold apart, the full day standing out, the refusal the
// approval would make said beforehand, a double-click on a day of three quotes opening the one
// picked, and the month after it.
TEST_P(HallCalendarScreen, ShowsTheWeekAndOpensThePickedQuote)
{
    this->SameDayForHall003();
    ASSERT_EQ(this->Book("0000000106"), QString());
    this->Approve("0000000106");
    ASSERT_EQ(this->Book("0000000105"), QString());
    const QDate day(2027, 5, 5);
    TfrmAgendaSaloes form(u"0001"_s, day);
    QStringList opened;
    form.AbrirOrcamento = [&](const QString& number, const QString& sequence) { opened << number + u"/"_s + sequence; };
    form.Atualizar();
    EXPECT_FALSE(this->host->WaitShown());
    EXPECT_EQ(form.Periodo().from, QDate(2027, 5, 3));
    EXPECT_EQ(form.Periodo().to, QDate(2027, 5, 9));
    EXPECT_EQ(form.grdAgenda->rowCount(), 5);
    EXPECT_EQ(form.grdAgenda->columnCount(), 7);
    const QString until = QDate::currentDate().addDays(kHoldDaysByDefault).toString(u"dd/MM/yyyy"_s);
    EXPECT_EQ(form.TextoDoDia(u"003"_s, day).toStdString(),
              QStringList({u"2 de 2 agendado(s) – LOTADO"_s, u"● 08:00–11:00  106/01  Maria Souza, 150 conv."_s,
                           u"◐ reserva até %1: 12:00–15:00  105/01  Eventos Alfa, 150 conv."_s.arg(until),
                           u"○ pedido: 18:00–23:00  107/01  Eventos Alfa, 150 conv."_s, u"⚠ a aprovação recusará: "_s + kFull})
                  .join(u'\n')
                  .toStdString());
    EXPECT_TRUE(form.Lotado(u"003"_s, day));
    EXPECT_FALSE(form.Lotado(u"003"_s, day.addDays(1)));
    EXPECT_EQ(form.TextoDoDia(u"001"_s, day), QString());

    this->host->SetSteps(QJsonDocument::fromJson(R"([{"pick":"0000000107"}])").array());
    form.AbrirDia(2, int(form.Periodo().from.daysTo(day)));
    EXPECT_EQ(opened, QStringList{u"0000000107/01"_s});

    form.cbbPeriodo->setCurrentIndex(1);
    EXPECT_EQ(form.grdAgenda->columnCount(), 31);
    EXPECT_TRUE(form.Lotado(u"003"_s, day));
    form.Mover(1);
    EXPECT_EQ(form.Periodo().from, QDate(2027, 6, 1));
    EXPECT_EQ(form.grdAgenda->columnCount(), 30);
    EXPECT_EQ(form.TextoDoDia(u"003"_s, QDate(2027, 6, 5)), QString());
    EXPECT_FALSE(this->host->WaitShown());
}

SERVER_BACKENDS(HallCalendar);
SERVER_BACKENDS(HallCalendarScreen);
