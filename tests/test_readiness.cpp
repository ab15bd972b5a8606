// The readiness report against the workflows: for each finding, the condition set on a store,
// the report naming it, and the workflow then stopping with the very same text. The orders an
// execution would make against those it makes, and the quote's history.
#include "ServerFixture.h"

#include "Cli_ore06400.h"
#include "HistorySentences.h"
#include "ClientDataSet.h"
#include "Variants.h"
#include "Wire.h"

#include <QFile>
#include <QJsonDocument>


using namespace Cli_ore06400;

namespace {

// One row of the readiness report, with fields in the order Findings fills them: IDACAO,
// IDGRAVIDADE, IDPROXIMA, CDPENDENCIA, DSMENSAGEM and DSDETALHE.
struct Finding {
    QString action, severity, next, code, text, detail;
};

// Runs on a scripted server, asks it for readiness reports and histories, plays the operator's
// dialog through the host's script, and reads the store directly to compare what was reported with
// what was done.
class Readiness : public ScriptedServerFixture {
protected:
    void SetUp() override
    {
        ScriptedServerFixture::SetUp();
        // Initialization runs only after the base fixture's SetUp, which every later helper here
        // relies on.
        Initialization();
    }
    // A fresh store, for the next case of a table.
    void Fresh()
    {
        // The teardown and resets come first so the database files can be deleted before SetUp
        // builds a new store from scratch.
        TearDown();
        server.reset();
        objects.reset();
        store.reset();
        // Deletes ore.db together with its -wal and -shm companions, so no write from an earlier
        // case survives into the next one.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(dir.filePath(QStringLiteral("ore.db") + QString::fromLatin1(suffix)));
        SetUp();
    }

    QVariant Report(const QString& quote, const QString& branch = "0001")
    {
        // The sequence is always "01". The raw packet is returned, so a refusal can be read with
        // FailOf instead of being decoded as rows.
        return Call("CRV.rdmHost", "VerificaOrcamento", {branch, quote, "01"});
    }
    QList<Finding> Findings(const QString& quote, const QString& branch = "0001")
    {
        // Keeps every row, including the "P" order-preview rows. Callers that look for a finding
        // by its code are unaffected by them.
        TClientDataSet ds;
        ds.SetData(Report(quote, branch));
        QList<Finding> findings;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            auto f = [&](const char* name) { return ds.FieldByName(QString::fromLatin1(name))->AsString(); };
            findings << Finding{f("IDACAO"), f("IDGRAVIDADE"), f("IDPROXIMA"), f("CDPENDENCIA"), f("DSMENSAGEM"), f("DSDETALHE")};
        }
        return findings;
    }
    // The orders of the report ("P" rows): department, product and quantity, sorted.
    QStringList Preview(const QString& quote)
    {
        TClientDataSet ds;
        ds.SetData(Report(quote));
        QStringList orders;
        for (ds.First(); !ds.Eof(); ds.Next())
            if (ds.FieldByName("IDGRAVIDADE")->AsString() == "P")
                orders << ds.FieldByName("IDDEPTO")->AsString() + "|" + ds.FieldByName("CDPRODUTO")->AsString() + "|"
                              + QString::number(ds.FieldByName("QTPEDIDO")->AsFloat());
        // Sorted, because the preview's row order and the store's row order need not agree.
        orders.sort();
        return orders;
    }
    // The items of the quote's orders that are not among `before`, as the preview lists them.
    QStringList OrderedSince(const QString& quote, const QStringList& before)
    {
        // Joins each order of the quote to its items. Orders whose numbers appear in `before` are
        // skipped, so only orders created after that snapshot remain.
        QSqlDatabase db = store->connection();
        TRows q = ::Run(db, "SELECT P.NRPEDIDO, P.IDDEPTO, I.CDPRODUTO, I.QTITEM FROM PEDIDO P JOIN ITEMPEDIDO I ON I.NRPEDIDO = P.NRPEDIDO "
                            "WHERE P.NRORCAEVENTO = ?",
                        {quote});
        QStringList items;
        while (q.next())
            if (!before.contains(q.value(0).toString()))
                items << q.value(1).toString() + "|" + q.value(2).toString() + "|" + QString::number(q.value(3).toDouble());
        items.sort();
        return items;
    }
    QStringList OrderNumbers(const QString& quote)
    {
        QSqlDatabase db = store->connection();
        // The snapshot taken before an execution. Passed to OrderedSince, it separates the new
        // orders from those already in the store.
        TRows q = ::Run(db, "SELECT NRPEDIDO FROM PEDIDO WHERE NRORCAEVENTO = ?", {quote});
        QStringList numbers;
        while (q.next())
            numbers << q.value(0).toString();
        return numbers;
    }

