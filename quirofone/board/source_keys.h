/*
 * Builds the Key objects through which a source type reads its section and documents its keys.
 * Each builder ties a name to one member of the settings struct S and fills in the reference
 * texts, an `apply` that parses and stores a value and, where a default can be spelled, a `shown`
 * that writes it. SourceDefinition calls `shown` on a default S, and readKeys() calls `apply` for
 * the entries of a section. An `apply` returns nothing on success and otherwise a Portuguese text,
 * leaving the member as it was. The functions outlive the builder's call, so they capture its
 * arguments by value.
 */
#pragma once

// The kinds of key a line source declares, each with its range, its default as the reference
// shows it and its error text: `keys::integer<S>("rings", &S::rings, 1, 50, "...")`.

#include "quirofone/board/source_type.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quirofone::board::keys {

// Parsing shared by every key of a kind; nothing when the text is not such a value in range.
std::optional<long long> toInteger(const QString& text, long long min, long long max);
std::optional<double> toNumber(const QString& text, double min, double max);
std::optional<bool> toBoolean(const QString& text);
// These two give only the reason; readKeys() puts it behind the key and value, as in "valor '60'
// inválido para 'rings': esperado um inteiro de 1 a 50".
QString integerExpected(long long min, long long max);
QString numberExpected(double min, double max);
// "a, b ou c"
QString alternatives(const QStringList& names);
// A number as the reference writes it: 20, -50, 1.5.
QString shownNumber(double v);

// Takes a number in range into `member`, a double or an optional one.
template <class S, class T> auto numberInto(T S::*member, double min, double max) {
    return [member, min, max](S& s, const QString& v, int,
                              const SectionContext&) -> std::optional<QString> {
        const auto n = toNumber(v, min, max);
        if (!n)
            return numberExpected(min, max);
        // The assignment serves both kinds of member; an optional one holds a value from here on,
        // which tells a key that was set from one left out.
        s.*member = *n;
        return std::nullopt;
    };
}

template <class S>
Key<S> integer(const char* name, int S::*member, int min, int max, const char* description) {
    Key<S> k;
    k.doc = {QString::fromUtf8(name),
             {},
             QStringLiteral("%1 to %2").arg(min).arg(max),
             QString::fromUtf8(description)};
    k.shown = [member](const S& s) {
        return QString::number(s.*member);
    };
    k.apply = [member, min, max](S& s, const QString& v, int,
                                 const SectionContext&) -> std::optional<QString> {
        const auto n = toInteger(v, min, max);
        if (!n)
            return integerExpected(min, max);
        // The limits are ints themselves, so a value that passed them fits.
        s.*member = static_cast<int>(*n);
        return std::nullopt;
    };
    return k;
}

template <class S>
Key<S> number(const char* name, double S::*member, double min, double max,
              const char* description) {
    Key<S> k;
    k.doc = {QString::fromUtf8(name),
             {},
             QStringLiteral("%1 to %2").arg(shownNumber(min), shownNumber(max)),
             QString::fromUtf8(description)};
    k.shown = [member](const S& s) {
        return shownNumber(s.*member);
    };
    k.apply = numberInto<S>(member, min, max);
    return k;
}

// A number that may be left out; `unset` says what happens then.
template <class S>
Key<S> optionalNumber(const char* name, std::optional<double> S::*member, double min, double max,
                      const char* unset, const char* description) {
    // `shown` stays unset, so SourceDefinition::keys() keeps the words of `unset` as the default.
    Key<S> k;
    k.doc = {QString::fromUtf8(name),
             QString::fromUtf8(unset),
             QStringLiteral("%1 to %2").arg(shownNumber(min), shownNumber(max)),
             QString::fromUtf8(description),
             false,
             true};
    k.apply = numberInto<S>(member, min, max);
    return k;
}

