#include "quirofone/board/ini_document.h"

#include <QByteArrayList>
#include <QStringDecoder>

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

} // namespace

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
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString line = decode(raw);
        if (decode.hasError())
            return fail(QStringLiteral("texto que não está em UTF-8"));
        if (lineNo == 1 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        if (const auto semicolon = line.indexOf(u';'); semicolon >= 0)
            line.truncate(semicolon);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.contains(u'"') || line.contains(u'\\'))
            return fail(QStringLiteral("aspas e barras invertidas não são aceitas"));

        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return fail(QStringLiteral("seção sem ']' no fim"));
            const QString name = line.mid(1, line.size() - 2).trimmed();
            if (!isName(name))
                return fail(QStringLiteral("nome de seção inválido '%1'").arg(name));
            if (doc.find(name))
                return fail(QStringLiteral("seção [%1] repetida").arg(name));
            doc.sections_.push_back(Section{name, lineNo, {}});
            continue;
        }

        const auto equals = line.indexOf(u'=');
        if (equals < 0)
            return fail(QStringLiteral("linha sem '=' que não é seção nem comentário"));
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (!isName(key))
            return fail(QStringLiteral("nome de chave inválido '%1'").arg(key));
        if (doc.sections_.empty())
            return fail(QStringLiteral("chave '%1' antes de qualquer seção").arg(key));
        auto& section = doc.sections_.back();
        if (section.find(key))
            return fail(QStringLiteral("chave '%1' repetida na seção [%2]").arg(key, section.name));
        section.entries.push_back(Entry{key, value, lineNo});
    }
    return doc;
}

} // namespace quirofone::board
