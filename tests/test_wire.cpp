// The wire codec: values, data packets and the JSON-RPC envelopes; and the HTTP framing of calls.
#include "TestSupport.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "HttpFraming.h"
#include "Variants.h"
#include "Wire.h"
#include "WireEnvelopes.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Encodes a value and decodes the text straight back, so each round-trip check exercises both
// directions together rather than either side alone.
QVariant roundTrip(const QVariant& v) { return Wire::Decode(Wire::Encode(v)); }

// Null is written as a bare JSON null while an unassigned value needs a tagged object; decoding
// must keep them apart, so the unassigned one comes back empty but not null.
TEST(Wire, NullAndUnassignedStayApart)
{
    EXPECT_EQ(Wire::Encode(Null()), "null");
    EXPECT_EQ(Wire::Encode(Unassigned()), R"({"$unassigned":true})");
    EXPECT_TRUE(VarIsNull(roundTrip(Null())));
    EXPECT_TRUE(VarIsEmpty(roundTrip(Unassigned())));
    EXPECT_FALSE(VarIsNull(roundTrip(Unassigned())));
}

// A whole number stays an integer (LongLong) and a double with no fraction is written with ".0" so
// it decodes as Double again; an exponent alone is enough to make a Double. 0.1 and 1.005 have no
// exact binary form, so they come back equal only if the written text reproduces the same double.
// The large integer has no exact double either, so it survives only if integers never pass through
// a double.
TEST(Wire, IntegersAndFloatsKeepTheirKind)
{
    EXPECT_EQ(Wire::Encode(3), "3");
    EXPECT_EQ(Wire::Encode(3.0), "3.0");
    EXPECT_EQ(Wire::Decode("3").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(Wire::Decode("3.0").metaType().id(), QMetaType::Double);
    EXPECT_EQ(Wire::Decode("3e2").metaType().id(), QMetaType::Double);
    EXPECT_EQ(roundTrip(0.1).toDouble(), 0.1);
    EXPECT_EQ(roundTrip(1.005).toDouble(), 1.005);
    EXPECT_EQ(roundTrip(qlonglong(9007199254740993LL)).toLongLong(), 9007199254740993LL);
}

TEST(Wire, DatesArraysReferencesAndFailures)
{
    // The timestamp is UTC and is written with no zone suffix; the round trip must still compare
    // equal to the UTC original.
    const QVariant date = QDate(2026, 12, 10);
    const QVariant stamp = QDateTime(QDate(2026, 12, 10), QTime(19, 30, 5), Qt::UTC);
    EXPECT_EQ(Wire::Encode(date), R"({"$date":"2026-12-10"})");
    EXPECT_EQ(Wire::Encode(stamp), R"({"$datetime":"2026-12-10T19:30:05"})");
    EXPECT_EQ(roundTrip(date).toDate(), QDate(2026, 12, 10));
    EXPECT_EQ(roundTrip(stamp).toDateTime(), stamp.toDateTime());

    bool flag = false;
    // Each element tests a different rule: "0001" must stay text and not turn into the number 1, a
    // null inside an array must stay null, a nested array keeps its double, and a by-reference
    // pointer must survive.
    const QVariant array = VarArrayOf({QStringLiteral("0001"), Null(), VarArrayOf({1, 2.5}), VarRef(&flag)});
    const QVariantList back = roundTrip(array).toList();
    ASSERT_EQ(back.size(), 4);
    EXPECT_EQ(back[0].toString(), "0001");
    EXPECT_TRUE(VarIsNull(back[1]));
    EXPECT_EQ(back[2].toList().value(1).toDouble(), 2.5);
    // VarDeref yields the pointer itself, so equality with &flag shows that the reference is
    // carried by address, which only has meaning inside one process.
    EXPECT_EQ(VarDeref<bool>(back[3]), &flag);

    // A failure result is written as a $fail object holding its message and decodes back as a
    // failure, not as a plain text.
    EXPECT_EQ(Wire::Encode(FailResult(QStringLiteral("Sem saldo"))), R"({"$fail":"Sem saldo"})");
    EXPECT_TRUE(VarIsFail(roundTrip(FailResult(QStringLiteral("x")))));
}

TEST(Wire, PacketOfEveryFieldTypeSurvivesTheRoundTrip)
{
    // One field of each of the eight field types, so every cell kind is written and read.
    const QList<TPacketField> fields{
        {"CDFILIAL", TFieldType::String, 4},  {"NRSEQORCAEVE", TFieldType::FixedString, 2},
        {"QTPARC", TFieldType::Integer, 0},   {"VRTOTAL", TFieldType::Float, 0},
        {"IDATIVO", TFieldType::Boolean, 0},  {"DTEVENTO", TFieldType::Date, 0},
        {"DTINCL", TFieldType::DateTime, 0},  {"TXOBS", TFieldType::Blob, 0},
    };
    // The first row holds ordinary values, the second only nulls, and the third edge values:
    // quotes and a backslash, an empty text, negatives and an empty blob. The blob is given an
    // explicit length so the NUL byte inside it is kept.
    const TDataPacket packet = MakePacket(
        fields, {
                    {QStringLiteral("0001"), QStringLiteral("01"), 12, 1234.56, true, QDate(2026, 1, 31),
                     QDateTime(QDate(2026, 2, 1), QTime(8, 0, 1), Qt::UTC), QByteArray("linha 1\nção\0x", 13)},
                    {Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null()},
                    {QStringLiteral("Ação \"aspas\" \\"), QString(), -7, -0.5, false, QDate(1900, 3, 1),
                     QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59), Qt::UTC), QByteArray()},
                });
    const QByteArray json = Wire::Encode(QVariant::fromValue(packet));
    const QVariant back = Wire::Decode(json);
    ASSERT_TRUE(VarIsPacket(back));
    EXPECT_EQ(back.value<TDataPacket>(), packet) << json.toStdString();
    // A packet with no row states leaves the "states" key out altogether.
    EXPECT_FALSE(json.contains("states"));

    // The same rows carrying per-row states: the states are written as lowercase names in row
    // order and take part in packet equality.
    const TDataPacket changed(fields, packet.rows(), {TRowState::Unchanged, TRowState::Modified, TRowState::Inserted});
    const QByteArray changedJson = Wire::Encode(QVariant::fromValue(changed));
    EXPECT_TRUE(changedJson.contains(R"("states":["unchanged","modified","inserted"])"));
    EXPECT_EQ(Wire::Decode(changedJson).value<TDataPacket>(), changed);
}

