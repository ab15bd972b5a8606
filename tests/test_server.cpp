// ore-server, method group by method group, over the demo data, on SQLite and PostgreSQL.
#include "ServerFixture.h"
#include "TestSupport.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "NetConnection.h"
#include "Variants.h"
#include "Wire.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <atomic>
#include <thread>

namespace {

// Takes element i of a payload array, always passing the same label to VarElement.
QVariant Element(const QVariant& payload, int i) { return VarElement(payload, i, QStringLiteral("teste")); }

// Server object names used throughout, as "unit.module" strings.
const QString kProc = QStringLiteral("ORE06400.rdmProcOrca");
const QString kAprova = QStringLiteral("ORE00400.rdmAprovaOrca");
const QString kFecha = QStringLiteral("ORE00800.rdmFechaOrca");
const QString kCont = QStringLiteral("ORE09000.rdmContratante");
const QString kExec = QStringLiteral("ORE02900.rdmExecProc");
const QString kHost = QStringLiteral("CRV.rdmHost");

// Builds the usual three-part key in the order branch, number, sequence, even though the number is
// the first parameter. Tests append extra arguments with <<.
QVariantList Key(const char* number, const char* sequence = "01", const char* branch = "0001")
{
    return {QString::fromLatin1(branch), QString::fromLatin1(number), QString::fromLatin1(sequence)};
}

// ------------------------------------------------------------------ rights and people

class ServerPeople : public ServerFixture {};
// Instantiates the suite over the store backends.
SERVER_BACKENDS(ServerPeople);

TEST_P(ServerPeople, RightsSalespeopleAndPasswords)
{
    // GetOperControle answers with two packets: element 0 carries the operator's rights list and
    // element 1 the launch rights.
    const QVariant own = Call(kProc, "GetOperControle", {"OPER1"});
    EXPECT_EQ(Column(Element(own, 0), "CDPROCHABAPROPE"), QStringList{"APROVAR FECHAR EXECUTAR"});
    EXPECT_EQ(Column(Element(own, 1), "CDPROCHABLANORE"), QStringList{"APROVAR"});
    EXPECT_EQ(Column(Call(kAprova, "GetOperadorAprov", {"OPER1"}), "CDVENDEDOR"), QStringList{"V01"});
    // ActAs switches the calling operator. OPER2 has no control row, so element 0 comes back
    // empty.
    ActAs("OPER2");
    EXPECT_TRUE(Column(Element(Call(kProc, "GetOperControle", {"OPER2"}), 0), "CDOPERADOR").isEmpty());
    EXPECT_EQ(Column(Call(kProc, "GetOperCadProd", {"OPER2"}), "IDCADPRPROCEORE"), QStringList{"N"});
    ActAs("OPER1");
    const QVariant supervisor = Call(kAprova, "GetSupervisor", {"V01"});
    EXPECT_EQ(Column(supervisor, "CDVENDEDOR"), QStringList{"S01"});
    EXPECT_EQ(Column(supervisor, "CDOPERADOR"), QStringList{"SUP1"});
    ActAs("GER1");
    EXPECT_EQ(Column(Call(kAprova, "GetVerifCargoOper", {"GER1"}), "IDCARGOVEND"), QStringList{"G"});
    ActAs("OPER1");
    EXPECT_EQ(Column(Call(kAprova, "GetVerifCargoOper", {"OPER1"}), "CDVENDEDORSUP"), QStringList{"S01"});

    // ConfSenha is case-sensitive: "SUP1" fails where "sup1" passes. An empty password and an
    // unknown operator are also refused.
    struct Case {
        const char* op;
        const char* password;
        bool confirmed;
    };
    for (const Case& c : {Case{"SUP1", "sup1", true}, Case{"SUP1", "SUP1", false}, Case{"SUP1", "", false}, Case{"NINGUEM", "x", false}})
        EXPECT_EQ(Call(kHost, "ConfSenha", {c.op, c.password}).toBool(), c.confirmed) << c.op << "/" << c.password;
    // The stored value is a prefixed pbkdf2-sha256 hash string and does not contain the plain
    // password.
    const QString stored = Sql("SELECT DSSENHAHASH FROM OPERADOR WHERE CDOPERADOR = 'SUP1'").toString();
    EXPECT_TRUE(stored.startsWith("pbkdf2-sha256$"));
    EXPECT_FALSE(stored.contains("sup1"));

    // ListaOrcamentos is filtered by branch: 0000000202 belongs to another branch and is left out.
    const QStringList quotes = Column(Call(kHost, "ListaOrcamentos", {"0001"}), "NRORCAEVENTO");
    EXPECT_TRUE(quotes.contains("0000000101"));
    EXPECT_FALSE(quotes.contains("0000000202"));   // another branch's
}

// ------------------------------------------------------------------ reading a quote

class ServerReading : public ServerFixture {};
SERVER_BACKENDS(ServerReading);

TEST_P(ServerReading, TheQuoteAndEverythingItHolds)
{
    const QVariant quote = Call(kProc, "GetOrcaEvento", Key("0000000101"));
    EXPECT_EQ(Column(quote, "CDCLIENTE"), QStringList{"J11222333000181"});
    EXPECT_EQ(Column(quote, "VRPEMAXDESVE"), QStringList{"10"});
    // DTEVENTO comes back as text in dd/MM/yyyy HH:mm:ss form.
    EXPECT_EQ(Column(quote, "DTEVENTO"), QStringList{"10/03/2027 20:00:00"});
    // FailOf returns the failure text, which names the key as branch/number/sequence.
    EXPECT_EQ(FailOf(Call(kProc, "GetOrcaEvento", Key("0000009999"))), "Orçamento 0001/0000009999/01 não encontrado.");

    const QVariant geral = Call(kAprova, "GetGeral", Key("0000000101"));
    // GetGeral answers with eight packets. These checks use element 0 for items, 2 for options, 3
    // for totals, 4 for shifts, 5 for the observation text and 7 for the client block. In element
    // 3 the net total is 460 + 900 + 3000 = 4360.
    ASSERT_EQ(geral.toList().size(), 8);
    EXPECT_EQ(Column(Element(geral, 0), "CDPRODUTO"), (QStringList{"P001", "M003"}));
    EXPECT_EQ(Column(Element(geral, 2), "VRTOTALOPCAO"), QStringList{"460"});
    EXPECT_EQ(Column(Element(geral, 3), "VRTOTALITEM"), QStringList{"460"});
    EXPECT_EQ(Column(Element(geral, 3), "VRTOTALMAO"), QStringList{"900"});
    EXPECT_EQ(Column(Element(geral, 3), "VRSALAO"), QStringList{"3000"});
    EXPECT_EQ(Column(Element(geral, 3), "VRTOTALLIQ"), QStringList{"4360"});
    EXPECT_EQ(Column(Element(geral, 4), "NRTURNO"), QStringList{"01"});
    EXPECT_EQ(Column(Element(geral, 5), "TXOBSEXTOREV"), QStringList{"Cardápio conforme degustação."});
    EXPECT_TRUE(Column(Element(geral, 7), "NRINSJURORCA").isEmpty());
    EXPECT_EQ(Column(Element(Call(kAprova, "GetGeral", Key("0000000104")), 7), "NMPAIS"), QStringList{"Brasil"});

    EXPECT_EQ(Column(Call(kAprova, "GetSalao", Key("0000000102")), "NMSALAOEVEN"), (QStringList{"Salão Nobre", "Jardim"}));
    EXPECT_EQ(Column(Call(kAprova, "GetOpcao", Key("0000000102")), "VRTOTALOPCAO"), (QStringList{"450", "560"}));
    EXPECT_EQ(Column(Element(Call(kProc, "GetPercDescVend", Key("0000000103")), 0), "VRPEMAXDESVE"), QStringList{"10"});
    EXPECT_EQ(Column(Element(Call(kProc, "GetPercDescVend", Key("0000000103")), 1), "IDTPTRATDESCORE"), QStringList{"A"});
    // GetVerifOrcaPend takes a fourth argument, here 1. Quote 0000000105 finds 0000000106 pending,
    // while 0000000101 finds nothing.
    EXPECT_EQ(Column(Call(kAprova, "GetVerifOrcaPend", Key("0000000105") << 1), "NRORCAEVENTO"), QStringList{"0000000106"});
    EXPECT_TRUE(Column(Call(kAprova, "GetVerifOrcaPend", Key("0000000101") << 1), "NRORCAEVENTO").isEmpty());
    EXPECT_EQ(Column(Call(kProc, "GetVerifOrcaExec", Key("0000000106")), "NRORCAEVENTO"), QStringList{"0000000105"});
    EXPECT_TRUE(Column(Call(kAprova, "GetInsOrca", Key("0000000104")), "CDCLIENTE").isEmpty());
    EXPECT_EQ(Column(Call(kAprova, "GetPropostasPgto", Key("0000000110")), "NRPROPOSTAPGTO"), (QStringList{"0000000001", "0000000002"}));
    EXPECT_EQ(Column(Call(kProc, "GetEndContOrca", Key("0000000201")), "CDCLICONTORC"), QStringList{"F12345678909"});
    EXPECT_EQ(Column(Call(kAprova, "GetCliente", {"J11222333000181"}), "NMMUNICIPIO"), QStringList{"Recife"});
    EXPECT_EQ(Column(Call(kAprova, "GetEndeClie", {"J11222333000181"}), "NMBAIRRO"), (QStringList{"Casa Forte", "Carmo"}));
    EXPECT_EQ(Column(Call(kAprova, "GetEndSalao", Key("0000000102")), "DSENDSALAOEV"),
              (QStringList{"Av. Boa Viagem, 1000", "Av. Boa Viagem, 1000, térreo"}));
    // getParamOrcaEve takes no arguments and is named with a lower-case g.
    EXPECT_EQ(Column(Call(kExec, "getParamOrcaEve"), "IDGERREQEXECORE"), QStringList{"P"});
}

// Reads on PostgreSQL end after their answers: the next read still sees what was written
// since, and nothing read keeps a lock once the answer is in (a table lock, which any read of
// the table still open would hold off past the store's lock time limit, is had).
TEST_P(ServerReading, AnAnsweredReadHoldsNeitherItsSnapshotNorItsLocks)
{
    // Only PostgreSQL runs this test. The other backends skip it.
    if (store->dialect() != TStore::PostgreSQL)
        GTEST_SKIP() << "the deferred end of a read is PostgreSQL's";
    ActAs(QStringLiteral("OPER2"));
    // The value goes S, N, S. Each read must see the update committed just before it; returning to
    // S shows a read is not answered from an earlier snapshot.
    for (const char* value : {"S", "N", "S"}) {
        Exec("UPDATE OPERADOR SET IDCADPRPROCEORE = ? WHERE CDOPERADOR = 'OPER2'", {value});
        const QVariant answer = Call(kProc, "GetOperCadProd", {"OPER2"});
        ASSERT_EQ(FailOf(answer), "");
        EXPECT_EQ(Column(answer, "IDCADPRPROCEORE"), QStringList{value});
    }
    // An exclusive table lock can only be had if no earlier read of OPERADOR still holds a lock.
    // Getting it without an exception shows the reads have ended.
    EXPECT_NO_THROW(store->transaction([](QSqlDatabase& db) { ::Run(db, "LOCK TABLE OPERADOR IN ACCESS EXCLUSIVE MODE"); }));
}

TEST_P(ServerReading, TheLongFormsReadARangeOfNumbersEverySequence)
{
    // The long GetOrcaEvento form: the branch, the first and last number, four zeros and six empty
    // strings, then the situation at index 13. The list is padded with "" up to count, which is 17
    // for the closing object and 16 for the execution object.
    auto longForm = [&](const QString& object, int count, const char* from, const char* to, const char* situation) {
        QVariantList args{"0001", from, to, 0, 0, 0, 0, "", "", "", "", "", "", situation};
        while (args.size() < count)
            args << "";
        return Column(Element(Call(object, "GetOrcaEvento", args), 0), "NRSEQORCAEVE");
    };
    // An empty situation and "1" both return the two sequences of 0000000101, while "2" returns
    // none.
    EXPECT_EQ(longForm(kFecha, 17, "0000000101", "0000000101", ""), (QStringList{"01", "02"}));
    EXPECT_EQ(longForm(kFecha, 17, "0000000101", "0000000101", "1"), (QStringList{"01", "02"}));
    EXPECT_TRUE(longForm(kFecha, 17, "0000000101", "0000000101", "2").isEmpty());
    // The range 0000000301 to 0000000303 at situation "3" yields one row per quote, each with
    // sequence 01.
    EXPECT_EQ(longForm(kExec, 16, "0000000301", "0000000303", "3"), (QStringList{"01", "01", "01"}));
    const QVariant record = Element(Call(kFecha, "GetOrcaEvento", {"0001", "0000000201", "0000000201", 0, 0, 0, 0, "", "", "", "", "", "", "2", "", "", ""}), 0);
    EXPECT_EQ(Column(record, "NMFANTCONT"), QStringList{"Maria Souza"});
    EXPECT_EQ(Column(record, "NMFILIAL"), QStringList{"Buffet Central"});
}

// ------------------------------------------------------------------ hall scheduling

class ServerHalls : public ServerFixture {};
SERVER_BACKENDS(ServerHalls);

TEST_P(ServerHalls, CodedAnswersOfTheHallCheck)
{
    struct Case {
        const char* quote;
        // Any setUp SQL stays in the store for the cases after it, so the only case that needs one
        // is kept last.
        const char* setUp;   // SQL run first, or nullptr
        const char* answer;
    };
    // Answers are "OK" or a code and the hall name joined by "|".
    const Case cases[] = {
        {"0000000101", nullptr, "OK"},
        {"0000000111", nullptr, "DTA_HRA_MARC|Terraço"},
        {"0000000112", nullptr, "N_LIMITE_DEF|Varanda"},
        {"0000000104", nullptr, "OK"},   // the demo quotes whose point lies elsewhere pass the hall check
        {"0000000108", nullptr, "OK"},
        {"0000000110", nullptr, "OK"},
        // the hall's day is full: two bookings where the limit is two
        {"0000000101", "INSERT INTO AGENDASALAO VALUES ('0001', '001', '2027-03-10T08:00:00', '2027-03-10T10:00:00', '0000000701', '01'), "
                       "('0001', '001', '2027-03-10T11:00:00', '2027-03-10T12:00:00', '0000000801', '01')",
         "ACIMA_LIMITE|Salão Nobre"},
    };
    for (const Case& c : cases) {
        if (c.setUp)
            Exec(QString::fromLatin1(c.setUp));
        EXPECT_EQ(Call(kAprova, "GetVerifSalao", Key(c.quote) << "").toString(), QString::fromUtf8(c.answer)) << c.quote;
    }
    // A hall the operator did not keep is not checked.
    EXPECT_EQ(Call(kAprova, "GetVerifSalao", Key("0000000111") << "'001'").toString(), "OK");
}

// The intervals are half-open. An event starting at 23:00 touches the booking's end and passes.
// One at 22:59 overlaps by a minute. 16:00 for 3 hours ends at 19:00, exactly at the booking's
// start, and passes too.
TEST_P(ServerHalls, TouchingTimesDoNotOverlap)
{
    // Hall 002 is held from 19:00 to 23:00; an event from 23:00 may have it, one from 22:59 may not.
    Exec("UPDATE ORCAEVENTO SET DTEVENTO = '2027-03-20T23:00:00' WHERE NRORCAEVENTO = '0000000111'");
    EXPECT_EQ(Call(kAprova, "GetVerifSalao", Key("0000000111") << "").toString(), "OK");
    Exec("UPDATE ORCAEVENTO SET DTEVENTO = '2027-03-20T22:59:00' WHERE NRORCAEVENTO = '0000000111'");
    EXPECT_EQ(Call(kAprova, "GetVerifSalao", Key("0000000111") << "").toString(), "DTA_HRA_MARC|Terraço");
    Exec("UPDATE ORCAEVENTO SET DTEVENTO = '2027-03-20T16:00:00', QTHREVENTO = 3 WHERE NRORCAEVENTO = '0000000111'");
    EXPECT_EQ(Call(kAprova, "GetVerifSalao", Key("0000000111") << "").toString(), "OK");
}

TEST_P(ServerHalls, OnlyOneOfManyApprovalsBooksTheSameHallAndTime)
{
    // Eight pending quotes want hall 001 on the same evening; two servers share the store, each
    // running calls on several workers at once.
    for (int i = 0; i < 8; ++i) {
        // Quote numbers 0000000950 to 0000000957, each pending at the same date and time, each
        // asking for hall 001.
        const QString number = QStringLiteral("000000095%1").arg(i);
        Exec("INSERT INTO ORCAEVENTO (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, IDSITUORCEVE, DTEVENTO, QTHREVENTO, CDVENDEDOR) "
             "VALUES ('0001', ?, '01', '1', '2027-10-10T20:00:00', 4, 'V01')", {number});
        Exec("INSERT INTO SALAOORCA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, CDSALAOEVEN, IDSITAGENSAL, VRCOBAGENSALAO) VALUES ('0001', ?, '01', '001', 'R', 3000)",
             {number});
    }
    // A second server dispatches to the same objects and store with four workers, so the bookings
    // race across two servers as well as across threads.
    TRpcServer second([this](const TRpcRequest& r) { return objects->Dispatch(r); }, {.workers = 4});
    second.Listen();
    const quint16 ports[] = {server->Port(), second.Port()};
    // A failure value counts as refused. An exception counts as broken, which must never happen.
    std::atomic<int> booked{0}, refused{0}, broken{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&, i] {
            TNetConnection net(nullptr, QStringLiteral("netAprovacao"), kAprova);
            net.Host = QStringLiteral("127.0.0.1");
            // Even-numbered clients call the first server and odd-numbered clients the second.
            net.Port = ports[i % 2];
            try {
                const QVariant r = net.Call("SetSalao", {"0001", QStringLiteral("000000095%1").arg(i), "01", ""});
                (VarIsFail(r) ? refused : booked)++;
            } catch (...) {
                broken++;
            }
        });
    for (auto& t : clients)
        t.join();
    // The second server is stopped only after every client thread has joined.
    second.Stop();
    // Eight calls in total: exactly one booking and seven refusals (1 + 7 = 8).
    EXPECT_EQ(booked.load(), 1);
    EXPECT_EQ(refused.load(), 7);
    EXPECT_EQ(broken.load(), 0);
    // Only one row exists for hall 001 at that start time.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM AGENDASALAO WHERE CDSALAOEVEN = '001' AND DTINICIO = '2027-10-10T20:00:00'").toInt(), 1);
}