    // Launches the dialog as the calling screen would, the operator played by `steps`; every
    // text the operator read: messages, and the headers of the listings.
    QStringList Run(const QString& quote, int situation, const QString& steps, const QString& branch = "0001")
    {
        // The steps arrive as a JSON array text. They are wrapped as {"steps": …} so ParseScript
        // gets an object, and then the array is taken back out.
        host->SetSteps(ScriptedHostServices::ParseScript(("{\"steps\":" + steps + "}").toUtf8()).value("steps").toArray());
        // Situation 1 launches with screen "ORE00400" and every other situation with "ORE00800".
        // Operator OPER1 and sequence "01" are fixed.
        CriaProcessaOrca(situation, branch, quote, "01", "OPER1", situation == 1 ? "ORE00400" : "ORE00800");
        QStringList texts;
        // All messages are listed first and the TfrmORE00610 headers after them, not in the order
        // they appeared. A caller that takes last() gets the final message only when no listing
        // was shown.
        for (const QJsonObject& m : host->Lines("message"))
            texts << m.value("text").toString();
        for (const QJsonObject& f : host->Lines("form"))
            if (f.value("form").toString() == "TfrmORE00610" && f.value("event").toString() == "shown")
                texts << f.value("widgets").toObject().value("lblCabecalho").toObject().value("text").toString();
        // Any dialog or question the script did not answer counts as unscripted. The first such
        // line is printed as JSON to show where the script fell short.
        EXPECT_EQ(host->UnscriptedCount(), 0) << QJsonDocument(host->Lines("unscripted").value(0)).toJson().toStdString();
        return texts;
    }
    QString Situation(const QString& quote)
    {
        // Reads the situation of sequence '01' only. The tests expect "2" after an approval, "3"
        // after a closing and "6" after an execution.
        return Sql("SELECT IDSITUORCEVE FROM ORCAEVENTO WHERE NRORCAEVENTO = ? AND NRSEQORCAEVE = '01'", {quote}).toString();
    }
};
SERVER_BACKENDS(Readiness);

// Checks approval, confirms and closes the dialog, then clicks continue on TfrmORE00402. The two
// closing texts follow the same pattern with their own radio button and form.
const char* const kApprove = R"([{"form":"TfrmProcOrca","actions":[{"check":"rbtAprovar"},{"click":"sbtConfirma"},{"close":true}]},
    {"form":"TfrmORE00402","actions":[{"click":"btnContinuar"}]}])";
const char* const kClose = R"([{"form":"TfrmProcOrca","actions":[{"check":"rbtAprovFech"},{"click":"sbtConfirma"},{"close":true}]},
    {"form":"TfrmORE09000","actions":[{"click":"btnFechar"}]}])";
// No radio button is checked: execution is reached through the situation passed to Run, not
// through a choice in the dialog.
const char* const kExecute = R"([{"form":"TfrmProcOrca","actions":[{"click":"sbtConfirma"},{"close":true}]}])";
// A single step object, not an array, so it can be spliced into a larger script through %1.
const char* const kListing = R"({"form":"TfrmORE00610","actions":[{"click":"btnFechar"}]})";

