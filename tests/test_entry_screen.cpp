// The quote-entry screen ORE00100 against the fake server: the calls it makes and their packets,
// a refused save that keeps what was typed, a quote shown read-only, closing with changes not
// saved, and the footer's totals against the salesperson's ceiling.
#include "TestSupport.h"

#include "ClientDataSet.h"
#include "FormDriver.h"
#include "QuoteEntryForm.h"
#include "QuoteEntryBoxes.h"
#include "QuoteEntryTotals.h"
#include "Variants.h"

#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace {

// Header layout for the quote packet: comma-separated "NAME kind" specs, where kind is s plus a
// width for strings, i for integers, t for date-times and f for floats, as Fields reads them.
const char* const kQuote =
    "CDFILIAL s4, NRORCAEVENTO s10, NRSEQORCAEVE s2, IDSITUORCEVE s1, DSSITUORCEVE s30, DSTITUORCEVE s100, CDTIPOEVENTO s3, NMTIPOEVENTO s30, "
    "CDTPSERVEVEN s3, NMTPSERVEVEN s30, DTEVENTO t, QTHREVENTO f, QTADULORCEVE f, QTCRIAORCEVE f, QTCONVORCEVE f, DTVALIORCEVE t, CDVENDEDOR s4, "
    "NMFANVEN s50, VRPEMAXDESVE f, IDSITCLIOREV s1, CDCLIENTE s21, NMFANTCLIE s50, NMCLIEORCEVE s50, NRORCAPAI s10, NRSEQPAI s2, TXOBSEXTOREV s2000, "
    "VRDESCORCEVE f, VRPEACREOREV f, IDENDENTOREV s1, DSENDENTOREV s50, DSCOMPENDORCEVE s200, CDPAIS s4, SGESTADO s2, CDMUNICIPIO s4, CDBAIRRO s10, "
    "DSREFENDOREV s50, NRVERSAOORC i, CDOPERALTORC s12, DTALTORC t, CDOPEINCOREV s12, DTINCLORCEVE t, DSMOTCANCORC s200";
const char* const kItems = "NROPCAITOREV s2, NRITEMORCEVE s10, CDPRODUTO s10, NMPRODUTO s50, SGUNIDADE s10, QTITEMORCEVE f, VRITEMORCEVE f, "
                           "VRDESCITOREV f, VRACREITOREV f";
const char* const kLabour = "NRTURNO s2, DSTURNO s20, CDPRODUTO s10, NMPRODUTO s50, QTPRODMOBRA f, VRCOBRMOBRA f, VRPAGOMOBRA f";
const char* const kHalls = "CDSALAOEVEN s3, NMSALAOEVEN s50, HRINIUTILSALAO s4, QTHRDURASALEVEN f, VRCOBAGENSALAO f, VRPEACRSALEV f, IDSITAGENSAL s1";
const char* const kNewClient = "NRINSJURORCA s20, IDTPINJUORCA s1, NMRAZSOCCLIE s50, NMFANTCLIE s50, DSENDECLIORE s50, DSCOENDCLORE s200, "
                               "NMBAIRCLIORE s30, NRCEPCLIEORE s15, NRTELECLIORE s25, DSEMAILCLOR1 s50, NMCONTCLIORE s30, DSPTOREFEORE s30, "
                               "CDPAIS s4, SGESTADO s2, CDMUNICIPIO s4, CDBAIRRO s10";

// Turns a layout string into packet fields. Each spec must hold a name and a kind separated by one
// space, or parts[1] is out of range. For example "CDFILIAL s4" gives a String of width 4, and
// "DTEVENTO t" gives a DateTime of width 0.
QList<TPacketField> Fields(const char* layout)
{
    QList<TPacketField> fields;
    for (const QString& spec : QString::fromLatin1(layout).split(u',')) {
        const QStringList parts = spec.trimmed().split(u' ');
        const QChar kind = parts[1][0];
        // Any kind letter other than s, i or t falls through to Float. Only strings get a width,
        // taken from the digits after the letter; every other type gets 0.
        fields.append({parts[0], kind == u's' ? TFieldType::String : kind == u'i' ? TFieldType::Integer : kind == u't' ? TFieldType::DateTime : TFieldType::Float,
                       kind == u's' ? parts[1].mid(1).toInt() : 0});
    }
    return fields;
}