TEST_P(ServerHalls, ReadersDuringWritesSeeOneMomentOfTheQuote)
{
    // A writer moves value between the items and the labour of 0000000101, in transactions that
    // keep the quote's gross total; readers running beside it must never see half a move.
    Exec("UPDATE ITEMORCA SET VRITEMORCEVE = 150 WHERE NRORCAEVENTO = '0000000101' AND NRSEQORCAEVE = '01'");
    Exec("DELETE FROM MAOOBRA WHERE NRORCAEVENTO = '0000000101' AND NRSEQORCAEVE = '01'");
    Exec("INSERT INTO MAOOBRA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO, QTPRODMOBRA, VRCOBRMOBRA) "
         "VALUES ('0001', '0000000101', '01', '01', 'L001', 10, 150)");
    // The total that every concurrent read must keep seeing.
    const double total = Column(Element(Call(kAprova, "GetGeral", Key("0000000101")), 3), "VRTOTALORCA").value(0).toDouble();
    ASSERT_GT(total, 0);
    std::atomic<bool> writing{true};
    std::atomic<int> moves{0};
    std::thread writer([&] {
        // The writer uses its own store on the same URL, so its transactions run beside the
        // server's reads.
        TStore own(store->url());
        const QString item = Sql("SELECT MIN(NRITEMORCEVE) FROM ITEMORCA WHERE NRORCAEVENTO = '0000000101' AND NRSEQORCAEVE = '01'").toString();
        for (int i = 0; writing && i < 400; ++i) {
            // The step alternates +1 and -1, so quantities swing by one unit and never drift.
            const double step = i % 2 ? -1 : 1;
            // Both updates share one transaction, so a reader sees either both halves of a move or
            // neither.
            own.transaction([&](QSqlDatabase& db) {
                ::Run(db, QStringLiteral("UPDATE ITEMORCA SET QTITEMORCEVE = QTITEMORCEVE + ? WHERE NRORCAEVENTO = '0000000101' AND NRSEQORCAEVE = '01' "
                                         "AND NRITEMORCEVE = ?"),
                      {step, item});
                ::Run(db, QStringLiteral("UPDATE MAOOBRA SET QTPRODMOBRA = QTPRODMOBRA - ? WHERE NRORCAEVENTO = '0000000101' AND NRSEQORCAEVE = '01'"),
                      {step});
            });
            ++moves;
        }
    });
    int reads = 0;
    // Reads continue until the writer has made its 400 moves or 2000 reads are done. The assertion
    // stops at the first torn read.
    while (moves < 400 && reads < 2000) {
        const QVariant geral = Call(kAprova, "GetGeral", Key("0000000101"));
        ASSERT_DOUBLE_EQ(Column(Element(geral, 3), "VRTOTALORCA").value(0).toDouble(), total) << "after " << moves << " moves";
        ++reads;
    }
    // Stops the writer early if the reads ran out first.
    writing = false;
    writer.join();
    EXPECT_GT(moves.load(), 0);
    EXPECT_GT(reads, 0);
}

