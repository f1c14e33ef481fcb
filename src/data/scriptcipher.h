#pragma once
// The cipher of the account-set creation script: every line is enciphered on its own with DES in ECB
// mode under a key derived from a pass phrase, and written as one line of Base64 text.
#include <QByteArray>
#include <QString>

namespace kx {

class ScriptCipher {
public:
    // The pass phrase the shipped creation script is enciphered with.
    static const char* const kCreationPassPhrase;

    explicit ScriptCipher(const QString& passPhrase = QString::fromLatin1(kCreationPassPhrase));

    // One line of text (UTF-8 inside) as one line of Base64; an empty line stays empty.
    QByteArray encipherLine(const QString& line) const;
    // The reverse; throws KxError when the line is not Base64 of whole DES blocks, or when its padding or
    // text does not come out right (a damaged line or another pass phrase).
    QString decipherLine(const QByteArray& line) const;

    // The eight key bytes derived from the pass phrase (exposed for tests).
    QByteArray key() const { return m_key; }

private:
    QByteArray m_key;
};

} // namespace kx