struct AgreementCase {
    const char* name;
    // Run in order on a fresh store before the report is asked for, so the finding is created by
    // exactly these statements.
    QStringList condition;    // statements that set it on the store
    const char* quote;
    // Passed to Run, where it selects the screen and the workflow: 1 approves, 2 closes, 3
    // executes.
    int situation;
    QString steps;            // the workflow's run, up to its stop
    const char* action;
    const char* code;
    const char* severity;     // "B" blocks, "A" stops unless the operator acts in the workflow
    const char* branch = "0001";
};

TEST_P(Readiness, EachFindingIsWhereTheWorkflowStopsWithTheSameText)
{
    // chopped(1) removes kApprove's closing ']' so a case can append ",{…}]" with the operator's
    // answer at the point where the workflow stops. kListed confirms and then closes four
    // listings.
    const QString approveThen = QString::fromLatin1(kApprove).chopped(1);
    // The lists of what stands in the way, each closed by the operator; the dialog then ends.
    const QString kListed = QStringLiteral(R"([{"form":"TfrmProcOrca","actions":[{"click":"sbtConfirma"}]},%1,%1,%1,%1])").arg(kListing);
    // Each case names one pending code. The report must show it with the stated action and
    // severity and with IDPROXIMA "S", and the workflow must then display the same message text.
    const AgreementCase cases[] = {
        {"parent pending", {}, "0000000105", 1, kApprove, "APROVAR", "Orc_Pai_Aprov", "B"},
        {"no items", {"DELETE FROM ITEMORCA WHERE NRORCAEVENTO = '0000000101' AND NRSEQORCAEVE = '01'"}, "0000000101", 1,
         kApprove, "APROVAR", "Item_N_Cad", "B"},
        {"no labour", {}, "0000000107", 1, approveThen + R"(,{"answer":"no"}])", "APROVAR", "Orc_N_MObra", "A"},
        {"discount above the ceiling", {}, "0000000103", 1, approveThen + R"(,{"password":"errada"}])", "APROVAR", "PERMITE_DESCONTO", "A"},
        {"no supervisor for the discount",
         {"UPDATE VENDEDOR SET CDVENDEDORSUP = NULL WHERE CDVENDEDOR = 'V01'", "UPDATE OPERADOR SET CDVENDEDOR = NULL WHERE CDOPERADOR = 'OPER1'"},
         "0000000103", 1, kApprove, "APROVAR", "GRSUP_VAZIO", "B"},
        {"hall without a daily limit", {}, "0000000112", 1, kApprove, "APROVAR", "N_Limite_Param", "B"},
        {"hall booked at that time", {}, "0000000111", 1, kApprove, "APROVAR", "DtHr_Marc", "B"},
        {"hall at its limit", {"UPDATE SALAO SET QTLIMAGENDIA = 0 WHERE CDSALAOEVEN = '001'"}, "0000000101", 1, kApprove,
         "APROVAR", "Qt_Agen", "B"},
        {"client not registered", {}, "0000000104", 1, approveThen + R"(,{"form":"TfrmORE00105","actions":[{"click":"btnCancelar"}]}])", "APROVAR",
         "INS_N_INF", "A"},
        {"delivery address incomplete", {}, "0000000108", 1, approveThen + R"(,{"form":"TfrmInfoOrca","actions":[{"close":true}]}])", "APROVAR",
         "End_Entrega_Inf", "A"},
        {"item without a registered product", {}, "0000000109", 1, approveThen + R"(,{"form":"TfrmInfoOrca","actions":[{"close":true}]}])", "APROVAR",
         "BLOQ_ORCA_SEM_PROD_CAD", "A"},
        {"no contracting client", {"DELETE FROM CONTRATANTE WHERE NRORCAEVENTO = '0000000201'"}, "0000000201", 2, kClose,
         "FECHAR", "CONTRATANTE_N_INF", "A"},
        {"values not adding up", {"UPDATE CONTRATANTE SET VRRECECONTOREV = 10 WHERE NRORCAEVENTO = '0000000201'"},
         "0000000201", 2, kClose, "FECHAR", "VALORSEQ_DIFER_VRORCA", "A"},
        {"a contracting client without value", {"UPDATE CONTRATANTE SET VRRECECONTOREV = NULL WHERE NRORCAEVENTO = '0000000201'"},
         "0000000201", 2, kClose, "FECHAR", "N_PARAM_VRNOTA_ZERO", "A"},
        {"count of contracting clients", {"UPDATE ORCAEVENTO SET QTCONTRATORC = 2 WHERE NRORCAEVENTO = '0000000201'"},
         "0000000201", 2, kClose, "FECHAR", "QT_CONTR_DIF", "A"},
        {"no order parameters", {}, "0000000202", 2, kClose, "FECHAR", "N_PARAM_PED", "B", "0002"},
        {"no operation type for the closing", {"UPDATE PARAMORCA SET CDTPCTREC = NULL WHERE CDFILIAL = '0001'"}, "0000000201",
         2, kClose, "FECHAR", "N_PARAM_TPCTREC", "B"},
        {"base price required", {"UPDATE PARAMORCA SET IDORIGPRUNITORE = 'C', CDPBASEITEM = NULL WHERE CDFILIAL = '0001'"},
         "0000000301", 3, kExecute, "EXECUTAR", "Inf_PreBase", "B"},
        {"no series for the orders", {"UPDATE PARAMORCA SET CDSERIE = NULL WHERE CDFILIAL = '0001'"}, "0000000301", 3,
         kExecute, "EXECUTAR", "N_PARAM_SERIE", "B"},
        {"operation type of the orders", {"UPDATE PARAMORCA SET IDOBRTPOPPED = 'S', CDTIPOOPER = NULL WHERE CDFILIAL = '0001'"},
         "0000000301", 3, kExecute, "EXECUTAR", "Inf_TpOperPed", "B"},
        {"product without department", {}, "0000000302", 3, kListed,
         "EXECUTAR", "Prod_Sem_Depto", "B"},
        {"product without price", {}, "0000000302", 3, kListed,
         "EXECUTAR", "PRODSEMPRECO", "B"},
        {"orders made and expedited", {}, "0000000303", 3, QString::fromLatin1(kExecute).chopped(1) + R"(,{"answer":"no"}])", "EXECUTAR", "Item_Ja_Exp",
         "A"},
    };
    for (const AgreementCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for every case keeps one case's condition, such as a nulled parameter, from
        // creating another case's finding.
        Fresh();
        for (const QString& sql : c.condition)
            Exec(sql);
        // Only "no order parameters" uses branch 0002. The operator is switched there before both
        // the report and the run, since quote 0000000202 belongs to that branch.
        if (QString::fromLatin1(c.branch) != "0001")
            ActAs("OPER1", c.branch);
        const QList<Finding> findings = Findings(c.quote, c.branch);
        // Other findings may appear next to the expected one. Only the first row with the case's
        // code is checked.
        const auto found = std::find_if(findings.begin(), findings.end(), [&](const Finding& f) { return f.code == c.code; });
        ASSERT_NE(found, findings.end()) << c.code;
        EXPECT_EQ(found->action, c.action);
        EXPECT_EQ(found->severity, c.severity);
        EXPECT_EQ(found->next, "S");
        EXPECT_FALSE(found->text.isEmpty());
        // The report's own DSMENSAGEM must appear verbatim among the texts the operator read,
        // whether as a message or as a listing header.
        const QStringList shown = Run(c.quote, c.situation, c.steps, c.branch);
        EXPECT_TRUE(shown.contains(found->text)) << found->text.toStdString() << "\n  shown: " << shown.join(" / ").toStdString();
    }
}