// ------------------------------------------------------------------ approval

class ServerApproval : public ServerFixture {};
SERVER_BACKENDS(ServerApproval);

TEST_P(ServerApproval, ChoicesBookingsAndTheApprovalItself)
{
    // halls and options kept
    const QVariant halls = Call(kAprova, "GetSalao", Key("0000000102"));
    // SetEscolhaSalao takes the halls packet and a quoted list of the halls kept, and returns only
    // those.
    EXPECT_EQ(Column(Call(kAprova, "SetEscolhaSalao", {halls, "'003'"}), "CDSALAOEVEN"), QStringList{"003"});
    EXPECT_EQ(Column(Call(kAprova, "SetOpcao", Key("0000000102") << "'02'" << 10.0 << "A"), "NROPCAITOREV"), QStringList{"02"});
    // The items total becomes 560, the total GetOpcao gives for option 02, which was kept just
    // above.
    EXPECT_EQ(Column(Element(Call(kAprova, "GetGeral", Key("0000000102")), 3), "VRTOTALITEM"), QStringList{"560"});

    // the booking, then the same booking again by another quote
    EXPECT_EQ(Call(kAprova, "SetSalao", Key("0000000101") << "J11222333000181").toBool(), true);
    EXPECT_EQ(Column(Call(kAprova, "GetSalao", Key("0000000101")), "IDSITAGENSAL"), QStringList{"A"});
    // 0000000111 overlaps an existing booking of Terraço and is refused.
    EXPECT_EQ(FailOf(Call(kAprova, "SetSalao", Key("0000000111") << "")),
              "O salão Terraço já possui evento marcado para a data e hora do orçamento. Operação bloqueada.");

    // 0000000110 has proposal 0000000002 as its newest, and 0000000101 has none, which gives an
    // empty string.
    EXPECT_EQ(Call(kAprova, "NrPropostaPgto", Key("0000000110")).toString(), "0000000002");
    EXPECT_EQ(Call(kAprova, "NrPropostaPgto", Key("0000000101")).toString(), "");

    EXPECT_TRUE(Call(kAprova, "SetModPgto", {"02", "0001", "0000000101", "F12345678909", "J11222333000181", "C"}).toBool());
    // SetModPgto writes both sequences of the quote, so two rows carry the mode.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000101' AND CDMODPGTO = '02'").toInt(), 2);   // both sequences
    EXPECT_TRUE(Call(kAprova, "SetEndCliente", Key("0000000108") << "Rua Nova, 1" << "1058" << "PE" << "2611" << "" << "" << "T" << "Casa").toBool());
    EXPECT_EQ(Column(Call(kProc, "GetOrcaEvento", Key("0000000108")), "SGESTADO"), QStringList{"PE"});
    EXPECT_TRUE(Call(kFecha, "SetClieContratante", {"J44555666000199", "0001", "0000000108"}).toBool());
    ActAs("SUP1");   // a supervisor gives the commercial approval in his own name, without anyone's word
    EXPECT_TRUE(Call(kAprova, "SetAprovComercial", Key("0000000101") << QDate(2026, 12, 10) << "S01").toBool());
    ActAs("OPER1");

    // Fourteen arguments, the count that SetAprova requires according to the bad-input test.
    const QVariantList approval{"0000000101", "01", "0001", "OPER1", "Av. Boa Viagem, 1000", "1058", "PE", "2611", "0000000001", "", "T",
                                "J11222333000181", "'0000000001'", ""};
    EXPECT_TRUE(Call(kAprova, "SetAprova", approval).toBool());
    // The situation and the proposal number concatenated: "2" + "0000000001".
    EXPECT_EQ(Sql("SELECT IDSITUORCEVE || NRPROPOSTAPGTO FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000101' AND NRSEQORCAEVE = '01'").toString(),
              "20000000001");
    // A second approval is refused because the quote is no longer pending.
    EXPECT_EQ(FailOf(Call(kAprova, "SetAprova", approval)), "Orçamento 0001/0000000101/01 não está pendente. Operação bloqueada.");
    EXPECT_TRUE(Call(kProc, "SetVdCustoFixo", Key("0000000101")).toBool());
    EXPECT_DOUBLE_EQ(Sql("SELECT VRCUSTOFIXO FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000101' AND NRSEQORCAEVE = '01'").toDouble(), 523.2);
}