// Texts come back as they went however they repeat down a column (always, alternating, in runs,
// never, now and then), alike in their first bytes or not, escaped, accented, empty or long;
// and a text taken from a decoded packet and changed leaves the other cells alone.
TEST(Wire, PacketTextsComeBackWhateverTheirRepetition)
{
    // The columns repeat in different ways: CDFILIAL never changes, CDPRODUTO alternates,
    // NRORCAEVENTO changes every seventh row, NRITEMORCEVE never repeats, CDCLIENTE comes back now
    // and then, and TXOBS is a long text.
    const QList<TPacketField> fields{
        {"CDFILIAL", TFieldType::String, 4},      {"CDPRODUTO", TFieldType::String, 10},  {"NRITEMORCEVE", TFieldType::String, 10},
        {"NRORCAEVENTO", TFieldType::String, 10}, {"CDCLIENTE", TFieldType::String, 21},  {"NMPRODUTO", TFieldType::String, 0},
        {"TXOBS", TFieldType::FixedString, 0},
    };
    // The names differ only at their ends (a trailing space, one letter, a cut), so any match on
    // leading bytes must still compare the whole text; one needs escapes, one is empty and one has
    // characters outside Latin-1.
    const QStringList names{QStringLiteral("Salgados variados"), QStringLiteral("Salgados variados "), QStringLiteral("Salgados variadas"),
                            QStringLiteral("Salgados"), QStringLiteral("Salgado"), QStringLiteral("Ação \"aspas\" \\ e\nlinha"),
                            QString(), QStringLiteral("Doce – pote ½ kg")};
    const QString longText = QString(300, QLatin1Char('x'));
    QList<QVariantList> rows;
    for (int i = 0; i < 8000; ++i) {
        // A client now and then met again: about 4,000 of them, more than a column keeps.
        const int client = i % 2 ? std::max(0, i / 2 - 3) : i / 2;
        // NMPRODUTO is null on every 13th row and otherwise cycles through the eight names. TXOBS
        // repeats the same long text on two rows of every three and is unique on every third row.
        rows.append({QStringLiteral("0001"), i % 2 ? QStringLiteral("P001") : QStringLiteral("M003"),
                     QString::number(i).rightJustified(10, QLatin1Char('0')), QString::number(1000 + i / 7).rightJustified(10, QLatin1Char('0')),
                     QStringLiteral("C%1").arg(client), i % 13 == 0 ? Null() : QVariant(names[i % names.size()]),
                     i % 3 ? QVariant(longText) : QVariant(longText + QString::number(i))});
    }
    const TDataPacket packet = MakePacket(fields, rows);
    const QByteArray json = Wire::Encode(QVariant::fromValue(packet));
    for (int pass = 0; pass < 2; ++pass) {   // the second finds the texts the first met
        // Each pass decodes afresh; both must equal the built packet. Row 5, column 5 is not a
        // 13th row and takes names[5], the text with escapes.
        const TDataPacket back = Wire::Decode(json).value<TDataPacket>();
        ASSERT_EQ(back.rowCount(), 8000);
        EXPECT_TRUE(back == packet);
        EXPECT_EQ(std::get<QString>(back.rows()[5][5]), "Ação \"aspas\" \\ e\nlinha");
    }

    const TDataPacket back = Wire::Decode(json).value<TDataPacket>();
    QString branch = std::get<QString>(back.rows()[1][0]);
    // utf16() gives a NUL-terminated buffer, so reading the character at index size() checks that
    // the copied cell ends in a terminator.
    EXPECT_EQ(branch.utf16()[branch.size()], u'\0');
    branch.append(QLatin1Char('X'));
    EXPECT_EQ(branch, "0001X");
    // Appending to the copy must not reach the packet: rows 1 and 2 both still read "0001" even
    // though their texts may share storage.
    EXPECT_EQ(std::get<QString>(back.rows()[1][0]), "0001");
    EXPECT_EQ(std::get<QString>(back.rows()[2][0]), "0001");
}