// Any unsigned 64-bit integer; its default, set by the source's Prepare, is said in words.
template <class S>
Key<S> unsignedInteger(const char* name, std::uint64_t S::*member, const char* shownDefault,
                       const char* description) {
    Key<S> k;
    k.doc = {QString::fromUtf8(name),
             QString::fromUtf8(shownDefault),
             QStringLiteral("0 to 18446744073709551615"),
             QString::fromUtf8(description),
             false,
             true};
    k.apply = [member](S& s, const QString& v, int,
                       const SectionContext&) -> std::optional<QString> {
        bool ok = false;
        // Not parsed with toInteger(), whose long long covers only half of this range; a value
        // beyond 64 bits clears `ok`.
        const qulonglong n = v.toULongLong(&ok, 10);
        if (!ok)
            return QStringLiteral("esperado um inteiro não negativo");
        s.*member = n;
        return std::nullopt;
    };
    return k;
}

template <class S> Key<S> boolean(const char* name, bool S::*member, const char* description) {
    Key<S> k;
    k.doc = {QString::fromUtf8(name),
             {},
             QStringLiteral("true | false"),
             QString::fromUtf8(description)};
    k.shown = [member](const S& s) {
        return s.*member ? QStringLiteral("true") : QStringLiteral("false");
    };
    k.apply = [member](S& s, const QString& v, int,
                       const SectionContext&) -> std::optional<QString> {
        // Also takes 1, yes, 0 and no, which the reference does not list.
        const auto b = toBoolean(v);
        if (!b)
            return QStringLiteral("esperado true ou false");
        s.*member = *b;
        return std::nullopt;
    };
    return k;
}

// Keeps the order of declaration, which becomes the order in the reference and in the error texts.
template <class T> QStringList namesOf(const std::vector<std::pair<const char*, T>>& names) {
    QStringList out;
    for (const auto& n : names)
        out << QString::fromUtf8(n.first);
    return out;
}

// One of a few names, each standing for a value.
template <class S, class T>
Key<S> choice(const char* name, T S::*member, std::vector<std::pair<const char*, T>> names,
              const char* description) {
    Key<S> k;
    const QStringList spelled = namesOf(names);
    k.doc = {QString::fromUtf8(name),
             {},
             spelled.join(QStringLiteral(" | ")),
             QString::fromUtf8(description)};
    // The first name with the member's value is shown, so when two names share a value the earlier
    // one counts. A value without a name shows as empty.
    k.shown = [member, names](const S& s) {
        for (const auto& n : names)
            if (n.second == s.*member)
                return QString::fromUtf8(n.first);
        return QString();
    };
    k.apply = [member, names, spelled](S& s, const QString& v, int,
                                       const SectionContext&) -> std::optional<QString> {
        for (const auto& n : names) {
            // Names match exactly, case included: `Before_ring` is not `before_ring`.
            if (v == QString::fromUtf8(n.first)) {
                s.*member = n.second;
                return std::nullopt;
            }
        }
        return QStringLiteral("esperado %1").arg(alternatives(spelled));
    };
    return k;
}