// ------------------------------------------------------------------ closing

class ServerClosing : public ServerFixture {};
SERVER_BACKENDS(ServerClosing);

// Loads the packet, marks the row with the given sequence by setting IDMARCADO to "S", and returns
// the whole packet. If no row has that sequence, the packet comes back unmarked.
QVariant Marked(const QVariant& packet, const char* sequence)
{
    TClientDataSet ds;
    ds.SetData(packet);
    if (ds.Locate("NRSEQORCAEVE", QString::fromLatin1(sequence))) {
        ds.Edit();
        ds.FieldByName("IDMARCADO")->SetAsString("S");
        ds.Post();
    }
    return ds.DataVariant();
}

TEST_P(ServerClosing, ContractingClientsAndTheClosing)
{
    EXPECT_EQ(Column(Call(kCont, "GetExisteContratante", Key("0000000201")), "CDCLIENCONTORCA"), QStringList{"F12345678909"});
    // Null elements mean no discrepancy was found. After the update below, the same calls return
    // codes instead.
    EXPECT_TRUE(VarIsNull(Element(Call(kCont, "GetVdValor", Key("0000000201")), 0)));
    EXPECT_TRUE(VarIsNull(Element(Call(kCont, "GetVdTipoEveCustEfet", Key("0000000201")), 1)));
    EXPECT_EQ(Column(Element(Call(kCont, "GetContratante", Key("0000000201")), 0), "NMFANTCLIE"), QStringList{"Maria Souza"});
    EXPECT_TRUE(Call(kCont, "GetQtContratantes", Key("0000000201")).toBool());
    EXPECT_TRUE(Column(Call(kCont, "GetExisteContratante", Key("0000000101")), "CDCLIENCONTORCA").isEmpty());
    EXPECT_FALSE(Call(kCont, "GetQtContratantes", Key("0000000101")).toBool());

    // Taking 0.01 off the value and setting the guests to 100 makes the contracting clients
    // disagree with the quote.
    Exec("UPDATE CONTRATANTE SET VRRECECONTOREV = VRRECECONTOREV - 0.01, QTCONVCONTOREV = 100 WHERE NRORCAEVENTO = '0000000201'");
    EXPECT_EQ(Element(Call(kCont, "GetVdValor", Key("0000000201")), 0).toString(), "VALORSEQ_DIFER_VRORCA");
    EXPECT_EQ(Element(Call(kCont, "GetVdTipoEveCustEfet", Key("0000000201")), 1).toString(), "CONV_DIF");

    auto record = [&](const char* branch, const char* number) {
        // The closing form of GetOrcaEvento at situation "2", reduced to the record packet.
        return Element(Call(kFecha, "GetOrcaEvento", {branch, number, number, 0, 0, 0, 0, "", "", "", "", "", "", "2", "", "", ""}), 0);
    };
    // An unmarked packet is refused outright.
    EXPECT_EQ(FailOf(Call(kFecha, "FecharOrca", {record("0001", "0000000201"), "OPER1", Null()})), "Nenhum orçamento marcado para fechamento.");
    // A marked packet closes: the situation goes from 2 to 3 and the closing operator is stored.
    EXPECT_TRUE(Call(kFecha, "FecharOrca", {Marked(record("0001", "0000000201"), "01"), "OPER1", Null()}).toBool());
    EXPECT_EQ(Sql("SELECT IDSITUORCEVE FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000201'").toString(), "3");
    EXPECT_EQ(Sql("SELECT CDOPERFECH FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000201'").toString(), "OPER1");
}