// A packet is shared read-only (between threads too): what reads it must never write it. Texts
// met before are cells over the lasting copy (QString::fromRawData), and QString::utf16() on
// such a cell reallocates that very cell, so a read through it would race with another thread's.
TEST(Wire, ReadingAPacketNeverRewritesItsTexts)
{
    const QList<TPacketField> fields{{"CDFILIAL", TFieldType::String, 4}, {"NMPRODUTO", TFieldType::String, 50}, {"TXOBS", TFieldType::FixedString, 20}};
    QList<QVariantList> rows;
    for (int i = 0; i < 50; ++i)
        rows.append({QStringLiteral("0001"), i % 2 ? QStringLiteral("Salgados") : QStringLiteral("Ação ½"), QStringLiteral("obs %1").arg(i % 5)});
    const QByteArray json = Wire::Encode(QVariant::fromValue(MakePacket(fields, rows)));
    // The result is thrown away; this call only primes the decoder so that the next one yields
    // cells over shared storage.
    Wire::Decode(json);   // the texts are met once; the next decoding shares their lasting copy
    const TDataPacket packet = Wire::Decode(json).value<TDataPacket>();

    // Records every text cell whose data is not mutable, that is, one resting on the lasting copy,
    // with the address of its characters, so that any move can be detected after the reads below.
    std::vector<std::pair<const QString*, const QChar*>> shared;
    for (const CellRow& row : packet.rows())
        for (const Cell& cell : row)
            if (const QString* text = std::get_if<QString>(&cell); text && !text->data_ptr().isMutable())
                shared.emplace_back(text, text->constData());
    ASSERT_FALSE(shared.empty()) << "no text over the lasting copy: the case is not tried";
    // A control step: it shows, on a copy, that utf16() does reallocate such a text, so the final
    // check is able to catch a rewrite.
    QString probe = *shared.front().first;   // what a rewrite looks like, on a copy
    probe.utf16();
    ASSERT_TRUE(probe.data_ptr().isMutable() && probe.constData() != shared.front().second);

    // What the system does with a packet: send it on, compare it, load it into a dataset and
    // read every field, as text and as shown.
    EXPECT_FALSE(Wire::Encode(QVariant::fromValue(packet)).isEmpty());
    // Comparing against a freshly built packet reads every cell of the shared one.
    EXPECT_TRUE(packet == MakePacket(fields, rows));
    TClientDataSet dataSet;
    // Loading into a dataset and walking every row reads each field both as text and as displayed;
    // neither may come back as a null QString.
    dataSet.SetData(QVariant::fromValue(packet));
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
        for (const char* field : {"CDFILIAL", "NMPRODUTO", "TXOBS"}) {
            TField* f = dataSet.FieldByName(QString::fromLatin1(field));
            EXPECT_FALSE(f->AsString().isNull());
            EXPECT_FALSE(f->DisplayText().isNull());
        }
    // Re-encoding the dataset's data reads the packet's cells once more.
    EXPECT_FALSE(Wire::Encode(dataSet.DataVariant()).isEmpty());

    // Every recorded cell must still point at the same characters and still be non-mutable after
    // all of these reads.
    for (const auto& [text, data] : shared)
        EXPECT_TRUE(text->constData() == data && !text->data_ptr().isMutable()) << "a read rewrote " << text->toStdString();
}