TEST_P(Readiness, TheDemoQuotesThatCompleteHaveNothingBlockingAndFinish)
{
    // Every finding of these three quotes must have a severity other than "B" before any workflow
    // runs.
    for (const char* quote : {"0000000101", "0000000201", "0000000301"})
        for (const Finding& f : Findings(quote))
            EXPECT_NE(f.severity, "B") << quote << " " << f.code.toStdString();

    const char* const contractor = R"({"form":"TfrmORE09000","actions":[{"text":["edtCliente","J11222333000181"]},{"text":["edtConvidados","150"]},
        {"text":["edtValor","4360"]},{"click":"btnGravar"},{"click":"btnFechar"}]})";
    // A single dialog approves, closes and executes quote 101. The script supplies supervisor
    // password sup1 and then fills and saves the contracting-client form.
    EXPECT_EQ(Run("0000000101", 1, QStringLiteral(R"([{"form":"TfrmProcOrca","actions":[{"check":"rbtAprovFechExec"},{"click":"sbtConfirma"}]},
        {"form":"TfrmORE00402","actions":[{"click":"btnContinuar"}]},{"password":"sup1"},%1])").arg(contractor)).last(),
              "Processamento realizado com sucesso.");
    EXPECT_EQ(Situation("0000000101"), "6");
    EXPECT_EQ(Run("0000000201", 2, R"([{"form":"TfrmProcOrca","actions":[{"check":"rbtAprovFech"},{"click":"sbtConfirma"}]},
        {"form":"TfrmORE09000","actions":[{"click":"btnFechar"}]}])").last(), "Processamento realizado com sucesso.");
    EXPECT_EQ(Situation("0000000201"), "3");
    EXPECT_EQ(Run("0000000301", 3, R"([{"form":"TfrmProcOrca","actions":[{"click":"sbtConfirma"}]}])").last(), "Processamento realizado com sucesso.");
    EXPECT_EQ(Situation("0000000301"), "6");
    // Executed totally, nothing is left to do.
    EXPECT_EQ(Findings("0000000301").value(0).code, "SITU_INV_ORC");
}