TEST_P(ServerClosing, AMissingClosingParameterIsItsKey)
{
    auto close = [&](const char* branch, const char* number) {
        // Each branch is closed by one of its own operators, set through ActAs.
        const QString operatorCode = QLatin1String(branch) == QLatin1String("0001") ? QStringLiteral("OPER1") : QStringLiteral("GER1");   // one of the branch's
        ActAs(operatorCode, QString::fromLatin1(branch));
        const QVariant rec = Element(Call(kFecha, "GetOrcaEvento", {branch, number, number, 0, 0, 0, 0, "", "", "", "", "", "", "2", "", "", ""}), 0);
        try {
            // Returns an empty string when the closing succeeds, otherwise the remote error
            // message.
            Call(kFecha, "FecharOrca", {Marked(rec, "01"), operatorCode, Null()});
            return QString();
        } catch (const ERemoteError& e) {
            return e.message();
        }
    };
    // Branch 0002 lacks its parameters and is refused with the branch in the key.
    EXPECT_EQ(close("0002", "0000000202"), "N_PARAM_PED|0002");
    struct Case {
        const char* column;
        const char* key;
    };
    // The nulled columns accumulate. With CDTPCTREC and CDSERIE both null the answer is
    // N_PARAM_SERIE, and with all three null it is N_PARAM_TIPOOPER, so the later column is
    // checked before the earlier ones.
    for (const Case& c : {Case{"CDTPCTREC", "N_PARAM_TPCTREC|01"}, Case{"CDSERIE", "N_PARAM_SERIE"}, Case{"CDTIPOOPER", "N_PARAM_TIPOOPER"}}) {
        Exec(QStringLiteral("UPDATE PARAMORCA SET %1 = NULL WHERE CDFILIAL = '0001'").arg(QString::fromLatin1(c.column)));
        EXPECT_EQ(close("0001", "0000000201"), QString::fromLatin1(c.key));
    }
    // Every closing failed, so the quote is still at situation 2.
    EXPECT_EQ(Sql("SELECT IDSITUORCEVE FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000201'").toString(), "2");   // nothing kept
}

// ------------------------------------------------------------------ execution