// A request whose texts no store can keep is refused whole, wherever the text stands; the
// escapes are JSON's, as a hostile client would write them.
TEST(Wire, RequestsWithTextsNoStoreKeepsAreRefused)
{
    // Each case holds the params text that is spliced into a full JSON-RPC request.
    const struct {
        const char* what;
        const char* params;
        const char* refusal;   // a part of the error, "" when the request is kept
    } cases[] = {
        {"plain texts", R"(["0001", "Ação ½ 😀", 3])", ""},
        {"a NUL", R"(["0001", "0000000101\u0000"])", "argumento 2"},
        {"half a surrogate pair, refused by the parser", R"(["\ud800x"])", "não é JSON válido"},
        {"in a list", R"([1, ["a", "\u0000"]])", "argumento 2"},
        {"in a packet's cell", R"([{"$packet":{"fields":[{"name":"CDFILIAL","type":"string","size":4}],"rows":[["00\u00001"]]}}])", "argumento 1"},
    };
    // The refusal names the 1-based top-level argument, even when the text sits deeper inside a
    // list or a packet cell; the emoji is a complete surrogate pair and is kept.
    for (const auto& c : cases) {
        const auto decoded = [&] {
            // Decoding and the storability check run as one step, so the test accepts a refusal
            // from either.
            Wire::RequireStorable(Wire::DecodeRequest(QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"GetGeral","params":)") + c.params + "}"));
        };
        // An empty refusal text marks a request that must pass.
        if (*c.refusal == 0) {
            EXPECT_NO_THROW(decoded()) << c.what;
            continue;
        }
        // A case expecting refusal fails if no EWireError is thrown; the error text must contain
        // the expected fragment.
        try {
            decoded();
            ADD_FAILURE() << c.what << ": kept";
        } catch (const EWireError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.refusal))) << c.what << ": " << e.message().toStdString();
        }
    }
}

// One bad input for the WireBadInput suite: its description, its JSON text and a fragment of the
// expected error.
struct BadInput {
    const char* what;
    const char* json;
    const char* message;   // a part of the error's text
};

// Lets GoogleTest print a case by its description rather than by its raw bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.what; }

class WireBadInput : public ::testing::TestWithParam<BadInput> {};

TEST(Wire, ZerosWithAnExponentAreZero)
{
    // The parser's full precision misread these (found by fuzzing: "-0E58Host888-}").
    for (const char* text : {"0E58", "-0E58", "0.000E+58", "0e-30", "0.0E300"}) {
        // Each of these texts is zero with an exponent and must decode as the Double 0.0, whatever
        // its sign or exponent.
        const QVariant v = Wire::Decode(QByteArray(text));
        EXPECT_EQ(v.metaType().id(), QMetaType::Double) << text;
        EXPECT_EQ(v.toDouble(), 0.0) << text;
    }
    // Elsewhere nothing changes: other numbers, and texts that look like numbers.
    EXPECT_EQ(Wire::Decode("[1E58, 10e2, \"0E58\", \"a\\\"0E5\"]").toList(), (QVariantList{1e58, 1000.0, QStringLiteral("0E58"), QStringLiteral("a\"0E5")}));
    // The text that first showed the problem must still be refused, since a number followed by
    // other characters is not valid JSON.
    EXPECT_THROW(Wire::Decode("-0E58Host888-}"), EWireError);
    // A value beyond the double range is refused with EWireError.
    EXPECT_THROW(Wire::Decode("1e400"), EWireError);
    // Numbers keep their value and kind, read from their text.
    EXPECT_EQ(Wire::Decode("[9223372036854775807, -9223372036854775808, 0.1, 1234.56, 5e-324, 1.7976931348623157e308]").toList(),
              (QVariantList{qlonglong(9223372036854775807LL), qlonglong(-9223372036854775807LL - 1), 0.1, 1234.56, 5e-324, 1.7976931348623157e308}));
}