// A quote executed for materials gets its production, and a discount within the ceiling over
// every option, though above it on the option kept, asks for no one's word: the report finds
// nothing blocking either, and both finish.
TEST_P(Readiness, ExecutedForMaterialsAndADiscountWithinTheCeilingOverEveryOptionFinish)
{
    // Gives quote 102 a discount of 90. The PARAMORCA update has no branch filter, so it changes
    // every branch.
    Exec("UPDATE ORCAEVENTO SET VRDESCORCEVE = 90 WHERE NRORCAEVENTO = '0000000102'");
    Exec("UPDATE PARAMORCA SET IDUTAPROVCOMORE = 'N', IDUTLPROPOSTAPGTO = 'N'");
    for (const char* quote : {"0000000102", "0000000501"})
        for (const Finding& f : Findings(quote))
            EXPECT_NE(f.severity, "B") << quote << " " << f.code.toStdString();
    EXPECT_EQ(Run("0000000501", 5, R"([{"form":"TfrmProcOrca","actions":[{"click":"sbtConfirma"}]}])").last(), "Processamento realizado com sucesso.");
    EXPECT_EQ(Situation("0000000501"), "6");
    // After continuing, the script answers two listings with a tick and a "yes" each, and the run
    // must end in success with situation "2".
    EXPECT_EQ(Run("0000000102", 1, R"([{"form":"TfrmProcOrca","actions":[{"check":"rbtAprovar"},{"click":"sbtConfirma"}]},
        {"form":"TfrmORE00402","actions":[{"click":"btnContinuar"}]},{"tick":["01"]},{"answer":"yes"},{"tick":["001"]},{"answer":"yes"}])").last(),
              "Processamento realizado com sucesso.");
    EXPECT_EQ(Situation("0000000102"), "2");
}