class ServerExecution : public ServerFixture {
protected:
    // An execution record at the given situation, with sequence 01 marked for processing.
    QVariant Packet(const char* number, const char* situation)
    {
        const QVariant rec = Element(Call(kExec, "GetOrcaEvento", {"0001", number, number, 0, 0, 0, 0, "", "", "", "", "", "", situation, "", ""}), 0);
        return Marked(rec, "01");
    }
    // The arguments are the packet, the operator, the new-client packet, the department kind and
    // the branch. The byref map receives any by-reference results.
    QVariantList Generate(const char* method, const char* number, const char* situation, const char* kind, QMap<int, QVariant>* byref = nullptr,
                          const QVariant& newClient = Null())
    {
        return Call(kExec, method, {Packet(number, situation), "OPER1", newClient, kind, "0001"}, byref).toList();
    }
};
SERVER_BACKENDS(ServerExecution);

TEST_P(ServerExecution, OrdersForBothDepartmentsMoveTheSituation)
{
    // Nine elements come back. The first seven are obstacle lists, all empty here, and element 8
    // is the outcome. Production moves the quote from 3 to 4, and materials then move it from 4 to
    // 6.
    const QVariantList production = Generate("FecharOrca", "0000000301", "3", "P");
    ASSERT_EQ(production.size(), 9);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(production[i].value<TDataPacket>().rowCount(), 0) << "list " << i;
    EXPECT_TRUE(production[8].toBool());
    EXPECT_EQ(Sql("SELECT IDSITUORCEVE FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000301'").toString(), "4");
    const QVariantList materials = Generate("ExecOrcaComposicaoMat", "0000000301", "4", "M");
    EXPECT_TRUE(materials[8].toBool());
    EXPECT_EQ(Sql("SELECT IDSITUORCEVE FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000301'").toString(), "6");
    // by composition the cake became its flour and sugar
    EXPECT_DOUBLE_EQ(Sql("SELECT I.QTITEM FROM ITEMPEDIDO I JOIN PEDIDO P ON P.NRPEDIDO = I.NRPEDIDO "
                         "WHERE P.NRORCAEVENTO = '0000000301' AND I.CDPRODUTO = 'M001'").toDouble(), 4.0);
    // No replacing order is left to announce.
    EXPECT_TRUE(Column(Call(kExec, "GetExibeNovoPed", Key("0000000301")), "PEDIDO_NOVO").isEmpty());
}

TEST_P(ServerExecution, ByCompositionTheComposedProductIsMadeAndItsPartsSent)
{
    // The cake (P002, production) is made of flour and sugar (materials).
    auto ordered = [&](const char* department, const char* product) {
        return Sql("SELECT COALESCE(SUM(I.QTITEM), 0) FROM ITEMPEDIDO I JOIN PEDIDO P ON P.NRPEDIDO = I.NRPEDIDO "
                   "WHERE P.NRORCAEVENTO = '0000000301' AND P.IDDEPTO = ? AND I.CDPRODUTO = ?",
                   {QString::fromLatin1(department), QString::fromLatin1(product)})
            .toDouble();
    };
    // Production orders the cake P002 itself (2) and none of its flour. Materials then order the
    // flour M001 (4) and no cake.
    EXPECT_TRUE(Generate("ExecOrcaComposicao", "0000000301", "3", "P")[8].toBool());
    EXPECT_DOUBLE_EQ(ordered("P", "P002"), 2.0);
    EXPECT_DOUBLE_EQ(ordered("P", "M001"), 0.0);
    EXPECT_TRUE(Generate("ExecOrcaComposicaoMat", "0000000301", "4", "M")[8].toBool());
    EXPECT_DOUBLE_EQ(ordered("M", "M001"), 4.0);
    EXPECT_DOUBLE_EQ(ordered("M", "P002"), 0.0);
    EXPECT_EQ(Sql("SELECT IDSITUORCEVE FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000301'").toString(), "6");
}

TEST_P(ServerExecution, OnlyTheLastRunsReplacingOrderIsAnnounced)
{
    // 0000000303's production order was expedited and the quote grew; it also gets materials.
    Exec("INSERT INTO ITEMORCA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRITEMORCEVE, NROPCAITOREV, CDPRODUTO, QTITEMORCEVE, VRITEMORCEVE, "
         "VRDESCITOREV, VRACREITOREV) VALUES ('0001', '0000000303', '01', '0000000099', '01', 'M003', 10, 8, 0, 0)");
    // The production run replaces the order that was already expedited. The new order, with
    // NRPEDIDOORIG set, is what GetExibeNovoPed announces.
    Generate("FecharOrca", "0000000303", "3", "P");
    const QString replacing = Sql("SELECT NRPEDIDO FROM PEDIDO WHERE NRORCAEVENTO = '0000000303' AND NRPEDIDOORIG IS NOT NULL").toString();
    ASSERT_FALSE(replacing.isEmpty());
    EXPECT_EQ(Column(Call(kExec, "GetExibeNovoPed", Key("0000000303")), "PEDIDO_NOVO"), QStringList{replacing});
    // After the materials run nothing is announced any more, and the quote ends at 6.
    Generate("FecharOrca", "0000000303", "4", "M");
    EXPECT_TRUE(Column(Call(kExec, "GetExibeNovoPed", Key("0000000303")), "PEDIDO_NOVO").isEmpty());
    EXPECT_EQ(Sql("SELECT IDSITUORCEVE FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000303'").toString(), "6");
}

TEST_P(ServerExecution, ASecondRequisitionRunAddsOnlyWhatTheQuoteGained)
{
    auto requisition = [&] { return Call(kExec, "GeraReqOrcaEve", {Packet("0000000501", "5"), "0001", "OPER1"}).toList(); };
    auto requisitions = [&] { return Sql("SELECT COUNT(*) FROM PEDIDO WHERE NRORCAEVENTO = '0000000501' AND IDTIPOGER = 'R'").toInt(); };
    // Running twice over the same quote leaves a single requisition.
    requisition();
    requisition();
    EXPECT_EQ(requisitions(), 1);
    Exec("INSERT INTO ITEMORCA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRITEMORCEVE, NROPCAITOREV, CDPRODUTO, QTITEMORCEVE, VRITEMORCEVE, "
         "VRDESCITOREV, VRACREITOREV) VALUES ('0001', '0000000501', '01', '0000000099', '01', 'P001', 10, 1.5, 0, 0)");
    requisition();
    EXPECT_EQ(requisitions(), 2);
    // The second requisition carries only the 10 units of the item added to the quote.
    EXPECT_DOUBLE_EQ(Sql("SELECT I.QTITEM FROM ITEMPEDIDO I WHERE I.NRPEDIDO = (SELECT MAX(NRPEDIDO) FROM PEDIDO WHERE NRORCAEVENTO = '0000000501')")
                         .toDouble(),
                     10.0);
}

