// The quote-entry screen against ore-server: a quote made from nothing on the screen, then
// approved, closed and executed by the module launched from the screen with its own code.
#include "ServerFixture.h"
#include "TestSupport.h"

#include "FormDriver.h"

#include "QuoteEntryForm.h"
#include "QuoteEntryTotals.h"

#include <QLabel>

namespace {

// executed by the module, launched from the screen with its own code.

class EntryEndToEnd : public ScriptedServerFixture {
protected:
    void Do(TfrmORE00100& form, std::initializer_list<const char*> actions)
    {
        for (const char* action : actions) {
            const QString why = RunFormAction(&form, Json(action));
            ASSERT_TRUE(why.isEmpty()) << action << ": " << why.toStdString();
        }
    }
    QStringList Messages() const
    {
        QStringList texts;
        for (const QJsonObject& m : host->Lines("message"))
            texts << m.value("text").toString();
        return texts;
    }
};
SERVER_BACKENDS(EntryEndToEnd);

TEST_P(EntryEndToEnd, AQuoteFromNothingIsApprovedClosedAndExecuted)
{
    TfrmORE00100 form("0001");
    form.show();
    Do(form, {R"({"check":"rbtClienteNovo"})", R"({"text":["dbeNMCLIEORCEVE","Noivos Silva"]})", R"({"text":["dbeDSTITUORCEVE","Casamento Silva"]})",
              R"({"text":["dbeDTEVENTO","14/08/2027 20:00"]})", R"({"text":["dbeQTHREVENTO","5"]})", R"({"text":["dbeQTADULORCEVE","100"]})",
              R"({"text":["dbeQTCRIAORCEVE","10"]})",
              R"({"select":["pgcOrcamento",5]})", R"({"text":["dbeCliNRINSJURORCA","52998224725"]})", R"({"text":["dbeCliIDTPINJUORCA","F"]})",
              R"({"text":["dbeCliNMRAZSOCCLIE","Ana Silva"]})", R"({"text":["dbeCliNMFANTCLIE","Ana Silva"]})",
              R"({"text":["dbeCliDSENDECLIORE","Rua do Sol, 20"]})", R"({"text":["dbeCliCDPAIS","1058"]})", R"({"text":["dbeCliSGESTADO","PE"]})",
              R"({"text":["dbeCliCDMUNICIPIO","2611"]})", R"({"text":["dbeCliCDBAIRRO","0000000001"]})",
              R"({"select":["pgcOrcamento",1]})", R"({"click":"btnIncluirItem"})", R"({"text":["dbeItemCDPRODUTO","P001"]})",
              R"({"text":["dbeItemQTITEMORCEVE","110"]})", R"({"click":"btnIncluirItem"})", R"({"text":["dbeItemCDPRODUTO","M003"]})",
              R"({"text":["dbeItemQTITEMORCEVE","20"]})", R"({"click":"btnNovaOpcao"})", R"({"text":["dbeItemCDPRODUTO","P001"]})",
              R"({"text":["dbeItemQTITEMORCEVE","90"]})",
              R"({"select":["pgcOrcamento",2]})", R"({"click":"btnIncluirMao"})", R"({"text":["dbeMaoDSTURNO","Noite"]})",
              R"({"text":["dbeMaoCDPRODUTO","L001"]})", R"({"text":["dbeMaoQTPRODMOBRA","4"]})", R"({"text":["dbeMaoVRPAGOMOBRA","80"]})",
              R"({"select":["pgcOrcamento",3]})", R"({"click":"btnIncluirSalao"})", R"({"text":["dbeSalaoCDSALAOEVEN","001"]})",
              R"({"text":["dbeSalaoHRINIUTILSALAO","19:00"]})", R"({"text":["dbeSalaoQTHRDURASALEVEN","5"]})",
              R"({"select":["pgcOrcamento",4]})", R"({"text":["dbeDSENDENTOREV","Av. Boa Viagem, 1000"]})", R"({"text":["dbeCDPAIS","1058"]})",
              R"({"text":["dbeSGESTADO","PE"]})", R"({"text":["dbeCDMUNICIPIO","2611"]})", R"({"text":["dbeCDBAIRRO","0000000001"]})",
              R"({"text":["dbeDSREFENDOREV","Em frente ao parque"]})"});
    ASSERT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
    Do(form, {R"({"click":"btnGravar"})"});
    ASSERT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
    const QString number = form.Numero();
    ASSERT_FALSE(number.isEmpty());
    EXPECT_EQ(Sql("SELECT IDSITUORCEVE FROM ORCAEVENTO WHERE CDFILIAL = '0001' AND NRORCAEVENTO = ? AND NRSEQORCAEVE = '01'", {number}).toString(), "1");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM ITEMORCA WHERE NRORCAEVENTO = ?", {number}).toInt(), 3);

    // The contracting client pays what the option kept comes to, with the labour and the hall.
    const TEntryTotals totals = form.Totais();
    const double kept = totals.options.at("01") + totals.labour + totals.halls - totals.discount;

    // "Processar" from the screen: the module with the screen's own code; the steps of a quote
    // with a new client and two options.
    host->SetSteps(ScriptedHostServices::ParseScript(QByteArray(R"({"steps":[
        {"form":"TfrmProcOrca","actions":[{"check":"rbtAprovFechExec"},{"click":"sbtConfirma"}]},
        {"form":"TfrmORE00402","actions":[{"click":"btnContinuar"}]},
        {"tick":["01"]},{"answer":"yes"},
        {"form":"TfrmORE00105","actions":[{"click":"btnCadastrar"}]},
        {"password":"sup1"},
        {"form":"TfrmORE09000","actions":[{"text":["edtCliente","J11222333000181"]},{"text":["edtConvidados","110"]},
                                          {"text":["edtValor","TOTAL"]},{"click":"btnGravar"},{"click":"btnFechar"}]}
    ]})").replace("TOTAL", QByteArray::number(kept, 'f', 2)))
                       .value("steps")
                       .toArray());
    Do(form, {R"({"click":"btnProcessar"})"});
    EXPECT_EQ(host->UnscriptedCount(), 0) << Messages().join('\n').toStdString();
    EXPECT_EQ(Messages().last(), "Processamento realizado com sucesso.") << Messages().join('\n').toStdString();
    EXPECT_EQ(Sql("SELECT IDSITUORCEVE FROM ORCAEVENTO WHERE CDFILIAL = '0001' AND NRORCAEVENTO = ? AND NRSEQORCAEVE = '01'", {number}).toString(), "6");
    // The screen reads the quote again: now read-only, executed.
    EXPECT_TRUE(form.SomenteLeitura());
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM PEDIDO WHERE NRORCAEVENTO = ?", {number}).toInt(), 2);   // production and materials
    // The module was launched by the quote-entry screen, with its code.
    EXPECT_EQ(form.lblSituacao->text().left(9), "Situação:");
}

} // namespace