TEST_P(Readiness, ThePreviewIsWhatTheExecutionMakes)
{
    struct Case {
        const char* name;
        const char* quote;
        const char* steps;
        const char* byComposition;   // the branch's IDTPPRODPEDOREV
    };
    // The two executions of 0301 differ only in the branch's IDTPPRODPEDOREV value, "O" or "C".
    // 0303 already has orders, so only the ones made by this run are compared.
    const Case cases[] = {
        {"first execution", "0000000301", R"([{"form":"TfrmProcOrca","actions":[{"click":"sbtConfirma"}]}])", "O"},
        {"grown quote", "0000000303", R"([{"form":"TfrmProcOrca","actions":[{"click":"sbtConfirma"}]},{"answer":"yes"},
            {"form":"TfrmORE00610","actions":[{"click":"btnFechar"}]}])", "O"},
        {"by composition", "0000000301", R"([{"form":"TfrmProcOrca","actions":[{"click":"sbtConfirma"}]}])", "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // Set after Fresh, so both the preview and the execution read the same value.
        Exec("UPDATE PARAMORCA SET IDTPPRODPEDOREV = ? WHERE CDFILIAL = '0001'", {c.byComposition});
        const QStringList before = OrderNumbers(c.quote);
        // The preview is taken before the run, so it reflects the store the execution starts from.
        const QStringList preview = Preview(c.quote);
        EXPECT_FALSE(preview.isEmpty());
        Run(c.quote, 3, c.steps);
        // The preview must equal exactly the items of the orders this execution created.
        EXPECT_EQ(preview, OrderedSince(c.quote, before));
    }
    // By composition the cake's materials are ordered, not the cake alone.
    EXPECT_TRUE(OrderedSince("0000000301", {}).contains("M|M001|4"));
}

TEST_P(Readiness, TheReportOnlyReads)
{
    // Snapshots of the journal size and the sum of all counters. If asking for reports wrote
    // anything, one of them would change.
    const QVariant journal = Sql("SELECT COUNT(*) FROM JORNAL"), counters = Sql("SELECT SUM(NRULTIMO) FROM NUMERADOR");
    for (const char* quote : {"0000000101", "0000000105", "0000000111", "0000000303"})
        EXPECT_FALSE(Findings(quote).isEmpty()) << quote;
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM JORNAL"), journal);
    EXPECT_EQ(Sql("SELECT SUM(NRULTIMO) FROM NUMERADOR"), counters);
    // The report checks hall bookings without creating any for quote 101.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM AGENDASALAO WHERE NRORCAEVENTO = '0000000101'").toInt(), 0);
    // Another branch's quote, or one that does not exist, is refused.
    EXPECT_FALSE(FailOf(Report("0000000202", "0002")).isEmpty());
    EXPECT_EQ(FailOf(Report("0000009999")), "Orçamento 0001/0000009999/01 não encontrado.");
}