TEST_P(ServerExecution, WhatStandsInTheWayIsListed)
{
    // Obstacles are listed by position: element 0 holds errors, while elements 1 and 5 hold
    // products. The quote stays at 3.
    const QVariantList r = Generate("FecharOrca", "0000000302", "3", "P");
    EXPECT_EQ(Column(r[0], "CDERRO"), QStringList{"VRPREUNITPED"});
    EXPECT_EQ(Column(r[1], "NMPRODUTO"), QStringList{"Decoração floral"});
    EXPECT_EQ(Column(r[5], "NMPRODUTO"), QStringList{"Doces finos"});
    EXPECT_EQ(Sql("SELECT IDSITUORCEVE FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000302'").toString(), "3");

    // Without CDTPCUSTEXP, element 6 reports IDCUSEXP.
    Exec("UPDATE PARAMORCA SET CDTPCUSTEXP = NULL WHERE CDFILIAL = '0001'");
    const QVariantList m = Generate("FecharOrca", "0000000301", "3", "M");
    EXPECT_EQ(Column(m[6], "CDERRO"), QStringList{"IDCUSEXP"});
    // nothing of the department in the quote
    Exec("UPDATE PARAMORCA SET CDTPCUSTEXP = '001' WHERE CDFILIAL = '0001'");
    // Only P001 is left, so a materials run finds nothing of its department and element 4 says so.
    Exec("DELETE FROM ITEMORCA WHERE NRORCAEVENTO = '0000000301' AND CDPRODUTO <> 'P001'");
    EXPECT_EQ(Column(Generate("FecharOrca", "0000000301", "3", "M")[4], "IDTIPODEPTO"), QStringList{"M"});
}

TEST_P(ServerExecution, AGrownQuoteGetsANewOrderWithTheAddedQuantities)
{
    // 0000000303 has grown by 50 units beyond its expedited order and by none beyond its
    // production order.
    EXPECT_EQ(Column(Call(kExec, "GetExpItemNeg", Key("0000000303")), "QTITEMNEG"), QStringList{"50"});
    EXPECT_EQ(Column(Call(kExec, "GetOPItemNeg", Key("0000000303")), "QTITEMNEG"), QStringList{"0"});
    const QVariantList r = Generate("FecharOrca", "0000000303", "3", "P");
    EXPECT_TRUE(r[8].toBool());
    const QString fresh = Column(Call(kExec, "GetExibeNovoPed", Key("0000000303")), "PEDIDO_NOVO").value(0);
    EXPECT_FALSE(fresh.isEmpty());
    // The new order points at 0000000901 and carries only the 50 added units.
    EXPECT_EQ(Sql("SELECT NRPEDIDOORIG FROM PEDIDO WHERE NRPEDIDO = ?", {fresh}).toString(), "0000000901");
    EXPECT_DOUBLE_EQ(Sql("SELECT QTITEM FROM ITEMPEDIDO WHERE NRPEDIDO = ?", {fresh}).toDouble(), 50.0);
}

// A department is executed once: production is done at 4 and 6, the materials at 5 and 6. A
// second generation is refused and the situation never goes back.
TEST_P(ServerExecution, ADepartmentDoneIsRefusedAndTheSituationNeverGoesBack)
{
    const auto generate = [&](const char* number, const char* situation, const char* kind) {
        // Returns the failure text of an execution call, which is empty on success.
        return FailOf(Call(kExec, "FecharOrca", {Packet(number, situation), "OPER1", Null(), kind, "0001"}));
    };
    EXPECT_EQ(generate("0000000401", "4", "P"), "Orçamento 0001/0000000401/01 já executado para produção.");
    EXPECT_EQ(generate("0000000501", "5", "M"), "Orçamento 0001/0000000501/01 já executado para materiais.");
    EXPECT_EQ(generate("0000000601", "6", "M"), "Orçamento 0001/0000000601/01 já executado para materiais.");
    EXPECT_EQ(generate("0000000601", "6", "P"), "Orçamento 0001/0000000601/01 já executado para produção.");
    EXPECT_EQ(Sql("SELECT IDSITUORCEVE FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000601'").toString(), "6");
    // The refused runs added no orders to the orders those three quotes already had.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM PEDIDO WHERE NRORCAEVENTO IN ('0000000401', '0000000501', '0000000601')").toInt(), 2);

    // Two operators executing the materials of a quote at 4 at once: one order, the quote at 6.
    const QVariant packet = Packet("0000000401", "4");
    // One session is shared by both threads, which dispatch directly to the objects without a
    // socket.
    const QString token = OpenSession("OPER1");
    std::vector<TRpcReply> replies(2);
    std::vector<std::thread> operators;
    for (TRpcReply& reply : replies)
        operators.emplace_back([&] {
            reply = objects->Dispatch({"ORE02900.rdmExecProc", "FecharOrca", {packet, "OPER1", Null(), "M", "0001"}, "", "", token});
        });
    for (std::thread& t : operators)
        t.join();
    // One reply succeeds with an empty failure and the other is refused, so the two concatenated
    // give a single message.
    EXPECT_EQ(FailOf(replies[0].result) + FailOf(replies[1].result), "Orçamento 0001/0000000401/01 já executado para materiais.");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM PEDIDO WHERE NRORCAEVENTO = '0000000401' AND IDDEPTO = 'M'").toInt(), 1);
    EXPECT_EQ(Sql("SELECT IDSITUORCEVE FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000401'").toString(), "6");
}

