// The printed proposal: what it says and the hash the server keeps of it (RegistraProposta),
// the readiness report's warning once the quote no longer matches what the client holds, the
// history of proposals handed over, and `ore-host proposal` writing a PDF a reader opens.
#include "ServerFixture.h"
#include "TestSupport.h"

#include "FormDriver.h"
#include "Proposal.h"
#include "ProposalDocument.h"
#include "QuoteEntryForm.h"
#include "Variants.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

const auto kHost = ServerObject::Host;
const QString kStale = u"a proposta entregue ao cliente não corresponde mais ao orçamento"_s;
const QString kBranch = u"0001"_s, kQuote = u"0000000101"_s, kSeq = u"01"_s;

class Proposal : public ServerFixture {
protected:
    QString FileIn(const QString& name) const { return dir.filePath(name); }
    // The readiness report's texts for the quote.
    QStringList ReportTexts(const QString& number = kQuote)
    {
        return Column(Call(kHost, u"VerificaOrcamento"_s, {kBranch, number, kSeq}), "DSMENSAGEM");
    }
    QStringList History(const QString& number = kQuote) { return Column(Call(kHost, u"HistoricoOrcamento"_s, {kBranch, number}), "DSFRASE"); }
    int Issued() { return Sql(u"SELECT COUNT(*) FROM PROPOSTAENTREGUE"_s).toInt(); }
    QString LastHash() { return Sql(u"SELECT DSHASHPROPOSTA FROM PROPOSTAENTREGUE ORDER BY NRPROPENTREGUE DESC LIMIT 1"_s).toString(); }
    // What a call answers when it is refused, however it is refused.
    QString RefusalOf(const QVariantList& args)
    {
        try {
            return FailOf(Call(kHost, u"RegistraProposta"_s, args));
        } catch (const EHostError& e) {
            return e.message();
        }
    }
};

class ProposalScreen : public ScriptedServerFixture {
protected:
    int Issued() { return Sql(u"SELECT COUNT(*) FROM PROPOSTAENTREGUE"_s).toInt(); }
};

} // namespace

// The proposal carries the entry screen's figures; read twice at one version it hashes the same;
// once issued the report is quiet until the quote changes, through a new version or through a
// payment proposal that leaves the version alone; a proposal of a version the quote has left is
// refused and leaves no file; the history lists each one handed over.
TEST_P(Proposal, RecordedHashFollowsTheQuoteAndTheReportWarnsWhenTheClientsCopyNoLongerMatches)
{
    const TProposal first = ReadProposal(kBranch, kQuote, kSeq);
    EXPECT_EQ(first.branchName, u"Buffet Central"_s);
    EXPECT_EQ(first.client, u"Eventos Alfa"_s);
    EXPECT_EQ(BrazilianMoney(first.totals.total), u"4.360,00"_s);
    ASSERT_EQ(first.options.size(), 1u);
    EXPECT_EQ(BrazilianMoney(first.options[0].total), u"460,00"_s);
    EXPECT_EQ(ProposalHash(ReadProposal(kBranch, kQuote, kSeq)), ProposalHash(first)) << "the same quote at the same version";
    EXPECT_FALSE(ReportTexts().contains(kStale)) << "no proposal handed over yet";

    IssueProposal(first, FileIn(u"v1.pdf"_s));
    QFile pdf(FileIn(u"v1.pdf"_s));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_EQ(Issued(), 1);
    EXPECT_EQ(LastHash(), ProposalHash(first));
    EXPECT_EQ(Sql(u"SELECT NRVERSAOORC FROM PROPOSTAENTREGUE"_s).toInt(), first.version);
    EXPECT_FALSE(ReportTexts().contains(kStale));

    // A payment proposal recorded afterwards: the version stays, what the client would read does not.
    ASSERT_EQ(FailOf(Call(ServerObject::Proposta, u"GravaProposta"_s, {kBranch, kQuote, kSeq, 1.5, 3, 1500.0, 500.0, QDate(2027, 1, 10)})), QString());
    const TProposal withPayment = ReadProposal(kBranch, kQuote, kSeq);
    EXPECT_EQ(withPayment.version, first.version);
    EXPECT_NE(ProposalHash(withPayment), ProposalHash(first));
    EXPECT_TRUE(ReportTexts().contains(kStale));
    IssueProposal(withPayment, FileIn(u"v1b.pdf"_s));
    EXPECT_EQ(LastHash(), ProposalHash(withPayment));
    EXPECT_FALSE(ReportTexts().contains(kStale));

    // A save of the quote (a new price, the version moved on).
    Exec(u"UPDATE ITEMORCA SET VRITEMORCEVE = 2 WHERE NRORCAEVENTO = ? AND NRSEQORCAEVE = '01' AND NRITEMORCEVE = '0000000001'"_s, {kQuote});
    Exec(u"UPDATE ORCAEVENTO SET NRVERSAOORC = NRVERSAOORC + 1 WHERE NRORCAEVENTO = ? AND NRSEQORCAEVE = '01'"_s, {kQuote});
    EXPECT_TRUE(ReportTexts().contains(kStale));
    const TProposal changed = ReadProposal(kBranch, kQuote, kSeq);
    EXPECT_EQ(changed.version, first.version + 1);
    EXPECT_EQ(BrazilianMoney(changed.totals.total), u"4.460,00"_s);
    EXPECT_NE(ProposalHash(changed), ProposalHash(withPayment));
    try {
        IssueProposal(withPayment, FileIn(u"stale.pdf"_s));
        ADD_FAILURE() << "a proposal of a version the quote has left was recorded";
    } catch (const EProposalRefused& e) {
        EXPECT_EQ(e.message(), u"A proposta foi feita da versão %1 do orçamento 0000000101/01, que agora está na versão %2: imprima-a de novo."_s.arg(first.version)
                                   .arg(changed.version));
    }
    EXPECT_FALSE(QFile::exists(FileIn(u"stale.pdf"_s)));
    EXPECT_EQ(Issued(), 2);
    EXPECT_TRUE(ReportTexts().contains(kStale));
    IssueProposal(changed, FileIn(u"v2.pdf"_s));
    EXPECT_FALSE(ReportTexts().contains(kStale));

    const QStringList history = History();
    const QString v1 = u"Proposta entregue ao cliente (versão %1) por OPER1"_s.arg(first.version);
    EXPECT_EQ(history.count(v1), 2) << history.join(u"\n"_s).toStdString();
    EXPECT_EQ(history.count(u"Proposta entregue ao cliente (versão %1) por OPER1"_s.arg(changed.version)), 1);
    EXPECT_TRUE(history.contains(u"Tentativa de entrega de proposta ao cliente por OPER1 não realizada: A proposta foi feita da versão %1 do orçamento "
                                  "0000000101/01, que agora está na versão %2: imprima-a de novo."_s.arg(first.version).arg(changed.version)))
        << history.join(u"\n"_s).toStdString();
}