// A comma-separated list of names, each standing for a value; `item` names one in the errors.
template <class S, class T>
Key<S> choiceList(const char* name, std::vector<T> S::*member,
                  std::vector<std::pair<const char*, T>> names, const char* item,
                  const char* description) {
    Key<S> k;
    const QStringList spelled = namesOf(names);
    k.doc = {QString::fromUtf8(name),
             {},
             QStringLiteral("a list of ") + spelled.join(QStringLiteral(" | ")),
             QString::fromUtf8(description)};
    // Without this, readKeys() would refuse the value for its commas before `apply` saw it.
    k.list = true;
    k.shown = [member, names](const S& s) {
        QStringList out;
        // Follows the member's order, not that of the names, and leaves out values that have no
        // name.
        for (const T& value : s.*member)
            for (const auto& n : names)
                if (n.second == value)
                    out << QString::fromUtf8(n.first);
        return out.join(u',');
    };
    // `item` is captured as a pointer, so the text has to outlive the key, as a string literal
    // does.
    k.apply = [member, names, spelled, item](S& s, const QString& v, int,
                                             const SectionContext&) -> std::optional<QString> {
        // Filled aside, so that an unknown name halfway leaves the member untouched. The result
        // replaces the default list and keeps order and repeats: `dtmf,dtmf,mf` makes the exchange
        // send DTMF in two calls out of three.
        std::vector<T> list;
        for (const QString& given : IniDocument::listItems(v)) {
            const auto it = std::find_if(names.begin(), names.end(), [&](const auto& n) {
                return given == QString::fromUtf8(n.first);
            });
            // All three texts go into a single arg() call, so a %1 or %3 inside the given name is
            // not taken for a place marker.
            if (it == names.end())
                return QStringLiteral("%1 desconhecida '%2' (esperado %3)")
                    .arg(QString::fromUtf8(item), given, alternatives(spelled));
            list.push_back(it->second);
        }
        s.*member = std::move(list);
        return std::nullopt;
    };
    return k;
}

// Free text; `line` (when given) keeps where it was set, for the errors of the start.
template <class S>
Key<S> text(const char* name, QString S::*member, int S::*line, const char* values,
            const char* description) {
    Key<S> k;
    k.doc = {
        QString::fromUtf8(name), {}, QString::fromUtf8(values), QString::fromUtf8(description)};
    k.shown = [member](const S& s) {
        return s.*member;
    };
    k.apply = [member, line](S& s, const QString& v, int at,
                             const SectionContext&) -> std::optional<QString> {
        if (v.isEmpty())
            return QStringLiteral("valor vazio");
        s.*member = v;
        // A null `line` means that the settings keep no line number for this key.
        if (line)
            s.*line = at;
        return std::nullopt;
    };
    return k;
}

// A path that must be given, relative to the configuration's folder unless absolute.
template <class S>
Key<S> path(const char* name, QString S::*member, int S::*line, const char* description) {
    Key<S> k;
    // The last field marks the key as required: SourceDefinition::read() fails when the section
    // lacks it, and the reference shows no default.
    k.doc = {QString::fromUtf8(name),
             {},
             QStringLiteral("a path"),
             QString::fromUtf8(description),
             true};
    k.apply = [member, line](S& s, const QString& v, int at,
                             const SectionContext& context) -> std::optional<QString> {
        if (v.isEmpty())
            return QStringLiteral("caminho vazio");
        // An absolute value stays where it points; with the folder /etc/quiro, `a.wav` becomes
        // /etc/quiro/a.wav.
        s.*member = QDir(context.folder).absoluteFilePath(v);
        // Written without a check, so `line` must not be null here, unlike in text().
        s.*line = at;
        return std::nullopt;
    };
    return k;
}

// Words separated by blanks.
template <class S>
Key<S> words(const char* name, QStringList S::*member, const char* values,
             const char* description) {
    // `list` stays false, so readKeys() refuses a value with a comma in it.
    Key<S> k;
    k.doc = {
        QString::fromUtf8(name), {}, QString::fromUtf8(values), QString::fromUtf8(description)};
    k.shown = [member](const S& s) {
        return (s.*member).join(u' ');
    };
    k.apply = [member](S& s, const QString& v, int,
                       const SectionContext&) -> std::optional<QString> {
        // replace() edits in place, hence the copy. Tabs count as blanks and runs of them leave no
        // empty words: `a`, a tab, two blanks and `b` give two words. There is no quoting, so a
        // word cannot contain a blank.
        const QStringList list = QString(v).replace(u'\t', u' ').split(u' ', Qt::SkipEmptyParts);
        // Also catches a value made up of nothing but blanks.
        if (list.isEmpty())
            return QStringLiteral("valor vazio");
        s.*member = list;
        return std::nullopt;
    };
    return k;
}

} // namespace quirofone::board::keys