// A packet of `layout` with rows given by field name; fields not named are null.
QVariant Rows(const char* layout, const QList<QVariantMap>& rows)
{
    // Field order comes from the layout, not the map, so each row's values line up with the
    // packet's columns whatever order the map was written in.
    const QList<TPacketField> fields = Fields(layout);
    QList<QVariantList> values;
    for (const QVariantMap& row : rows) {
        QVariantList v;
        for (const TPacketField& f : fields)
            v << row.value(f.name, Null());
        values << v;
    }
    // An empty rows list still yields a packet with every field and no rows; Answer relies on this
    // for the new-client part.
    return PacketVar(fields, values);
}

// The texts of `field` in each row of a packet the screen sent.
QStringList Texts(const QVariant& packet, const char* field)
{
    // Loads the packet into a fresh dataset and walks it from First to Eof. The tests expect
    // floats as shortest text (25.5 gives "25.5", 100.0 gives "100") and nulls as "".
    TClientDataSet ds;
    ds.SetData(packet);
    QStringList texts;
    for (ds.First(); !ds.Eof(); ds.Next())
        texts << ds.FieldByName(QString::fromLatin1(field))->AsString();
    return texts;
}

// A pending quote ("1") at version 7, whose salesperson has a 10% discount ceiling and whose order
// already carries a 100 discount. Other tests start from it and change only the fields they need.
QVariantMap PendingQuote()
{
    return {{"CDFILIAL", "0001"}, {"NRORCAEVENTO", "0000000500"}, {"NRSEQORCAEVE", "01"}, {"IDSITUORCEVE", "1"}, {"DSSITUORCEVE", "Pendente"},
            {"DSTITUORCEVE", "Formatura"}, {"DTEVENTO", QDateTime(QDate(2027, 5, 20), QTime(21, 0))}, {"QTADULORCEVE", 150.0}, {"CDVENDEDOR", "V01"},
            {"NMFANVEN", "Vendedor Um"}, {"VRPEMAXDESVE", 10.0}, {"IDSITCLIOREV", "C"}, {"CDCLIENTE", "J11222333000181"}, {"NMFANTCLIE", "Gama Eventos"},
            {"VRDESCORCEVE", 100.0}, {"IDENDENTOREV", "T"}, {"NRVERSAOORC", 7}};
}

QVariant Answer(const QVariantMap& quote, const QList<QVariantMap>& items = {}, const QList<QVariantMap>& labour = {},
                const QList<QVariantMap>& halls = {})
{
    // The GetOrcamento reply is five packets in a fixed order: header, items, labour, halls and
    // new client. The save's arguments 4 to 8 are checked in that same order.
    return VarArrayOf({Rows(kQuote, {quote}), Rows(kItems, items), Rows(kLabour, labour), Rows(kHalls, halls), Rows(kNewClient, {})});
}

// Two options (01: 2 lines, 02: 1 line), one labour line, one hall: 3.000 + 1.000 + 250 + 400 + 1.500 − 100.
QVariant FilledAnswer(QVariantMap quote = PendingQuote())
{
    // The second option-01 line has no product code, so it stands for a product not registered.
    // Its quantity 1 × 1.000 makes up the second term of the sum above.
    return Answer(quote,
                  {{{"NROPCAITOREV", "01"}, {"CDPRODUTO", "P001"}, {"NMPRODUTO", "Jantar"}, {"QTITEMORCEVE", 100.0}, {"VRITEMORCEVE", 30.0}},
                   {{"NROPCAITOREV", "01"}, {"NMPRODUTO", "Bolo da casa"}, {"QTITEMORCEVE", 1.0}, {"VRITEMORCEVE", 1000.0}, {"VRDESCITOREV", 0.0}},
                   {{"NROPCAITOREV", "02"}, {"CDPRODUTO", "P002"}, {"NMPRODUTO", "Coquetel"}, {"QTITEMORCEVE", 10.0}, {"VRITEMORCEVE", 25.0}}},
                  {{{"NRTURNO", "01"}, {"DSTURNO", "Noite"}, {"CDPRODUTO", "M003"}, {"QTPRODMOBRA", 4.0}, {"VRCOBRMOBRA", 100.0}, {"VRPAGOMOBRA", 80.0}}},
                  {{{"CDSALAOEVEN", "001"}, {"NMSALAOEVEN", "Nobre"}, {"HRINIUTILSALAO", "1900"}, {"QTHRDURASALEVEN", 5.0},
                    {"VRCOBAGENSALAO", 1500.0}, {"IDSITAGENSAL", "R"}}});
}