TEST(Wire, DatesAreWrittenAsQtWritesThem)
{
    // Every 37th day from year 1 to 9999, at a time of day that moves along, and the days
    // around the epoch: the packet's text is Qt's ISO text of the same moment.
    QList<QVariantList> rows;
    QStringList expected;
    // Walks the whole range by Julian day numbers in steps of 37.
    const qint64 first = QDate(1, 1, 1).toJulianDay(), last = QDate(9999, 12, 31).toJulianDay();
    for (qint64 day = first; day <= last; day += 37) {
        // The time of day is day * 7919 % 86400 seconds, kept under one day so it fits an int,
        // then turned into milliseconds. For example, day 100 gives 791900 % 86400 = 14300 s,
        // which is 03:58:20.
        const QDateTime moment(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(day * 7919 % 86400) * 1000), Qt::UTC);
        rows.append({moment.date(), moment});
        expected << moment.date().toString(Qt::ISODate) + '|' + moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    // The seconds just before and at the Unix epoch, a leap day, and the last second of the range.
    for (const QDateTime& moment : {QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), Qt::UTC), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC),
                                    QDateTime(QDate(2000, 2, 29), QTime(12, 0), Qt::UTC), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)}) {
        rows.append({moment.date(), moment});
        expected << moment.date().toString(Qt::ISODate) + '|' + moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    const QVariant packet = PacketVar({{"DT", TFieldType::Date, 0}, {"DTHR", TFieldType::DateTime, 0}}, rows);
    // The written JSON is read with QJsonDocument and the raw strings are taken from the rows, so
    // the check is on the text the encoder wrote and not on a decoded value.
    const QJsonArray written = QJsonDocument::fromJson(Wire::Encode(packet)).object()["$packet"].toObject()["rows"].toArray();
    QStringList got;
    for (const QJsonValue& row : written)
        got << row[0].toString() + '|' + row[1].toString();
    EXPECT_EQ(got, expected);
}

// Every bad input must throw EWireError, not return a value and not throw anything else, and the
// message must contain the case's fragment.
TEST_P(WireBadInput, IsAClearError)
{
    const BadInput& c = GetParam();
    try {
        Wire::Decode(QByteArray(c.json));
        FAIL() << c.what << ": no error";
    } catch (const EWireError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << c.what << ": " << e.message().toStdString();
    }
}

// Seventy nested arrays, held in a static string so the returned pointer stays valid for as long
// as the parameter that holds it as a const char*.
const char* deepNesting()
{
    static const std::string json = std::string(70, '[') + std::string(70, ']');
    return json.c_str();
}

