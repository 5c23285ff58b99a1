#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quirofone::board {

// A strict reading of an INI text that keeps the line of every section and key, so that errors
// can name them. It accepts a subset of what QSettings reads, and reads it the same way:
// "[section]" headers, "key=value" lines, ";" starting a comment anywhere on a line, blanks
// (spaces and tabs) around keys and values ignored, "a, b" a list. Refused, since QSettings
// would give them a meaning of its own: quotes, backslashes, control characters, a value or a
// list item that begins with "@", and a [general] section (QSettings's keys of no section).
// Refused because QSettings drops some and keeps others, and an operator would not see them:
// invisible characters (a byte-order mark past the first, zero-width spaces, direction marks).
// It is read from the bytes at hand: QSettings keeps a file it read before, and would miss a
// rewrite of the same size within its timestamp's resolution. It takes time in proportion to
// the text.
class IniDocument {
public:
    struct Entry {
        QString key;
        QString value;
        int line = 0;
    };
    struct Section {
        QString name;
        int line = 0;
        std::vector<Entry> entries;
        const Entry* find(const QString& key) const;
    };
    struct Error {
        int line = 0;
        QString what;
    };

    // Nothing when the text is malformed; `error` then says where and why.
    static std::optional<IniDocument> parse(const QByteArray& text, Error& error);

    // The items of a list value, as QSettings splits it: at each comma, blanks dropped.
    static QStringList listItems(const QString& value);

    const std::vector<Section>& sections() const { return sections_; }
    const Section* find(const QString& name) const;

private:
    std::vector<Section> sections_;
};

} // namespace quirofone::board
