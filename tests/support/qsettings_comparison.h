#pragma once

// What QSettings reads of an INI file beside what the configuration's reader made of the same
// text: where they differ, how (the first key read otherwise, or the keys each found); nothing
// where QSettings reads every key to the same value and no other key.

#include "quirofone/board/ini_document.h"

#include <QSettings>
#include <QStringList>

#include <optional>

namespace bina {

inline std::optional<QString> qsettingsDisagreement(const quirofone::board::IniDocument& doc,
                                                    const QString& path) {
    using quirofone::board::IniDocument;
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return QStringLiteral("QSettings refuses the text");
    qsizetype entries = 0;
    for (const auto& section : doc.sections()) {
        for (const auto& entry : section.entries) {
            ++entries;
            const QString key = section.name + u'/' + entry.key;
            const QVariant v = settings.value(key);
            const QString read = v.metaType().id() == QMetaType::QStringList
                                     ? v.toStringList().join(u',')
                                     : v.toString();
            const QString ours = IniDocument::listItems(entry.value).join(u',');
            if (read != ours)
                return QStringLiteral("QSettings reads %1 as '%2', the reader as '%3'")
                    .arg(key, read, ours);
        }
    }
    if (settings.allKeys().size() != entries)
        return QStringLiteral("QSettings reads %1 keys, the reader %2")
            .arg(settings.allKeys().size())
            .arg(entries);
    return std::nullopt;
}

} // namespace bina