// Fixture for one screen against the fake server. SetUp answers the product search and the hall's
// day before any test adds its own GetOrcamento and GravaOrcamento answers.
class EntryScreen : public ScriptedHostTest {
protected:
    void SetUp() override
    {
        ScriptedHostTest::SetUp();
        // Filters the two products by a case-insensitive substring of the code in the first
        // argument. So "p001" finds P001 at 25,50, and "M003" finds the waiter at 120,00, which is
        // the labour charge the save test expects.
        server.AnswerWith("ORE00100.rdmOrcamento.PesquisaProdutos", [](const FakeCall& call) {
            QList<QVariantMap> found;
            const QList<QVariantMap> all{{{"CDPRODUTO", "P001"}, {"NMPRODUTO", "Jantar"}, {"SGUNIDADE", "PES"}, {"IDDEPTO", "P"}, {"VRPRECO", 25.5}},
                                         {{"CDPRODUTO", "M003"}, {"NMPRODUTO", "Garçom"}, {"SGUNIDADE", "UN"}, {"IDDEPTO", "M"}, {"VRPRECO", 120.0}}};
            for (const QVariantMap& p : all)
                if (p["CDPRODUTO"].toString().contains(call.args.value(0).toString(), Qt::CaseInsensitive))
                    found << p;
            return TRpcReply::Value(Rows("CDPRODUTO s10, NMPRODUTO s50, SGUNIDADE s10, IDDEPTO s1, VRPRECO f", found));
        });
        // One hall, 001, with a limit of 2 a day and 1 already booked. The hall label in the first
        // test is built from this row.
        server.Answer("ORE00100.rdmOrcamento.SaloesDoDia",
                      Rows("CDSALAOEVEN s3, NMSALAOEVEN s50, QTLIMAGENDIA i, QTCAPACSALAO i, VRCOBAGENSALAO f, QTAGENDADIA i, DSAGENDADIA s200",
                           {{{"CDSALAOEVEN", "001"}, {"NMSALAOEVEN", "Nobre"}, {"QTLIMAGENDIA", 2}, {"QTCAPACSALAO", 300}, {"VRCOBAGENSALAO", 1500.0},
                             {"QTAGENDADIA", 1}, {"DSAGENDADIA", "0000000101/01 19:00–23:00"}}}));
    }
    // Runs the actions on the form as the scripted operator does; each must be possible.
    void Do(TfrmORE00100& form, std::initializer_list<const char*> actions)
    {
        for (const char* action : actions) {
            const QString why = RunFormAction(&form, Json(action));
            // ASSERT_TRUE inside a void helper returns only from Do. The remaining actions are
            // skipped, but the calling test carries on with what was already done.
            ASSERT_TRUE(why.isEmpty()) << action << ": " << why.toStdString();
        }
    }
    // Every GravaOrcamento call the fake server recorded so far, in the order they were made.
    QList<FakeCall> Saves() const { return server.CallsTo("ORE00100.rdmOrcamento.GravaOrcamento"); }
};