// Refusals of RegistraProposta: a version that is not a whole number above zero or not the
// quote's, a hash that is not 64 hex digits, a quote that does not exist, is cancelled or is
// another branch's. Nothing is recorded, and each refusal is journalled.
TEST_P(Proposal, RegistraPropostaRefusesBadArgumentsAndAnotherBranchsQuote)
{
    const QString hash(64, QLatin1Char('a'));
    Exec(u"UPDATE ORCAEVENTO SET IDSITUORCEVE = '8' WHERE NRORCAEVENTO = '0000000102'"_s);
    struct Case {
        const char* name;
        QVariantList args;
        QString expected;   // what the refusal says
    };
    const Case cases[] = {
        {"version zero", {kBranch, kQuote, kSeq, 0, hash}, u"A versão da proposta deve ser um número inteiro maior que zero."_s},
        {"version with a fraction", {kBranch, kQuote, kSeq, 1.5, hash}, u"A versão da proposta deve ser um número inteiro maior que zero."_s},
        {"a version the quote has not", {kBranch, kQuote, kSeq, 7, hash}, u"A proposta foi feita da versão 7 do orçamento 0000000101/01"_s},
        {"a short hash", {kBranch, kQuote, kSeq, 1, hash.left(63)}, u"O resumo da proposta deve ter 64 dígitos hexadecimais (SHA-256)."_s},
        {"a hash of other letters", {kBranch, kQuote, kSeq, 1, QString(64, QLatin1Char('g'))}, u"O resumo da proposta deve ter 64 dígitos hexadecimais"_s},
        {"an empty hash", {kBranch, kQuote, kSeq, 1, QString()}, u"O resumo da proposta deve ter 64 dígitos hexadecimais"_s},
        {"no such quote", {kBranch, u"0000009999"_s, kSeq, 1, hash}, u"Orçamento 0001/0000009999/01 não encontrado."_s},
        {"a cancelled quote", {kBranch, u"0000000102"_s, kSeq, 1, hash}, u"O orçamento 0000000102/01 está cancelado"_s},
        {"another branch's quote", {u"0002"_s, u"0000000202"_s, kSeq, 1, hash}, u"a filial informada (0002) não é a da sessão (0001). Operação recusada."_s},
    };
    for (const Case& c : cases) {
        const QString refusal = RefusalOf(c.args);
        EXPECT_TRUE(refusal.contains(c.expected)) << c.name << ": " << refusal.toStdString();
    }
    EXPECT_EQ(Issued(), 0);
    EXPECT_GE(Sql(u"SELECT COUNT(*) FROM JORNAL WHERE NMMETODO = 'RegistraProposta' AND IDRESULTADO <> 'ok'"_s).toInt(), int(std::size(cases)) - 1);
    // Upper-case digits are the same hash.
    const int version = Sql(u"SELECT NRVERSAOORC FROM ORCAEVENTO WHERE NRORCAEVENTO = ? AND NRSEQORCAEVE = '01'"_s, {kQuote}).toInt();
    EXPECT_EQ(RefusalOf({kBranch, kQuote, kSeq, version, QString(64, QLatin1Char('A'))}), QString());
    EXPECT_EQ(LastHash(), hash);
}