// Rows in these messages count from 1: the long-row case faults on its second row, [1,2], which is
// reported as "a linha 2".
INSTANTIATE_TEST_SUITE_P(
    Cases, WireBadInput,
    ::testing::Values(
        BadInput{"malformed JSON", R"([1, 2)", "não é JSON válido"},
        BadInput{"trailing garbage", R"(1 2)", "não é JSON válido"},
        BadInput{"short row", R"({"$packet":{)" "\"fields\":[{\"name\":\"A\",\"type\":\"string\",\"size\":4},{\"name\":\"B\",\"type\":\"integer\"}]" R"(,"rows":[["0001"]]}})",
                 "a linha 1 tem 1 valor(es), mas o pacote tem 2 campo(s)"},
        BadInput{"long row", R"({"$packet":{)" "\"fields\":[{\"name\":\"A\",\"type\":\"integer\"}]" R"(,"rows":[[1],[1,2]]}})",
                 "a linha 2 tem 2 valor(es)"},
        BadInput{"text in an integer field", R"({"$packet":{)" "\"fields\":[{\"name\":\"QT\",\"type\":\"integer\"}]" R"(,"rows":[["12"]]}})",
                 "campo QT (integer): esperava um inteiro e recebeu um texto"},
        BadInput{"fraction in an integer field", R"({"$packet":{)" "\"fields\":[{\"name\":\"QT\",\"type\":\"integer\"}]" R"(,"rows":[[1.5]]}})",
                 "esperava um inteiro"},
        BadInput{"number in a string field", R"({"$packet":{)" "\"fields\":[{\"name\":\"CD\",\"type\":\"string\",\"size\":4}]" R"(,"rows":[[1]]}})",
                 "campo CD (string): esperava um texto"},
        BadInput{"impossible date", R"({"$packet":{)" "\"fields\":[{\"name\":\"DT\",\"type\":\"date\"}]" R"(,"rows":[["2026-02-30"]]}})",
                 "esperava uma data"},
        BadInput{"bad base64", R"({"$packet":{)" "\"fields\":[{\"name\":\"TX\",\"type\":\"blob\"}]" R"(,"rows":[["***"]]}})",
                 "base64"},
        BadInput{"unknown tag", R"({"$money":12})", "Marca desconhecida \"$money\""},
        BadInput{"plain object", R"({"a":1,"b":2})", "Objeto sem marca conhecida"},
        BadInput{"huge declared size", R"({"$packet":{"fields":[{"name":"A","type":"string","size":99999999999}],"rows":[]}})",
                 "tamanho inválido"},
        BadInput{"unknown field type", R"({"$packet":{"fields":[{"name":"A","type":"money"}],"rows":[]}})",
                 "tipo desconhecido \"money\""},
        BadInput{"field without name", R"({"$packet":{"fields":[{"type":"string"}],"rows":[]}})", "não tem nome"},
        BadInput{"rows missing", R"({"$packet":{"fields":[]}})", "sem a lista \"rows\""},
        BadInput{"states of another length", R"({"$packet":{"fields":[{"name":"A","type":"integer"}],"rows":[[1]],"states":[]}})",
                 "um estado por linha"},
        BadInput{"bad $date", R"({"$date":"10/12/2026"})", "$date"},
        BadInput{"deep nesting", deepNesting(), "aninhado demais"}),
    [](const auto& row) {
        // GoogleTest names may hold only letters, digits and underscores, so every other character
        // of the description becomes '_', e.g. "short row" becomes "short_row".
        std::string name = row.param.what;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(Wire, UnsendableValuesAreRefused)
{
    // NaN has no JSON form and a QVariantMap has no wire tag, so both are refused when encoding.
    EXPECT_THROW(Wire::Encode(std::nan("")), EWireError);
    EXPECT_THROW(Wire::Encode(QVariantMap{{"a", 1}}), EWireError);
}

// A packet made by hand may break its own fields: a value of another type, a row short of a
// value. It is refused, naming the row and the field, never sent as something else.
TEST(Wire, APacketThatBreaksItsOwnFieldsIsRefused)
{
    // Cells are given as CellRow variants, so a packet can hold values that contradict its own
    // fields.
    const QList<TPacketField> fields{{"CDFILIAL", TFieldType::String, 4}, {"QTPARC", TFieldType::Integer, 0}};
    const struct {
        const char* what;
        std::vector<CellRow> rows;
        const char* message;
    } cases[] = {
        {"a text in an integer field", {{QStringLiteral("0001"), qint64(1)}, {QStringLiteral("0001"), QStringLiteral("doze")}},
         "Pacote de dados, linha 2, campo QTPARC (integer): o valor não é do tipo do campo."},
        {"an integer in a text field", {{qint64(1), qint64(1)}}, "Pacote de dados, linha 1, campo CDFILIAL (string): o valor não é do tipo do campo."},
        {"a row short of a value", {{QStringLiteral("0001")}}, "Pacote de dados, linha 1: 1 valor(es) para 2 campo(s)."},
    };
    // Encoding checks every row against the fields; the message names the 1-based row and the
    // field with its type, or the count of values against the count of fields.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Wire::Encode(QVariant::fromValue(TDataPacket(fields, c.rows)));
            ADD_FAILURE() << "encoded";
        } catch (const EWireError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(Wire, EnvelopesCarryByReferenceValuesAndErrors)
{
    // The envelope keys are written in a fixed order, and the params in their positional order.
    const QByteArray request = Wire::EncodeRequest({7, QStringLiteral("GetGeral"), {QStringLiteral("0001"), 1}});
    EXPECT_EQ(request, R"({"jsonrpc":"2.0","id":7,"method":"GetGeral","params":["0001",1]})");

    // byref maps a parameter index, written as a decimal key, to the value sent back for that
    // by-reference argument; "2" is read as index 2.
    const Wire::Response ok = Wire::DecodeResponse(R"({"jsonrpc":"2.0","id":7,"result":[1],"byref":{"2":"novo"}})");
    EXPECT_FALSE(ok.isError);
    EXPECT_EQ(ok.result.toList().value(0).toInt(), 1);
    EXPECT_EQ(ok.byref.value(2).toString(), "novo");

    // An error object sets isError and passes its message through unchanged.
    const Wire::Response error = Wire::DecodeResponse(R"({"jsonrpc":"2.0","id":7,"error":{"code":-32000,"message":"N_PARAM_PED|0001"}})");
    EXPECT_TRUE(error.isError);
    EXPECT_EQ(error.errorMessage, "N_PARAM_PED|0001");

    // A response with neither result nor error is refused, and so is a byref key that is not a
    // number.
    EXPECT_THROW(Wire::DecodeResponse(R"({"jsonrpc":"2.0","id":7})"), EWireError);
    EXPECT_THROW(Wire::DecodeResponse(R"({"jsonrpc":"2.0","id":7,"result":1,"byref":{"x":1}})"), EWireError);
}

TEST(Wire, PayloadElementsAreCheckedWithTheMethodNamed)
{
    const QVariant payload = VarArrayOf({1, 2});
    // Indexes count from 0, so index 1 of {1, 2} is 2.
    EXPECT_EQ(VarElement(payload, 1, QStringLiteral("GetGeral")).toInt(), 2);
    try {
        // An index out of range names the method, the list size and the index asked for.
        VarElement(payload, 7, QStringLiteral("GetGeral"));
        FAIL();
    } catch (const EWireError& e) {
        EXPECT_EQ(e.message(), "GetGeral: a lista recebida tem 2 elemento(s); o elemento 7 não existe.");
    }
    try {
        // A packet where a list is expected is refused even for index 0, and the message says what
        // arrived instead.
        VarElement(PacketVar({{"A", TFieldType::Integer, 0}}, {}), 0, QStringLiteral("GetSalao"));
        FAIL();
    } catch (const EWireError& e) {
        EXPECT_EQ(e.message(), "GetSalao: esperava uma lista de valores e recebeu um pacote de dados (elemento 0 pedido).");
    }
}


TEST(HttpFraming, HeadsTellStatusLengthChunksAndConnection)
{
    // status is empty when the first line is not an HTTP/1.x status line; length is -1 when the
    // body's end is unknown.
    struct Case {
        QByteArray head;
        std::optional<int> status;
        qint64 length;
        bool badLength, chunked, close;
    };
    // Header names match without regard to case, Transfer-Encoding is read as a trimmed list, and
    // a bare \n ends a line. When two lengths differ, the first is kept but badLength is set, so a
    // caller must check badLength before trusting contentLength.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: keep-alive\r\n\r\n", 200, 12, false, false, false},
        {"HTTP/1.1 200 OK\r\ntransfer-encoding:  gzip, Chunked \r\n\r\n", 200, -1, false, true, false},
        {"HTTP/1.0 500 Internal Server Error\nCONNECTION: Close\n\r\n", 500, -1, false, false, true},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\nContent-Length: 12\r\n\r\n", 200, 12, false, false, false},
        // A length that is no length, and two that differ, leave the body's end unknown.
        {"HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n", 200, -1, true, false, false},
        {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", 200, -1, true, false, false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\nContent-Length: 13\r\n\r\n", 200, 12, true, false, false},
        {"HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n", 200, -1, true, false, false},
        // Not an HTTP/1.x status line; a code that is no number reads as 0.
        {"SSH-2.0-OpenSSH\r\n\r\n", std::nullopt, -1, false, false, false},
        {"HTTP/2 200\r\n\r\n", std::nullopt, -1, false, false, false},
        {"HTTP/1.1\r\n\r\n", std::nullopt, -1, false, false, false},
        {"HTTP/1.1 abc\r\n\r\n", 0, -1, false, false, false},
        // A line without a name before its colon is passed over.
        {"HTTP/1.1 200 OK\r\n: 5\r\nContent-Length 7\r\n\r\n", 200, -1, false, false, false},
    };
    for (const Case& c : cases) {
        const Http::Head head = Http::ParseHead(c.head);
        EXPECT_EQ(head.status(), c.status) << c.head.toStdString();
        EXPECT_EQ(head.contentLength, c.length) << c.head.toStdString();
        EXPECT_EQ(head.badLength, c.badLength) << c.head.toStdString();
        EXPECT_EQ(head.chunked, c.chunked) << c.head.toStdString();
        EXPECT_EQ(head.close, c.close) << c.head.toStdString();
    }
}

// HeadSize returns 0 until the blank line is complete, then the size of the head including it.
// Dropping three bytes drops "{}" and the final \n, so the head ends in "\r\n\r" and is not yet
// complete.
TEST(HttpFraming, ARequestsHeadEndsAtItsBlankLine)
{
    const QByteArray bytes = "POST /rpc/ORE00400.rdmAprovaOrca HTTP/1.1\r\nX-Operator: OPER1\r\nAuthorization: Bearer abc\r\n\r\n{}";
    EXPECT_EQ(Http::HeadSize(bytes.left(bytes.size() - 3)), 0);
    const qsizetype size = Http::HeadSize(bytes);
    EXPECT_EQ(bytes.mid(size), "{}");
    // Field names come back lowercased and values as written; status() is empty for a request
    // head.
    const Http::Head head = Http::ParseHead(bytes.left(size));
    EXPECT_EQ(head.method(), "POST");
    EXPECT_EQ(head.target(), "/rpc/ORE00400.rdmAprovaOrca");
    EXPECT_FALSE(head.status());
    ASSERT_EQ(head.fields.size(), 2);
    EXPECT_EQ(head.fields[0].name, "x-operator");
    EXPECT_EQ(head.fields[1].value, "Bearer abc");
    // Without its version the first line is no request.
    EXPECT_EQ(Http::ParseHead("POST /rpc/X\r\n\r\n").method(), "");
}

TEST(HttpFraming, WrittenCallsAndAnswersReadBack)
{
    const QByteArray body = R"({"jsonrpc":"2.0","id":7,"method":"GetGeral","params":[]})";
    // The call is a POST with a fixed set of headers, then the caller's own, then Content-Length
    // last; the names are checked lowercased below.
    const QByteArray call = Http::Request("/rpc/CRV.rdmHost", "127.0.0.1:8400", {{"X-Branch", "0001"}}, body);
    Http::Head head = Http::ParseHead(call.left(Http::HeadSize(call)));
    EXPECT_EQ(head.method(), "POST");
    EXPECT_EQ(head.target(), "/rpc/CRV.rdmHost");
    EXPECT_EQ(head.contentLength, body.size());
    EXPECT_FALSE(head.close);
    EXPECT_EQ(call.mid(Http::HeadSize(call)), body);
    const QList<QByteArray> names = [&] {
        QList<QByteArray> n;
        for (const Http::Field& f : head.fields)
            n << f.name;
        return n;
    }();
    EXPECT_EQ(names, (QList<QByteArray>{"host", "content-type", "connection", "x-branch", "content-length"}));

    // In these calls, true as the third argument leaves the connection open and false closes it.
    // The 401 answer also carries a Bearer challenge, and the 200 answer does not.
    const QByteArray refused = Http::Response(401, "{}", false);
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 401 Unauthorized\r\n")) << refused.toStdString();
    head = Http::ParseHead(refused.left(Http::HeadSize(refused)));
    EXPECT_EQ(head.status(), 401);
    EXPECT_EQ(head.contentLength, 2);
    EXPECT_TRUE(head.close);
    EXPECT_TRUE(refused.contains("\r\nWWW-Authenticate: Bearer\r\n"));
    EXPECT_TRUE(Http::Response(413, {}, true).startsWith("HTTP/1.1 413 Payload Too Large\r\n"));
    // The whole answer is parsed here with no HeadSize cut, so the empty body follows the blank
    // line.
    EXPECT_FALSE(Http::ParseHead(Http::Response(200, {}, true)).close);
    EXPECT_FALSE(Http::Response(200, {}, true).contains("WWW-Authenticate"));
}

TEST(HttpFraming, ChunkedBodiesAreGatheredAsTheyCome)
{
    // The decoder keeps its place between calls, and each call receives the whole buffer as it has
    // grown so far. "hel" is part of a 5-byte chunk, then ", mundo" is a 7-byte chunk whose
    // ";name=value" extension is passed over. The zero chunk and the blank line end the body.
    Http::ChunkedBody body;
    QByteArray bytes = "5\r\nhel";
    EXPECT_EQ(body.read(bytes, 100), Http::ChunkedBody::More);
    bytes += "lo\r\n7;name=value\r\n, mundo\r\n";
    EXPECT_EQ(body.read(bytes, 100), Http::ChunkedBody::More);
    bytes += "0\r\n\r\n";
    EXPECT_EQ(body.read(bytes, 100), Http::ChunkedBody::Done);
    EXPECT_EQ(body.content(), "hello, mundo");

    // The first three have a size that is not hex, a negative size and an empty size line. The
    // last is well formed so far; it is refused only because its chunks, 10 plus 11 bytes, go past
    // the 20 given as the second argument.
    const QByteArray malformed[] = {"zz\r\nhello\r\n", "-5\r\nhello\r\n", "\r\n", "A\r\n0123456789\r\nB\r\n"};
    for (const QByteArray& bytesOf : malformed)
        EXPECT_EQ(Http::ChunkedBody().read(bytesOf, 20), Http::ChunkedBody::Malformed) << bytesOf.toStdString();
}

} // namespace