TEST_P(Readiness, TheHistoryTellsWhoDidWhat)
{
    // A refused attempt, then the approval with the supervisor's word for the commercial one.
    EXPECT_FALSE(FailOf(Call("ORE00400.rdmAprovaOrca", "SetAprova", {"0000000101", "01", "0001", "GER1", "", "", "", "", "", "", "", "", "", ""})).isEmpty());
    Run("0000000101", 1, R"([{"form":"TfrmProcOrca","actions":[{"check":"rbtAprovar"},{"click":"sbtConfirma"}]},
        {"form":"TfrmORE00402","actions":[{"click":"btnContinuar"}]},{"password":"sup1"}])");
    TClientDataSet history;
    history.SetData(Call("CRV.rdmHost", "HistoricoOrcamento", {"0001", "0000000101"}));
    QStringList rows;
    for (history.First(); !history.Eof(); history.Next()) {
        auto f = [&](const char* name) { return history.FieldByName(QString::fromLatin1(name))->AsString(); };
        // Every entry must carry a registration timestamp.
        EXPECT_FALSE(history.FieldByName("DTREGISTRO")->IsNull());
        // When the message starts with "autorizado por", its first 19 characters are added. That
        // is exactly "autorizado por SUP1": 10 + 1 + 3 + 1 + 4.
        rows << f("CDOPERADOR") + " " + f("DSACAO") + " " + f("IDRESULTADO") + (f("DSMENSAGEM").startsWith("autorizado por") ? " " + f("DSMENSAGEM").left(19) : "");
    }
    EXPECT_EQ(rows.join(" / ").toStdString(), "OPER1 Aprovação refused / OPER1 Salões agendados ok / OPER1 Confirmação de senha ok / "
                                "OPER1 Aprovação comercial ok autorizado por SUP1 / OPER1 Aprovação ok / OPER1 Custo fixo ok");
    // Each entry in the operator's words, the technical detail apart.
    QStringList sentences;
    for (history.First(); !history.Eof(); history.Next())
        sentences << history.FieldByName("DSFRASE")->AsString();
    // Only the text before the first ':' is compared, because the refusal's reason follows the
    // colon.
    EXPECT_EQ(sentences.value(0).section(':', 0, 0), "Tentativa de aprovação por OPER1 recusada");
    EXPECT_EQ(sentences.mid(1), (QStringList{"Salão 001 agendado para 10/03/2027", "Senha de SUP1 confirmada", "Aprovação comercial de OPER1 autorizada por SUP1",
                                             "Aprovado por OPER1", "Custo fixo calculado"}));
    history.Last();
    // The last entry's detail has the form "object.method: result".
    EXPECT_EQ(history.FieldByName("DSDETALHE")->AsString(), "ORE06400.rdmProcOrca.SetVdCustoFixo: ok");
    // History for another branch's quote is refused, just as the report is.
    EXPECT_FALSE(FailOf(Call("CRV.rdmHost", "HistoricoOrcamento", {"0002", "0000000202"})).isEmpty());
}

} // namespace

namespace {

// Every finding of every demo quote says what to do about it; the step that leaves a quote
// unexecuted names it; another version already executed is told on a pending one.
TEST_P(Readiness, EachFindingSaysWhatToDo)
{
    const QVariant quotes = Call("CRV.rdmHost", "ListaOrcamentos", {"0001"});
    // Numbers and sequences are read from the same packet, so the index i pairs each quote with
    // its own sequence.
    const QStringList numbers = Column(quotes, "NRORCAEVENTO"), sequences = Column(quotes, "NRSEQORCAEVE");
    ASSERT_GT(numbers.size(), 20);
    QStringList silent;
    // Each quote is asked about with its listed sequence. Any non-"P" row whose DSPROVIDENCIA is
    // blank is recorded as "number code".
    for (int i = 0; i < numbers.size(); ++i) {
        TClientDataSet ds;
        ds.SetData(Call("CRV.rdmHost", "VerificaOrcamento", {"0001", numbers[i], sequences[i]}));
        for (ds.First(); !ds.Eof(); ds.Next())
            if (ds.FieldByName("IDGRAVIDADE")->AsString() != "P" && ds.FieldByName("DSPROVIDENCIA")->AsString().trimmed().isEmpty())
                silent << numbers[i] + " " + ds.FieldByName("CDPENDENCIA")->AsString();
    }
    EXPECT_TRUE(silent.isEmpty()) << silent.join(", ").toStdString();

    QStringList unexecuted;
    for (const Finding& f : Findings("0000000303"))
        if (f.code == "ORCA_PENDENTE_MAT")
            unexecuted << f.detail;
    EXPECT_EQ(unexecuted, QStringList{"orçamento 0000000303/01, sem produtos deste departamento"});

    // A new version of 0101, while its first is executed totally.
    const QVariant version = Call("ORE00100.rdmOrcamento", "NovaVersao", {"0001", "0000000101", "01"});
    ASSERT_TRUE(FailOf(version).isEmpty()) << FailOf(version).toStdString();
    // Marks the first sequence as executed by writing situation '6' directly, once the new version
    // exists.
    Exec("UPDATE ORCAEVENTO SET IDSITUORCEVE = '6' WHERE NRORCAEVENTO = '0000000101' AND NRSEQORCAEVE = '01'");
    // MAX on the text column picks the newest sequence, which works because sequences are
    // zero-padded to two digits.
    const QString sequence = Sql("SELECT MAX(NRSEQORCAEVE) FROM ORCAEVENTO WHERE NRORCAEVENTO = '0000000101'").toString();
    TClientDataSet ds;
    ds.SetData(Call("CRV.rdmHost", "VerificaOrcamento", {"0001", "0000000101", sequence}));
    QStringList told;
    for (ds.First(); !ds.Eof(); ds.Next())
        if (ds.FieldByName("CDPENDENCIA")->AsString() == "OUTRA_SEQ")
            told << ds.FieldByName("IDGRAVIDADE")->AsString() + " " + ds.FieldByName("DSMENSAGEM")->AsString();
    // On the pending version, OUTRA_SEQ has severity "I" and names the executed sequence.
    EXPECT_EQ(told, QStringList{"I A sequência 01 deste orçamento já foi executada (totalmente)."});
}

} // namespace

