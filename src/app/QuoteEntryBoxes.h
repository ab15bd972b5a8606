#pragma once
// The quote-entry screen's edit boxes: each shows one field of its data source's current record
// in the Brazilian way ("4.360,00", "10/03/2027 20:00") and writes it back when the operator
// leaves the box (or presses Enter), so that a number half typed is never read. A text that is
// not a value of the field's kind is refused with a message and stays in the box, the field as
// it was, and the focus goes back to it.

#include <QLineEdit>
#include <QPointer>

#include <functional>

class TDataSource;
class TField;
class TMessages;

enum class TBoxKind {
    Text,       // as typed (blanks at the ends dropped)
    Code,       // as typed, upper case
    Money,      // two decimals, not negative
    Quantity,   // up to three decimals, not negative
    DateTime,   // dd/mm/aaaa hh:mm
    Date,       // dd/mm/aaaa
    Time,       // hh:mm shown, "hhmm" stored
};

class TFieldBox : public QLineEdit {
    Q_OBJECT
public:
    TFieldBox(QWidget* parent, const QString& name, TDataSource* source, const QString& field, TBoxKind kind, const QString& label,
              const TMessages* messages);

    TField* Field() const;
    TBoxKind Kind() const { return m_kind; }
    const QString& Label() const { return m_label; }

    // Shows the current record's value.
    void Refresh();
    // Writes the box's text to the field when it differs from what the box showed. A text that
    // is not a value stops the operation (the message shown, the focus back in the box).
    void Commit();
    // Whether the box holds a text not yet written.
    bool Pending() const;

    // Runs before a changed value is written, with the text as typed (trimmed; upper case for a
    // code): it may change the text, or stop the write with a message.
    std::function<void(QString& text)> Check;
    // Runs after a changed value was written.
    std::function<void()> Changed;

    // The text that `value` of `kind` shows.
    static QString Show(const TField* field, TBoxKind kind);

private:
    QPointer<TDataSource> m_source;
    QString m_fieldName;
    TBoxKind m_kind;
    QString m_label;
    const TMessages* m_messages;
    QString m_shown;
    bool m_committing = false;
};