TEST_F(EntryScreen, ANewQuoteIsSavedWholeWithEveryPart)
{
    QVariantMap defaults{{"CDFILIAL", "0001"}, {"NRORCAEVENTO", ""}, {"IDSITUORCEVE", "1"}, {"DSSITUORCEVE", "Pendente"}, {"CDVENDEDOR", "V01"},
                         {"NMFANVEN", "Vendedor Um"}, {"VRPEMAXDESVE", 10.0}, {"IDSITCLIOREV", "C"}, {"NRVERSAOORC", 0},
                         {"DTVALIORCEVE", QDateTime(QDate(2027, 1, 30), QTime(0, 0))}};
    QVariantMap saved = defaults;
    saved["NRORCAEVENTO"] = "0000000900";
    saved["NRSEQORCAEVE"] = "01";
    saved["NRVERSAOORC"] = 1;
    // The screen reads with an empty number when it opens blank, and gets the defaults. After the
    // save it reads with the number the save returned, and gets `saved`.
    server.AnswerWith("ORE00100.rdmOrcamento.GetOrcamento",
                      [&](const FakeCall& call) { return TRpcReply::Value(Answer(call.args.value(1).toString().isEmpty() ? defaults : saved)); });
    // The save answers number, sequence and version. The confirmation message and the read-back
    // both take these values.
    server.Answer("ORE00100.rdmOrcamento.GravaOrcamento", VarArrayOf({"0000000900", "01", 1}));

    TfrmORE00100 form("0001");
    form.show();
    // The screen was built with a branch only, so it starts as a new quote with no number.
    EXPECT_EQ(form.lblOrcamento->text(), "Novo orçamento (o número é dado ao gravar)");
    EXPECT_EQ(form.edtNomeVendedor->text(), "Vendedor Um");   // the operator's own salesperson by default
    EXPECT_FALSE(form.Alterado());
    Do(form, {R"({"check":"rbtClienteNovo"})", R"({"text":["dbeNMCLIEORCEVE","Noivos Silva"]})", R"({"text":["dbeDSTITUORCEVE","Casamento"]})",
              R"({"text":["dbeDTEVENTO","10/03/2027 20:00"]})", R"({"text":["dbeQTADULORCEVE","100"]})", R"({"text":["dbeQTCRIAORCEVE","12"]})",
              R"({"select":["pgcOrcamento",5]})", R"({"text":["dbeCliNRINSJURORCA","12345678901"]})", R"({"text":["dbeCliIDTPINJUORCA","f"]})",
              R"({"text":["dbeCliNMRAZSOCCLIE","Ana Silva"]})",
              // Option 01: a registered product at its price, and one not registered yet with a discount; option 02.
              R"({"select":["pgcOrcamento",1]})", R"({"click":"btnIncluirItem"})", R"({"text":["dbeItemCDPRODUTO","p001"]})",
              R"({"text":["dbeItemQTITEMORCEVE","100"]})", R"({"click":"btnIncluirItem"})", R"({"text":["dbeItemNMPRODUTO","Bolo especial"]})",
              R"({"text":["dbeItemVRITEMORCEVE","1.250,00"]})", R"({"text":["dbeItemVRDESCITOREV","50"]})", R"({"click":"btnNovaOpcao"})",
              R"({"text":["dbeItemCDPRODUTO","P001"]})", R"({"text":["dbeItemQTITEMORCEVE","80"]})", R"({"text":["dbeItemVRITEMORCEVE","20"]})",
              R"({"select":["pgcOrcamento",2]})", R"({"click":"btnIncluirMao"})", R"({"text":["dbeMaoDSTURNO","Noite"]})",
              R"({"text":["dbeMaoCDPRODUTO","M003"]})", R"({"text":["dbeMaoQTPRODMOBRA","4"]})", R"({"text":["dbeMaoVRPAGOMOBRA","80"]})",
              R"({"select":["pgcOrcamento",3]})", R"({"click":"btnIncluirSalao"})", R"({"text":["dbeSalaoCDSALAOEVEN","1"]})",
              R"({"text":["dbeSalaoHRINIUTILSALAO","19:00"]})", R"({"text":["dbeSalaoQTHRDURASALEVEN","5"]})",
              R"({"select":["pgcOrcamento",4]})", R"({"text":["dbeDSENDENTOREV","Rua das Flores, 10"]})", R"({"text":["dbeCDPAIS","1058"]})",
              R"({"text":["dbeVRDESCORCEVE","100"]})"});
    // The hall's day beside it while choosing: its bookings and its limit.
    EXPECT_EQ(form.lblAgendaSalao->text(), "1 agendamento(s) em 10/03/2027, limite de 2 por dia. 0000000101/01 19:00–23:00");
    // 2.550 + 1.200 (option 01), 1.600 (option 02), labour 480, hall 1.500, less 100.
    EXPECT_EQ(form.lblTotalOpcoes->text(), "Opção 01: 3.750,00   Opção 02: 1.600,00   Mão de obra: 480,00   Salões: 1.500,00");
    // Worked total: option 01 is 100 × 25,50 = 2.550 plus 1.250 − 50 = 1.200, giving 3.750. Option
    // 02 is 80 × 20 = 1.600. Labour is 4 × 120 = 480 and the hall is 1.500. 3.750 + 1.600 + 480 +
    // 1.500 − 100 = 7.230.
    EXPECT_EQ(form.lblTotal->text(), "Total: 7.230,00");
    EXPECT_TRUE(form.Alterado());
    Do(form, {R"({"click":"btnGravar"})"});

    ASSERT_EQ(Saves().size(), 1) << LastMessage().toStdString();
    const QVariantList args = Saves()[0].args;
    ASSERT_EQ(args.size(), 9);
    // A new quote is sent with an empty number and sequence and version 0.
    EXPECT_EQ(args.mid(0, 4), (QVariantList{"0001", "", "", 0}));
    // Checking the new-client radio button is saved as "N".
    EXPECT_EQ(Texts(args[4], "IDSITCLIOREV"), QStringList{"N"});
    EXPECT_EQ(Texts(args[4], "NMCLIEORCEVE"), QStringList{"Noivos Silva"});
    // The typed "20:00" comes back with seconds added.
    EXPECT_EQ(Texts(args[4], "DTEVENTO"), QStringList{"10/03/2027 20:00:00"});
    EXPECT_EQ(Texts(args[4], "CDVENDEDOR"), QStringList{"V01"});
    EXPECT_EQ(Texts(args[4], "VRDESCORCEVE"), QStringList{"100"});
    EXPECT_EQ(Texts(args[4], "DSENDENTOREV"), QStringList{"Rua das Flores, 10"});
    // Items in option order, each option's lines as typed; a product not registered has no code.
    EXPECT_EQ(Texts(args[5], "NROPCAITOREV"), (QStringList{"01", "01", "02"}));
    EXPECT_EQ(Texts(args[5], "CDPRODUTO"), (QStringList{"P001", "", "P001"}));
    EXPECT_EQ(Texts(args[5], "NMPRODUTO"), (QStringList{"Jantar", "Bolo especial", "Jantar"}));
    EXPECT_EQ(Texts(args[5], "QTITEMORCEVE"), (QStringList{"100", "1", "80"}));
    // The first line carries the price found by the product search, since only the quantity was
    // typed.
    EXPECT_EQ(Texts(args[5], "VRITEMORCEVE"), (QStringList{"25.5", "1250", "20"}));
    // No discount was typed for lines one and three, so those are null and read as empty text.
    EXPECT_EQ(Texts(args[5], "VRDESCITOREV"), (QStringList{"", "50", ""}));
    EXPECT_EQ(Texts(args[6], "CDPRODUTO"), QStringList{"M003"});
    EXPECT_EQ(Texts(args[6], "VRCOBRMOBRA"), QStringList{"120"});
    EXPECT_EQ(Texts(args[7], "CDSALAOEVEN"), QStringList{"001"});
    // The typed "19:00" is stored without the colon.
    EXPECT_EQ(Texts(args[7], "HRINIUTILSALAO"), QStringList{"1900"});
    EXPECT_EQ(Texts(args[7], "VRCOBAGENSALAO"), QStringList{"1500"});
    EXPECT_EQ(Texts(args[7], "IDSITAGENSAL"), QStringList{"R"});
    EXPECT_EQ(Texts(args[8], "NRINSJURORCA"), QStringList{"12345678901"});
    // The typed lower-case "f" is expected upper-cased.
    EXPECT_EQ(Texts(args[8], "IDTPINJUORCA"), QStringList{"F"});

    // Read back under its number; nothing left to save.
    EXPECT_EQ(server.CallsTo("ORE00100.rdmOrcamento.GetOrcamento").last().args, (QVariantList{"0001", "0000000900", "01"}));
    EXPECT_EQ(form.lblMensagem->text(), "Orçamento 0000000900/01 gravado (versão 1).");
    // The read-back after the save clears the changed flag.
    EXPECT_FALSE(form.Alterado());
    EXPECT_EQ(host->UnscriptedCount(), 0);
}

