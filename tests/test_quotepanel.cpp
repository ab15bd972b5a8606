// The selected quote's panel under the list: the readiness report laid out as sentences under
// headings that agree with them, the history in the operator's words, and the hall an
// unfinished approval left booked, told at the end of the run and in the panel.
#include "ServerFixture.h"
#include "TestSupport.h"

#include "QuoteList.h"
#include "QuotePanel.h"
#include "QuoteReport.h"
#include "Variants.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBrowser>

namespace {

// The report as the server answers it, from rows of action, severity, next, code, message,
// detail and what to do.
TDataPacket Report(const QList<QVariantList>& rows)
{
    const QList<TPacketField> fields{{"IDACAO", TFieldType::String, 8},         {"IDGRAVIDADE", TFieldType::String, 1},
                                     {"IDPROXIMA", TFieldType::String, 1},      {"CDPENDENCIA", TFieldType::String, 30},
                                     {"DSMENSAGEM", TFieldType::String, 500},   {"DSDETALHE", TFieldType::String, 500},
                                     {"DSPROVIDENCIA", TFieldType::String, 500}};
    return PacketVar(fields, rows).value<TDataPacket>();
}

QStringList Layout(const TDataPacket& report)
{
    QStringList lines;
    for (const TReportSection& section : ReportSections(report)) {
        lines << section.heading;
        for (const QString& sentence : section.sentences)
            lines << "  " + sentence;
    }
    return lines;
}

struct SectionsCase {
    const char* name;
    QList<QVariantList> rows;
    QStringList expected;
};

class Sections : public ::testing::TestWithParam<SectionsCase> {};

TEST_P(Sections, HeadingsAgreeWithTheirSentences)
{
    EXPECT_EQ(Layout(Report(GetParam().rows)), GetParam().expected);
}

const QVariantList kParent{"APROVAR", "B", "S", "Orc_Pai_Aprov", "Orçamento filho não pode ser aprovado.", "orçamento original 0000000106 pendente",
                           "Aprove antes o orçamento original 0000000106."};
const QVariantList kNoProducts{"APROVAR", "A", "S", "BLOQ_ORCA_SEM_PROD_CAD", "Aprovação não pode ser realizada.", "Toalha",
                               "Cadastre os produtos na janela de informações."};
const QVariantList kContractors{"FECHAR", "A", "N", "CONTRATANTE_N_INF", "Não há contratante.", Null(), "Informe os contratantes."};
const QVariantList kHeld{"APROVAR", "I", "S", "SALAO_RESERVADO", "O salão 001 continua agendado até 19/12/2026.", "salão 001",
                         "Para liberá-lo antes, cancele o orçamento."};

INSTANTIATE_TEST_SUITE_P(
    Panel, Sections,
    ::testing::Values(
        SectionsCase{"blocked",
                     {kParent, kNoProducts, kContractors},
                     {"Aprovar está bloqueado:",
                      "  Orçamento filho não pode ser aprovado. (orçamento original 0000000106 pendente) O que fazer: Aprove antes o orçamento original "
                      "0000000106.",
                      "O que a aprovação vai pedir:",
                      "  Cadastre os produtos na janela de informações. O sistema avisará: “Aprovação não pode ser realizada.” (Toalha)",
                      "O que o fechamento vai pedir:", "  Informe os contratantes. O sistema avisará: “Não há contratante.”"}},
        // A warning that sounds like a stop never stands under "Nada impede".
        SectionsCase{"warning",
                     {kNoProducts, kHeld},
                     {"O que a aprovação vai pedir:",
                      "  Cadastre os produtos na janela de informações. O sistema avisará: “Aprovação não pode ser realizada.” (Toalha)", "Atenção:",
                      "  O salão 001 continua agendado até 19/12/2026. Para liberá-lo antes, cancele o orçamento."}},
        SectionsCase{"free", {kHeld}, {"Nada impede Aprovar.", "Atenção:", "  O salão 001 continua agendado até 19/12/2026. Para liberá-lo antes, cancele o orçamento."}},
        SectionsCase{"the next action first",
                     {{"EXECUTAR", "B", "N", "Inf_PreBase", "Sem preço base.", Null(), Null()}, {"FECHAR", "A", "S", "QT_CONTR_DIF", "Contratantes a menos.", Null(), Null()}},
                     {"O que o fechamento vai pedir:", "  Contratantes a menos.", "Executar está bloqueado:", "  Sem preço base."}}),
    [](const auto& param) {
        std::string name = param.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(Sections, TheSummaryOfWarningsIsNoAllClear)
{
    EXPECT_EQ(ReportSummary(Report({kNoProducts})), "Aprovar pode seguir, com 1 providência(s) durante o processamento.");
    EXPECT_EQ(ReportSummary(Report({kHeld})), "Nada impede Aprovar.");
    EXPECT_EQ(HeldHallsNotice(Report({kNoProducts})), "");
    EXPECT_EQ(HeldHallsNotice(Report({kHeld})), "O salão 001 continua agendado até 19/12/2026. Para liberá-lo antes, cancele o orçamento.");
}

// Over the real server: the operator approves quote 0101 through the host, the supervisor's
// password is wrong, the approval stops after its hall was booked.
class Panel : public ScriptedServerFixture {};
SERVER_BACKENDS(Panel);

TEST_P(Panel, ARefusedApprovalIsToldInTheHistoryAndItsHallInThePanel)
{
    host->SetSteps(ScriptedHostServices::ParseScript(R"({"steps":[{"form":"TfrmProcOrca","actions":[{"check":"rbtAprovar"},{"click":"sbtConfirma"},{"close":true}]},
        {"form":"TfrmORE00402","actions":[{"click":"btnContinuar"}]},{"password":"errada"}]})")
                       .value("steps")
                       .toArray());
    ProcessQuote({1, "0001", "0000000101", "01", "OPER1", "ORE00400"});
    EXPECT_EQ(host->UnscriptedCount(), 0);

    // The hold, as the store keeps it: until its validity date when it has one.
    const QDate until = QDate::fromString(Sql("SELECT DTVALRESESAL FROM SALAOORCA WHERE NRORCAEVENTO = '0000000101' AND CDSALAOEVEN = '001'").toString().left(10),
                                          Qt::ISODate);
    EXPECT_EQ(Sql("SELECT IDSITAGENSAL FROM SALAOORCA WHERE NRORCAEVENTO = '0000000101' AND CDSALAOEVEN = '001'").toString(), "A");
    const QString held = until.isValid() ? "O salão 001 continua agendado para este orçamento pendente até " + until.toString("dd/MM/yyyy") + "."
                                         : QString("O salão 001 continua agendado para este orçamento pendente, sem data para expirar.");
    QStringList messages;
    for (const QJsonObject& m : host->Lines("message"))
        messages << m.value("text").toString();
    ASSERT_GE(messages.size(), 2);
    EXPECT_EQ(messages[messages.size() - 2], "Aprovação comercial não realizada. Operação bloqueada.");   // the module's own words, as they were
    EXPECT_TRUE(messages.last().startsWith("O orçamento 0000000101/01 não foi aprovado, mas seu salão ficou agendado.\n" + held + " ")) << messages.last().toStdString();
    EXPECT_EQ(host->Lines("message").last().value("type").toString(), "information");

    // The password check names no quote; the server ties it to the quote being processed.
    EXPECT_EQ(Sql("SELECT CDFILIALORCA || '/' || NRORCAEVENTO || '/' || NRSEQORCAEVE FROM JORNAL WHERE NMMETODO = 'ConfSenha'").toString(), "0001/0000000101/01");

    TQuotePanel panel(nullptr);
    panel.Mostrar("0001", "0000000101", "01");
    EXPECT_TRUE(panel.txtPendencias->toPlainText().contains("Atenção:\n" + held)) << panel.txtPendencias->toPlainText().toStdString();
    EXPECT_TRUE(panel.txtPendencias->toPlainText().contains("Na aprovação, SUP1 (supervisor do vendedor) digita a senha dele para a aprovação comercial."));
    QStringList history, tips;
    for (int row = 0; row < panel.grdHistorico->rowCount(); ++row) {
        history << panel.grdHistorico->item(row, 1)->text() + " " + panel.grdHistorico->item(row, 2)->text();
        tips << panel.grdHistorico->item(row, 2)->toolTip();
    }
    // The newest first.
    EXPECT_EQ(history, (QStringList{"OPER1 Senha do supervisor recusada (SUP1) (sequência 01)", "OPER1 Salão 001 agendado para 10/03/2027 (sequência 01)"}));
    EXPECT_EQ(tips.value(0), "CRV.rdmHost.ConfSenha: wrong-password – senha de SUP1 não confirmada");
    // The technical detail is a column of its own on demand.
    EXPECT_TRUE(panel.grdHistorico->isColumnHidden(3));
    panel.chkDetalhes->setChecked(true);
    EXPECT_FALSE(panel.grdHistorico->isColumnHidden(3));
    EXPECT_EQ(panel.grdHistorico->item(1, 3)->text(), "ORE00400.rdmAprovaOrca.SetSalao: ok – Salão 001 agendado para 10/03/2027");

    // As wide as a list on a 1024×600 screen allows: every column within sight, the text wrapped.
    panel.resize(1000, 220);
    panel.show();
    for (int tab : {0, 1}) {
        panel.setCurrentIndex(tab);
        QCoreApplication::processEvents();
    }
    int widths = 0;
    for (int column = 0; column < panel.grdHistorico->columnCount(); ++column)
        widths += panel.grdHistorico->isColumnHidden(column) ? 0 : panel.grdHistorico->columnWidth(column);
    EXPECT_LE(widths, panel.grdHistorico->viewport()->width());
    EXPECT_EQ(panel.txtPendencias->horizontalScrollBar()->maximum(), 0);

    // A later run that books nothing (the operator only looks and closes) tells of no hold:
    // the hall was held before it.
    host->SetSteps(ScriptedHostServices::ParseScript(R"({"steps":[{"form":"TfrmProcOrca","actions":[{"close":true}]}]})").value("steps").toArray());
    ProcessQuote({1, "0001", "0000000101", "01", "OPER1", "ORE00400"});
    EXPECT_EQ(host->UnscriptedCount(), 0);
    int told = 0;
    for (const QJsonObject& m : host->Lines("message"))
        told += m.value("text").toString().contains("ficou agendado") ? 1 : 0;
    EXPECT_EQ(told, 1);
}

} // namespace