// `ore-host proposal` writes the PDF and records it (status 0); a reader finds the quote's number,
// the client and the total in it. A quote of another branch is refused (4) and leaves no file;
// a command line without --out is a usage error (2).
TEST_P(Proposal, OreHostProposalWritesAPdfAReaderOpens)
{
    auto run = [&](const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"ORE_PASSWORD"_s, u"oper1"_s);
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationDirPath() + u"/ore-host"_s,
                      QStringList{u"proposal"_s, u"--server"_s, u"http://127.0.0.1:%1"_s.arg(server->Port()), u"--operator"_s, u"OPER1"_s} + arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        return std::pair{process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
    };
    const QString out = FileIn(u"proposta.pdf"_s);
    const auto [status, errors] = run({u"--branch"_s, kBranch, u"--quote"_s, kQuote, u"--seq"_s, kSeq, u"--out"_s, out});
    ASSERT_EQ(status, 0) << errors.toStdString();
    EXPECT_EQ(Issued(), 1);
    EXPECT_EQ(LastHash(), ProposalHash(ReadProposal(kBranch, kQuote, kSeq)));

    const auto [refused, refusal] = run({u"--branch"_s, kBranch, u"--quote"_s, u"0000000202"_s, u"--seq"_s, kSeq, u"--out"_s, FileIn(u"outra.pdf"_s)});
    EXPECT_EQ(refused, 4) << refusal.toStdString();
    EXPECT_FALSE(QFile::exists(FileIn(u"outra.pdf"_s)));
    EXPECT_EQ(run({u"--quote"_s, kQuote, u"--seq"_s, kSeq}).first, 2);
    EXPECT_EQ(Issued(), 1);

    const QString reader = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (reader.isEmpty())
        GTEST_SKIP() << "pdftotext (Debian's poppler-utils) is not installed: the PDF's text was not read";
    QProcess text;
    text.start(reader, {u"-layout"_s, out, u"-"_s});
    ASSERT_TRUE(text.waitForFinished(30000));
    ASSERT_EQ(text.exitCode(), 0) << text.readAllStandardError().toStdString();
    const QString read = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& expected : {u"0000000101/01"_s, u"Eventos Alfa"_s, u"R$ 4.360,00"_s, u"versão 1"_s, u"Página 1 de"_s})
        EXPECT_TRUE(read.contains(expected)) << expected.toStdString() << "\n" << read.toStdString();
}