TEST_F(EntryScreen, LinesAreAddedRemovedAndReorderedFromTheKeyboardWithinTheirOption)
{
    // The save answers version 8, but the test only looks at the version the screen sends, which
    // is the 7 it read.
    server.Answer("ORE00100.rdmOrcamento.GetOrcamento", FilledAnswer());
    server.Answer("ORE00100.rdmOrcamento.GravaOrcamento", VarArrayOf({"0000000500", "01", 8}));
    TfrmORE00100 form("0001", "0000000500", "01");
    form.show();
    form.pgcOrcamento->setCurrentIndex(1);
    // The grid needs focus inside an active window for the keys sent below to act on it.
    QApplication::setActiveWindow(&form);
    form.grdItens->setFocus();
    // A key sent by the program is tried as a shortcut first, as one typed would be.
    auto key = [&](int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, k, modifiers);
        QApplication::sendEvent(form.grdItens, &event);
    };
    // Option 01 shown: "Jantar", "Bolo da casa". Alt+Down moves the first below the second.
    form.cdsItens->First();
    key(Qt::Key_Down, Qt::AltModifier);
    // Alt+Down moves the current line one place down within its option, so record 2 is now
    // "Jantar".
    EXPECT_EQ(form.cdsItens->RecNo(), 2);
    EXPECT_EQ(form.cdsItens->Text("NMPRODUTO"), "Jantar");
    form.cdsItens->First();
    EXPECT_EQ(form.cdsItens->Text("NMPRODUTO"), "Bolo da casa");
    form.cdsItens->Last();
    key(Qt::Key_Insert);
    // The grid shows only option 01: two lines plus the inserted one make 3, and option 02's line
    // is not counted.
    EXPECT_EQ(form.cdsItens->RecordCount(), 3);
    form.cdsItens->First();
    // Ctrl+Delete removes the current line.
    key(Qt::Key_Delete, Qt::ControlModifier);   // "Bolo da casa" goes
    EXPECT_EQ(form.cdsItens->RecordCount(), 2);
    form.cdsItens->Last();   // the line inserted
    EXPECT_EQ(form.cdsItens->Text("NMPRODUTO"), "");
    RunFormAction(&form, Json(R"({"text":["dbeItemNMPRODUTO","Doces finos"]})"));
    RunFormAction(&form, Json(R"({"click":"btnGravar"})"));
    ASSERT_EQ(Saves().size(), 1) << LastMessage().toStdString();
    // Option 02's line comes after option 01's reordered lines, so the keys changed nothing
    // outside the option shown.
    EXPECT_EQ(Texts(Saves()[0].args[5], "NMPRODUTO"), (QStringList{"Jantar", "Doces finos", "Coquetel"}));
    EXPECT_EQ(Texts(Saves()[0].args[5], "NROPCAITOREV"), (QStringList{"01", "01", "02"}));
    EXPECT_EQ(Saves()[0].args[3], QVariant(7));   // the version it read
}