namespace {

// The history's sentence of each kind of entry, from what the journal keeps of it.
TEST(HistorySentences, SayWhatHappenedInTheOperatorsWords)
{
    struct Case {
        THistoryEntry entry;
        const char* sentence;
    };
    // Each entry holds what the journal keeps: object, method, action, operator, result, message
    // and parameters. The salon case carries an eighth value, its sentence, which is used
    // verbatim.
    const Case cases[] = {
        {{"ORE00400.rdmAprovaOrca", "SetAprova", "Aprovação", "OPER1", "ok", "autorizado por SUP1 (senha confirmada em 12/12/2026 10:00:00)", "[]"},
         "Aprovado por OPER1, desconto autorizado por SUP1"},
        {{"ORE00400.rdmAprovaOrca", "SetAprova", "Aprovação", "GER1", "ok", "", "[]"}, "Aprovado por GER1"},
        {{"CRV.rdmHost", "ConfSenha", "Confirmação de senha", "OPER1", "wrong-password", "senha de SUP1 não confirmada", R"(["SUP1","********"])"},
         "Senha do supervisor recusada (SUP1)"},
        {{"ORE00400.rdmAprovaOrca", "SetSalao", "Salões agendados", "OPER1", "ok", "", "[]", "Salão 003 agendado para 01/05/2027"},
         "Salão 003 agendado para 01/05/2027"},
        {{"ORE00400.rdmAprovaOrca", "SetAprova", "Aprovação", "OPER1", "refused", "O desconto está acima do permitido.", "[]"},
         "Tentativa de aprovação por OPER1 recusada: O desconto está acima do permitido."},
        {{"ORE00800.rdmFechaOrca", "FecharOrca", "Fechamento", "OPER1", "exception", "N_PARAM_PED|0002", "[]"},
         "Tentativa de fechamento por OPER1 interrompida por um erro: N_PARAM_PED|0002"},
        {{"ore-server", "Reserva de salão vencida", "Reserva de salão vencida", "(servidor)", "ok", "Salão 001 liberado: a reserva valia até 19/12/2026.", ""},
         "Salão 001 liberado: a reserva valia até 19/12/2026."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistorySentence(c.entry).toStdString(), c.sentence);
    // The detail is built as object.method, then ": " and the result, then " – " and the message.
    // The parameters list, with its masked password, is left out.
    EXPECT_EQ(HistoryDetail(cases[2].entry), "CRV.rdmHost.ConfSenha: wrong-password – senha de SUP1 não confirmada");
}

} // namespace
