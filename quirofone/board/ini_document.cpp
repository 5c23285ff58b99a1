#include "quirofone/board/ini_document.h"

#include <QByteArrayList>
#include <QSet>
#include <QStringDecoder>
#include <QStringView>

namespace quirofone::board {

namespace {

bool isName(const QString& s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    return true;
}

// QSettings trims the ASCII blanks only; QString::trimmed() would also take Unicode spaces.
QString withoutBlanks(QStringView s) {
    qsizetype begin = 0, end = s.size();
    while (begin < end && (s[begin] == u' ' || s[begin] == u'\t'))
        ++begin;
    while (end > begin && (s[end - 1] == u' ' || s[end - 1] == u'\t'))
        --end;
    return s.sliced(begin, end - begin).toString();
}

bool hasControlCharacter(const QString& s) {
    for (QChar c : s)
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F)
            return true;
    return false;
}

// An invisible character (a byte-order mark, a zero-width space, a direction mark): QSettings
// drops some of them and keeps others, and in a file name or a number nobody would see it.
std::optional<QChar> invisibleCharacter(const QString& s) {
    for (QChar c : s)
        if (c.category() == QChar::Other_Format)
            return c;
    return std::nullopt;
}

} // namespace

QStringList IniDocument::listItems(const QString& value) {
    QStringList items;
    for (const QStringView item : QStringView(value).split(u','))
        items << withoutBlanks(item);
    return items;
}

const IniDocument::Entry* IniDocument::Section::find(const QString& key) const {
    for (const auto& e : entries)
        if (e.key == key)
            return &e;
    return nullptr;
}

const IniDocument::Section* IniDocument::find(const QString& name) const {
    for (const auto& s : sections_)
        if (s.name == name)
            return &s;
    return nullptr;
}

std::optional<IniDocument> IniDocument::parse(const QByteArray& text, Error& error) {
    IniDocument doc;
    // Names seen so far, so that a repeat is found without searching every line before it.
    QSet<QString> sectionNames, keys;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        auto fail = [&](QString what) {
            error = Error{lineNo, std::move(what)};
            return std::nullopt;
        };
        QByteArray raw = lines[i];
        if (raw.endsWith('\r'))
            raw.chop(1);
        // The mark is kept by the decoder, so that only one is taken off below.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                        QStringDecoder::Flag::ConvertInitialBom);
        QString line = decode(raw);
        if (decode.hasError())
            return fail(QStringLiteral("texto que não está em UTF-8"));
        if (lineNo == 1 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        // QSettings ends a line at a carriage return and keeps other control characters.
        if (hasControlCharacter(line))
            return fail(QStringLiteral("caractere de controle na linha"));
        if (const auto semicolon = line.indexOf(u';'); semicolon >= 0)
            line.truncate(semicolon);
        if (const auto c = invisibleCharacter(line))
            return fail(
                QStringLiteral("caractere invisível U+%1 na linha")
                    .arg(QString::number(c->unicode(), 16).toUpper().rightJustified(4, u'0')));
        line = withoutBlanks(line);
        if (line.isEmpty())
            continue;
        if (line.contains(u'"') || line.contains(u'\\'))
            return fail(QStringLiteral("aspas e barras invertidas não são aceitas"));

        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return fail(QStringLiteral("seção sem ']' no fim"));
            const QString name = withoutBlanks(QStringView(line).sliced(1, line.size() - 2));
            if (!isName(name))
                return fail(QStringLiteral("nome de seção inválido '%1'").arg(name));
            // QSettings reads the keys of [general] as keys of no section.
            if (name == u"general")
                return fail(QStringLiteral("a seção [general] não é aceita"));
            if (sectionNames.contains(name))
                return fail(QStringLiteral("seção [%1] repetida").arg(name));
            sectionNames.insert(name);
            keys.clear();
            doc.sections_.push_back(Section{name, lineNo, {}});
            continue;
        }

        const auto equals = line.indexOf(u'=');
        if (equals < 0)
            return fail(QStringLiteral("linha sem '=' que não é seção nem comentário"));
        const QString key = withoutBlanks(QStringView(line).left(equals));
        const QString value = withoutBlanks(QStringView(line).sliced(equals + 1));
        if (!isName(key))
            return fail(QStringLiteral("nome de chave inválido '%1'").arg(key));
        // QSettings reads "@..." as a type of its own, in a value and in each item of a list.
        for (const QString& item : listItems(value))
            if (item.startsWith(u'@'))
                return fail(
                    QStringLiteral("valor de '%1' começado por '@' seria lido de forma ambígua")
                        .arg(key));
        if (doc.sections_.empty())
            return fail(QStringLiteral("chave '%1' antes de qualquer seção").arg(key));
        auto& section = doc.sections_.back();
        if (keys.contains(key))
            return fail(QStringLiteral("chave '%1' repetida na seção [%2]").arg(key, section.name));
        keys.insert(key);
        section.entries.push_back(Entry{key, value, lineNo});
    }
    return doc;
}

} // namespace quirofone::board