TEST_F(EntryScreen, AStaleSaveIsRefusedAndEverythingTypedStaysOnScreen)
{
    server.Answer("ORE00100.rdmOrcamento.GetOrcamento", FilledAnswer());
    const QString stale = "O orçamento foi alterado por OPER2 às 14:32. Reabra-o para ver as mudanças.";
    // The save fails with this text. The screen must show it as an error and keep every edit.
    server.AnswerFail("ORE00100.rdmOrcamento.GravaOrcamento", stale);
    TfrmORE00100 form("0001", "0000000500", "01");
    form.show();
    Do(form, {R"({"text":["dbeDSTITUORCEVE","Formatura de Medicina"]})", R"({"select":["pgcOrcamento",1]})",
              R"({"text":["dbeItemQTITEMORCEVE","120"]})"});
    Do(form, {R"({"click":"btnGravar"})"});
    EXPECT_EQ(LastMessage(), stale);
    EXPECT_EQ(Lines("message").last().value("type").toString(), "error");
    // The screen does not reload after a refused save, because that would overwrite the operator's
    // edits with the stored quote.
    EXPECT_EQ(server.CallsTo("ORE00100.rdmOrcamento.GetOrcamento").size(), 1);   // not read again over the edits
    EXPECT_EQ(form.Box("dbeDSTITUORCEVE")->text(), "Formatura de Medicina");
    EXPECT_EQ(form.cdsOrcamento->Text("DSTITUORCEVE"), "Formatura de Medicina");
    EXPECT_EQ(form.Box("dbeItemQTITEMORCEVE")->text(), "120");
    EXPECT_TRUE(form.Alterado());

    // Closing now asks; "no" keeps the screen with the edits, "yes" lets them go.
    Steps(R"([{"answer":"no"}])");
    Do(form, {R"({"click":"btnFechar"})"});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Lines("message").last().value("text").toString(),
              "As alterações do orçamento não foram gravadas e serão perdidas. Deseja fechar assim mesmo?");
    Steps(R"([{"answer":"yes"}])");
    Do(form, {R"({"click":"btnFechar"})"});
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(host->UnscriptedCount(), 0);
}