TEST_P(ServerExecution, ParametersRequisitionsAndTheNewClient)
{
    // A missing series raises a remote error carrying the branch rather than returning a failure
    // value. FAIL catches the case where nothing is thrown.
    Exec("UPDATE PARAMORCA SET CDSERIE = NULL WHERE CDFILIAL = '0001'");
    try {
        Generate("FecharOrca", "0000000301", "3", "P");
        FAIL();
    } catch (const ERemoteError& e) {
        EXPECT_EQ(e.message(), "N_PARAM_SERIE|0001");
    }
    Exec("UPDATE PARAMORCA SET CDSERIE = '1' WHERE CDFILIAL = '0001'");

    // Argument 2, the new-client packet, comes back by reference as null.
    QMap<int, QVariant> byref;
    const QVariant client = PacketVar({{"NRINSJURORCA", TFieldType::String, 20}, {"IDTPINJUORCA", TFieldType::String, 1}}, {{"1234", "F"}});
    Generate("FecharOrca", "0000000301", "3", "P", &byref, client);
    EXPECT_TRUE(byref.contains(2));
    EXPECT_TRUE(VarIsNull(byref.value(2)));

    const QVariantList req = Call(kExec, "GeraReqOrcaEve", {Packet("0000000302", "3"), "0001", "OPER1"}).toList();
    EXPECT_EQ(Column(req[1], "CDPRODUTO"), QStringList{"X001"});
    EXPECT_EQ(Column(Call(kExec, "GetTpOperPed", {"0001"}), "CDTIPOOPER"), QStringList{"01"});
}

// ------------------------------------------------------------------ bad input

class ServerBadInput : public ServerFixture {};
SERVER_BACKENDS(ServerBadInput);

TEST_P(ServerBadInput, IsRefusedClearlyAndChangesNothing)
{
    struct Case {
        QString object, method;
        QVariantList args;
        const char* message;
    };
    // Unknown object, unknown method, wrong argument count and wrong argument types. Messages are
    // matched by prefix, so they may carry more text.
    const QList<Case> cases{
        {"ORE99999.rdmNada", "GetGeral", Key("0000000101"), "Objeto de servidor desconhecido: ORE99999.rdmNada"},
        {kAprova, "GetTudo", {}, "Método desconhecido: ORE00400.rdmAprovaOrca.GetTudo"},
        {kAprova, "SetAprova", {"0000000101"}, "ORE00400.rdmAprovaOrca.SetAprova recebe 14 argumento(s) e recebeu 1."},
        {kAprova, "SetEscolhaSalao", {"não é pacote", "'001'"}, "ORE00400.rdmAprovaOrca.SetEscolhaSalao: o argumento 1 deve ser um pacote de dados"},
        {kAprova, "SetOpcao", Key("0000000102") << "'02'" << "muito" << "A", "ORE00400.rdmAprovaOrca.SetOpcao: o argumento 5 deve ser um número"},
        {kProc, "GetOrcaEvento", {VarArrayOf({1}), "0000000101", "01"}, "ORE06400.rdmProcOrca.GetOrcaEvento: o argumento 1 deve ser um texto"},
        // A packet whose key is a number where a text belongs.
        {kAprova, "SetEscolhaSalao",
         {PacketVar({{"CDFILIAL", TFieldType::Integer, 0}, {"NRORCAEVENTO", TFieldType::String, 10}, {"NRSEQORCAEVE", TFieldType::String, 2}},
                    {{1, "0000000102", "01"}}),
          "'001'"},
         "ORE00400.rdmAprovaOrca.SetEscolhaSalao: o campo CDFILIAL da linha 1 do pacote deve ser um texto."},
    };
    for (const Case& c : cases) {
        try {
            Call(c.object, c.method, c.args);
            // Reached only if the call did not throw.
            ADD_FAILURE() << c.message;
        } catch (const ERemoteError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
    // A body that is not JSON-RPC.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, server->Port());
    ASSERT_TRUE(raw.waitForConnected(5000));
    // The declared length of 5 matches the body "{nope".
    raw.write("POST /rpc/ORE00400.rdmAprovaOrca HTTP/1.1\r\nContent-Length: 5\r\n\r\n{nope");
    QByteArray answer;
    // Reads until the answer holds "}}" or five seconds pass without data.
    while (!answer.contains("}}") && raw.waitForReadyRead(5000))
        answer += raw.readAll();
    // A malformed body still gets HTTP 200. The error travels inside the JSON-RPC reply, with the
    // standard parse-error code -32700.
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << answer.toStdString();
    const Wire::Response parsed = Wire::DecodeResponse(answer.mid(answer.indexOf("\r\n\r\n") + 4));
    EXPECT_TRUE(parsed.isError);
    EXPECT_EQ(parsed.errorCode, -32700);
    EXPECT_TRUE(parsed.errorMessage.startsWith("O pedido não é JSON válido")) << parsed.errorMessage.toStdString();

    // A value pasted into SQL would be code; here it is only a quote that does not exist.
    EXPECT_EQ(FailOf(Call(kProc, "GetOrcaEvento", {"0001", "x' OR '1'='1", "01"})), "Orçamento 0001/x' OR '1'='1/01 não encontrado.");
    // Quote 0000000102 still has its three items after all the calls above.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM ITEMORCA WHERE NRORCAEVENTO = '0000000102'").toInt(), 3);
}

// The location tables for a PC without a database: the rows with their stamp, then the stamp
// alone while they stay as they were, and the rows again once they change.
TEST_P(ServerReading, TheLocationTablesComeWithAStampOfTheirRows)
{
    const QVariant first = Call("CRV.rdmHost", "Localidades", {""});
    const QVariantList tables = first.toList();
    // Five elements: the stamp first, then the tables. Element 1 matches PAIS and element 4
    // matches BAIRRO.
    ASSERT_EQ(tables.size(), 5);
    EXPECT_EQ(tables[1].value<TDataPacket>().rowCount(), Sql("SELECT COUNT(*) FROM PAIS").toInt());
    EXPECT_EQ(tables[4].value<TDataPacket>().rowCount(), Sql("SELECT COUNT(*) FROM BAIRRO").toInt());
    const QString stamp = tables[0].toString();
    // Sending back an unchanged stamp returns only that stamp.
    EXPECT_EQ(Call("CRV.rdmHost", "Localidades", {stamp}).toList(), QVariantList{stamp});
    Exec("UPDATE BAIRRO SET NMBAIRRO = 'Boa Viagem Sul' WHERE CDBAIRRO = '0000000001'");
    const QVariantList changed = Call("CRV.rdmHost", "Localidades", {stamp}).toList();
    ASSERT_EQ(changed.size(), 5);
    // Changing a BAIRRO row changes the stamp, and all five elements come back.
    EXPECT_NE(changed[0].toString(), stamp);
}

} // namespace