// "Imprimir" on the quote-entry screen saves a changed quote first (a save refused prints
// nothing), asks where to save the PDF, and records the proposal of the version it saved; the
// operator is told where the file is.
TEST_P(ProposalScreen, ImprimirSavesTheQuoteFirstAndRecordsTheSavedVersion)
{
    const int before = Sql(u"SELECT NRVERSAOORC FROM ORCAEVENTO WHERE NRORCAEVENTO = ? AND NRSEQORCAEVE = '01'"_s, {kQuote}).toInt();
    TfrmORE00100 form(kBranch, kQuote, kSeq);
    form.show();
    ASSERT_EQ(RunFormAction(&form, Json(R"({"text":["dbeDSTITUORCEVE","Casamento Alfa, revisto"]})")), QString());
    const QString file = dir.filePath(u"impressa.pdf"_s);
    auto messages = [&] {
        QStringList texts;
        for (const QJsonObject& m : host->Lines(u"message"_s))
            texts << m.value(u"text"_s).toString();
        return texts;
    };
    auto asked = [&] {
        const QList<QJsonObject> forms = host->Lines(u"form"_s);
        return std::any_of(forms.begin(), forms.end(), [](const QJsonObject& line) { return line.value(u"form"_s) == u"QFileDialog"_s; });
    };
    // The demo quote counts no adults nor children: its save is refused, and nothing is printed.
    ASSERT_EQ(RunFormAction(&form, Json(R"({"click":"btnImprimir"})")), QString());
    EXPECT_EQ(messages(), QStringList{u"O número de convidados (adultos e crianças) deve ser maior que zero."_s});
    EXPECT_FALSE(asked());
    EXPECT_EQ(Issued(), 0);

    // The file dialog answered as a person would: the file's name typed, "Salvar".
    host->SetSteps(QJsonArray{QJsonObject{{u"form"_s, u"QFileDialog"_s},
                                          {u"actions"_s, QJsonArray{QJsonObject{{u"text"_s, QJsonArray{u"fileNameEdit"_s, file}}},
                                                                    QJsonObject{{u"click"_s, u"btnSalvar"_s}}}}}});
    ASSERT_EQ(RunFormAction(&form, Json(R"({"text":["dbeQTADULORCEVE","150"]})")), QString());
    ASSERT_EQ(RunFormAction(&form, Json(R"({"click":"btnImprimir"})")), QString());
    EXPECT_TRUE(asked()) << "no file dialog";
    EXPECT_EQ(host->UnscriptedCount(), 0);

    const int saved = Sql(u"SELECT NRVERSAOORC FROM ORCAEVENTO WHERE NRORCAEVENTO = ? AND NRSEQORCAEVE = '01'"_s, {kQuote}).toInt();
    EXPECT_EQ(saved, before + 1) << "the change was saved first";
    EXPECT_EQ(Sql(u"SELECT DSTITUORCEVE FROM ORCAEVENTO WHERE NRORCAEVENTO = ? AND NRSEQORCAEVE = '01'"_s, {kQuote}).toString(), u"Casamento Alfa, revisto"_s);
    EXPECT_EQ(Sql(u"SELECT NRVERSAOORC FROM PROPOSTAENTREGUE WHERE NRORCAEVENTO = ?"_s, {kQuote}).toInt(), saved);
    EXPECT_EQ(Sql(u"SELECT DSHASHPROPOSTA FROM PROPOSTAENTREGUE WHERE NRORCAEVENTO = ?"_s, {kQuote}).toString(),
              ProposalHash(ReadProposal(kBranch, kQuote, kSeq)));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(messages().value(1), u"Proposta do orçamento 0000000101/01 (versão %1) gravada em %2 e registrada como entregue ao cliente."_s.arg(saved).arg(file));
}

// A proposal of many pages carries the quote's number, sequence and version on each, and every
// item once: none is cut between two pages.
TEST(ProposalDocument, EveryPageCarriesTheQuoteAndEveryItemIsPrintedOnce)
{
    TProposal p;
    p.branch = u"0001"_s;
    p.branchName = u"Buffet Central"_s;
    p.number = u"0000000777"_s;
    p.sequence = u"02"_s;
    p.version = 5;
    p.client = u"Cliente de Muitos Itens"_s;
    p.validity = QDate(2027, 3, 1);
    for (const char* option : {"01", "02"}) {
        TProposalOption o{QString::fromLatin1(option), {}, 0};
        for (int i = 1; i <= 70; ++i)
            o.items.push_back({u"Item %1-%2"_s.arg(QLatin1String(option)).arg(i, 3, 10, QLatin1Char('0')), u"UN"_s, double(i), 2.5, 2.5 * i});
        p.options.push_back(o);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(u"longa.pdf"_s);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        WriteProposalPdf(p, out);
    }
    const QString reader = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (reader.isEmpty())
        GTEST_SKIP() << "pdftotext (Debian's poppler-utils) is not installed: the PDF's text was not read";
    QProcess text;
    text.start(reader, {u"-layout"_s, file, u"-"_s});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 3);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].contains(u"Proposta do orçamento 0000000777/02 – versão 5"_s)) << "page " << i + 1;
        EXPECT_TRUE(pages[i].contains(u"Página %1 de %2"_s.arg(i + 1).arg(pages.size()))) << "page " << i + 1;
    }
    const QString all = pages.join(QString());
    for (const TProposalOption& o : p.options)
        for (const TProposalItem& item : o.items)
            EXPECT_EQ(all.count(item.name), 1) << item.name.toStdString();
    EXPECT_EQ(all.count(u"Cliente de Muitos Itens"_s), 2) << "the client's box and the signature line";
}

SERVER_BACKENDS(Proposal);
SERVER_BACKENDS(ProposalScreen);