TEST_F(EntryScreen, ClosingWithoutChangesAsksNothing)
{
    server.Answer("ORE00100.rdmOrcamento.GetOrcamento", FilledAnswer());
    TfrmORE00100 form("0001", "0000000500", "01");
    form.show();
    // Typing the text the box already holds does not mark the quote changed, so closing asks
    // nothing.
    Do(form, {R"({"text":["dbeDSTITUORCEVE","Formatura"]})", R"({"click":"btnFechar"})"});   // the same text: no change
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(Lines("message").isEmpty());
}

TEST_F(EntryScreen, AQuoteNotPendingIsShownReadOnlyWithItsSituation)
{
    QVariantMap approved = PendingQuote();
    // Any situation other than "1" counts as not pending here. "2" with "Aprovado" is the case
    // tested.
    approved["IDSITUORCEVE"] = "2";
    approved["DSSITUORCEVE"] = "Aprovado";
    server.Answer("ORE00100.rdmOrcamento.GetOrcamento", FilledAnswer(approved));
    TfrmORE00100 form("0001", "0000000500", "01");
    form.show();
    EXPECT_TRUE(form.SomenteLeitura());
    EXPECT_EQ(form.lblSituacao->text(), "Situação: Aprovado. Só um orçamento pendente pode ser alterado: este é mostrado como está.");
    for (TFieldBox* box : form.findChildren<TFieldBox*>())
        EXPECT_TRUE(box->isReadOnly()) << box->objectName().toStdString();
    for (const char* button : {"btnGravar", "btnIncluirItem", "btnExcluirItem", "btnNovaOpcao", "btnIncluirSalao"})
        EXPECT_FALSE(form.findChild<QPushButton*>(button)->isEnabled()) << button;
    // Processing stays enabled on a read-only quote, since that is how it moves on from here.
    EXPECT_TRUE(form.btnProcessar->isEnabled());
    // An edit refused for a read-only box returns its reason instead of an empty text.
    EXPECT_EQ(RunFormAction(&form, Json(R"({"text":["dbeDSTITUORCEVE","Outro"]})")), "dbeDSTITUORCEVE é somente leitura");
    // What the operator approves is there to see: the lines and the totals.
    EXPECT_EQ(form.cdsItens->RecordCount(), 2);
    // Same lines as FilledAnswer: 3.000 + 1.000 + 250 + 400 + 1.500 − 100 = 6.050.
    EXPECT_EQ(form.lblTotal->text(), "Total: 6.050,00");
    Do(form, {R"({"click":"btnFechar"})"});
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(Lines("message").isEmpty());
    EXPECT_TRUE(Saves().isEmpty());
}

// The discount against the items' gross total (quantity × price + addition of every option):
// 3.000 + 1.000 + 250 = 4.250.
struct DiscountCase {
    // Label for the parameterised case.
    const char* name;
    // Text typed into the order discount box.
    const char* typed;
    // Full text the discount label must show.
    const char* text;
    // Whether the discount is expected above the ceiling, which drives both the label's property
    // and its colour.
    bool above;
};

class FooterDiscount : public EntryScreen, public ::testing::WithParamInterface<DiscountCase> {};

