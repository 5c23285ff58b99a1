#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace quirofone::board {

// A strict reading of an INI text that keeps the line of every section and key, so that errors
// can name them. It accepts a subset of what QSettings reads, and reads it the same way:
// "[section]" headers, "key=value" lines, ";" starting a comment anywhere on a line, blanks
// around keys and values ignored. Quotes and backslashes are refused, since QSettings would
// give them a meaning of their own.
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

    const std::vector<Section>& sections() const { return sections_; }
    const Section* find(const QString& name) const;

private:
    std::vector<Section> sections_;
};

} // namespace quirofone::board
