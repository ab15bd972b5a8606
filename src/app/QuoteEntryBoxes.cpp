/*
 * Binds one line edit to one field of a data source's current record. Refresh rebuilds the text
 * from the field on every record change and data reset, and records what it showed in m_shown.
 * Pending compares the trimmed text with m_shown, so Commit writes only what the operator changed.
 * Commit runs the optional Check hook, parses the text by kind with the two local parsers, edits
 * and posts the dataset, then refreshes and calls Changed. m_committing keeps the refreshes caused
 * by that post, and nested editingFinished signals, from touching the box while it is being
 * written.
 */
#include "QuoteEntryBoxes.h"

#include "ClientDataSet.h"
#include "Crv_msg.h"
#include "Dialogs.h"
#include "EventGuard.h"
#include "FieldFormat.h"
#include "QuoteEntryTotals.h"
#include "Variants.h"

#include <QRegularExpression>

namespace {

std::optional<QDateTime> parseDateTime(const QString& text, bool withTime)
{
    // Accepts d/m/yyyy with an optional h:mm, for example "5/3/2027 20:00" or "05/03/2027";
    // seconds are not accepted.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2}))?$"));
    const auto m = form.match(text);
    // A time part typed into a date-only box is refused rather than dropped.
    if (!m.hasMatch() || (!withTime && !m.captured(4).isEmpty()))
        return std::nullopt;
    // An impossible date such as 31/02/2027 builds an invalid QDate and so gives no value.
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    // A date-only value is stored at midnight.
    const QTime time = m.captured(4).isEmpty() ? QTime(0, 0) : QTime(m.captured(4).toInt(), m.captured(5).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

std::optional<QString> parseTime(const QString& text)
{
    // The colon is optional: "20:00" and "2000" both give "2000", "7:30" and "730" give "0730",
    // and "25:00" is refused by the QTime check.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):?(\\d{2})$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QTime time(m.captured(1).toInt(), m.captured(2).toInt());
    if (!time.isValid())
        return std::nullopt;
    return time.toString(QStringLiteral("HHmm"));
}

} // namespace

TFieldBox::TFieldBox(QWidget* parent, const QString& name, TDataSource* source, const QString& field, TBoxKind kind, const QString& label,
                     const TMessages* messages)
    : QLineEdit(parent), m_source(source), m_fieldName(field), m_kind(kind), m_label(label), m_messages(messages)
{
    setObjectName(name);
    if (kind == TBoxKind::Money || kind == TBoxKind::Quantity)
        setAlignment(Qt::AlignRight);
    // Time boxes show "hh:mm", one character longer than the stored "hhmm", so the field's size
    // would cut off what the operator types.
    if (TField* f = Field(); f && f->Size() > 0 && kind != TBoxKind::Time)
        setMaxLength(f->Size());
    connect(source, &TDataSource::recordChanged, this, &TFieldBox::Refresh);
    connect(source, &TDataSource::dataReset, this, &TFieldBox::Refresh);
    connect(this, &QLineEdit::editingFinished, this, [this] {
        // Nested calls made while a commit is already running are dropped, for example when focus
        // moves during a refusal.
        if (!m_committing)
            RunHandler([this] { Commit(); });
    });
    Refresh();
}

TField* TFieldBox::Field() const
{
    return m_source && m_source->DataSet() ? m_source->DataSet()->FindField(m_fieldName) : nullptr;
}

QString TFieldBox::Show(const TField* f, TBoxKind kind)
{
    // An empty text stands for a missing field, a closed or empty dataset, or a null value.
    if (!f || !f->DataSet()->Active() || f->DataSet()->IsEmpty() || f->IsNull())
        return {};
    switch (kind) {
    case TBoxKind::Money: return FormatFloat(QStringLiteral("#,##0.00"), f->AsFloat());
    case TBoxKind::Quantity: return FormatFloat(QStringLiteral("#,##0.###"), f->AsFloat());
    case TBoxKind::DateTime: return f->AsDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    case TBoxKind::Date: return f->AsDateTime().toString(QStringLiteral("dd/MM/yyyy"));
    case TBoxKind::Time: {
        const QString t = f->AsString();
        // A stored "2000" shows as "20:00"; a value of any other length is shown as stored.
        return t.size() == 4 ? t.left(2) + QLatin1Char(':') + t.mid(2) : t;
    }
    case TBoxKind::Text:
    case TBoxKind::Code: return f->AsString();
    }
    return {};
}

void TFieldBox::Refresh()
{
    // During a commit, the post's own signals must not overwrite the text being written; Commit
    // refreshes once it is done.
    if (m_committing)
        return;
    m_shown = Show(Field(), m_kind);
    if (text() != m_shown)
        setText(m_shown);
}

// Blanks at the ends are not a change: " 12 " against a shown "12" is not pending. Disabled or
// read-only boxes are never pending.
bool TFieldBox::Pending() const { return isEnabled() && !isReadOnly() && text().trimmed() != m_shown; }

void TFieldBox::Commit()
{
    TField* field = Field();
    // With no record in the dataset there is nothing to write the value into.
    if (!Pending() || !field || !field->DataSet()->Active() || field->DataSet()->IsEmpty())
        return;
    m_committing = true;
    // Clears m_committing on every way out, including a refusal or a failing Check.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_committing};
    auto refuse = [this](const char* key, const QString& typed) {
        setFocus();
        // A message may use %1 for the label and %2 for the typed text; when it has only %1, the
        // typed text is left out.
        const QString text = m_messages->Msg(QString::fromLatin1(key));
        StopWithError(text.contains(QLatin1String("%2")) ? text.arg(m_label, typed) : text.arg(m_label));
    };
    QString typed = text().trimmed();
    if (m_kind == TBoxKind::Code)
        typed = typed.toUpper();
    try {
        if (Check)
            Check(typed);
    } catch (...) {
        // Focus goes back to the box before the stop passes on, as it does for the kind refusals.
        setFocus();
        throw;
    }
    // An empty box writes null, so clearing a box empties the field.
    QVariant value = Null();
    if (!typed.isEmpty()) {
        switch (m_kind) {
        case TBoxKind::Money:
        case TBoxKind::Quantity: {
            const auto number = ParseBrazilianNumber(typed);
            if (!number)
                refuse("NUMERO_INVALIDO", typed);
            // A number that parses is still refused when it is negative.
            if (*number < 0)
                refuse("NEGATIVO", typed);
            value = *number;
            break;
        }
        case TBoxKind::DateTime:
        case TBoxKind::Date: {
            const auto moment = parseDateTime(typed, m_kind == TBoxKind::DateTime);
            if (!moment)
                refuse(m_kind == TBoxKind::DateTime ? "DATAHORA_INVALIDA" : "DATA_INVALIDA", typed);
            value = *moment;
            break;
        }
        case TBoxKind::Time: {
            const auto hhmm = parseTime(typed);
            if (!hhmm)
                refuse("HORA_INVALIDA", typed);
            value = *hhmm;
            break;
        }
        case TBoxKind::Text:
        case TBoxKind::Code: value = typed; break;
        }
    }
    TClientDataSet* ds = field->DataSet();
    // Edit is called only outside edit and insert, so a record that was appended and not yet
    // posted keeps its state.
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    field->SetValue(value);
    ds->Post();
    // Cleared before the Refresh below, which would otherwise return without doing anything.
    m_committing = false;
    Refresh();
    // Changed is called only after a successful post.
    if (Changed)
        Changed();
}