TEST_P(FooterDiscount, IsMeasuredAgainstTheSalespersonsCeiling)
{
    server.Answer("ORE00100.rdmOrcamento.GetOrcamento", FilledAnswer());
    TfrmORE00100 form("0001", "0000000500", "01");
    form.show();
    // The QByteArray from toUtf8 lives until the end of this statement, which is long enough for
    // Do to read the pointer.
    Do(form, {QStringLiteral(R"({"text":["dbeVRDESCORCEVE","%1"]})").arg(GetParam().typed).toUtf8().constData()});
    EXPECT_EQ(form.lblPercDesconto->text(), GetParam().text);
    EXPECT_EQ(form.lblPercDesconto->property("aboveCeiling").toBool(), GetParam().above);
    // Only a discount above the ceiling gets a colour in the stylesheet.
    EXPECT_EQ(form.lblPercDesconto->styleSheet().contains("color"), GetParam().above);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FooterDiscount,
    ::testing::Values(DiscountCase{"none", "", "Desconto: 0,00% (limite do vendedor: 10,00%)", false},
                      DiscountCase{"exactly the ceiling", "425,00", "Desconto: 10,00% (limite do vendedor: 10,00%)", false},
                      DiscountCase{"a cent above", "425,01", "Desconto: 10,00% – acima do limite do vendedor (10,00%): a aprovação pedirá a senha do supervisor.", true},
                      DiscountCase{"typed with thousands", "1.062,50", "Desconto: 25,00% – acima do limite do vendedor (10,00%): a aprovação pedirá a senha do supervisor.", true}),
    CaseName());

TEST_F(EntryScreen, ATextThatIsNotAValueIsRefusedAndKeptInItsBox)
{
    server.Answer("ORE00100.rdmOrcamento.GetOrcamento", FilledAnswer());
    TfrmORE00100 form("0001", "0000000500", "01");
    form.show();
    const std::pair<const char*, const char*> cases[] = {
        {R"({"text":["dbeQTADULORCEVE","cem"]})", "Adultos: \"cem\" não é um número (escreva-o como 1.234,56)."},
        {R"({"text":["dbeDTEVENTO","31/02/2027 20:00"]})", "Data do evento: \"31/02/2027 20:00\" não é uma data e hora (dd/mm/aaaa hh:mm)."},
        {R"({"text":["dbeVRDESCORCEVE","-5"]})", "Desconto do orçamento: o valor não pode ser negativo."},
    };
    for (const auto& [action, message] : cases) {
        RunFormAction(&form, Json(action));
        EXPECT_EQ(LastMessage(), message);
    }
    // The refused text stays in its box, while the dataset keeps the value it had (150).
    EXPECT_EQ(form.Box("dbeQTADULORCEVE")->text(), "cem");
    EXPECT_EQ(form.cdsOrcamento->FieldByName("QTADULORCEVE")->AsFloat(), 150.0);
    // A save writes the boxes first: the bad one stops it before anything is sent.
    RunFormAction(&form, Json(R"({"click":"btnGravar"})"));
    // The box holding "cem" is refused again when the save writes the boxes, so GravaOrcamento is
    // never called.
    EXPECT_TRUE(Saves().isEmpty());
}

TEST(BrazilianNumbers, AreReadAsTheOperatorsWriteThem)
{
    // The cases show the rules. A dot before three digits groups thousands, while "1.5" reads as a
    // decimal point. A comma is the decimal mark, and a trailing comma is allowed. Empty text,
    // more than one comma, misgrouped thousands, letters and exponents give no value.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"4.360,00", 4360.0}, {"4360", 4360.0}, {"4360,5", 4360.5}, {"1.500", 1500.0}, {"1.5", 1.5},
        {"1.234.567,89", 1234567.89}, {"-12,50", -12.5}, {"12,", 12.0}, {"", std::nullopt}, {"1,2,3", std::nullopt},
        {"4.36,00", std::nullopt}, {"abc", std::nullopt}, {"1e5", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseBrazilianNumber(QString::fromUtf8(text)), value) << text;
    // Money is written with dot thousands and two decimals after a comma.
    EXPECT_EQ(BrazilianMoney(4360), "4.360,00");
}

} // namespace
