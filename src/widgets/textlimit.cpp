#include "widgets/textlimit.h"

#include "data/connection.h"
#include "data/dialect.h"

#include <QLineEdit>
#include <QValidator>

namespace kx {

namespace {

class CharacterLimit : public QValidator {
public:
    CharacterLimit(int characters, QObject* parent) : QValidator(parent), m_characters(characters) {}
    int characters() const { return m_characters; }

    State validate(QString& input, int&) const override
    {
        return input.toUcs4().size() > m_characters ? Invalid : Acceptable;
    }

private:
    int m_characters;
};

} // namespace

void limitTextToCharacters(QLineEdit* editor, int characters)
{
    // The editor's own limit would cut a value as it is set; the largest it allows cuts nothing a column holds.
    editor->setMaxLength(32767);
    if (auto* old = dynamic_cast<const CharacterLimit*>(editor->validator())) {
        if (old->characters() == characters)
            return;
    } else if (editor->validator()) {
        return; // an editor with its own rule (a figure) keeps it
    }
    editor->setValidator(new CharacterLimit(characters, editor));
}

void limitTextToColumns(QWidget* root, Connection& c, const QString& table)
{
    const QHash<QString, int> limits = c.dialect().textLimits(c, table);
    for (QLineEdit* e : root->findChildren<QLineEdit*>()) {
        QString column = e->property("dataField").toString();
        if (column.isEmpty())
            column = e->objectName();
        const auto it = limits.constFind(column.toLower());
        if (it != limits.constEnd() && it.value() > 0)
            limitTextToCharacters(e, it.value());
    }
}

} // namespace kx
