#pragma once

#include "quirofone/board/caller.h"
#include "quirofone/board/clock.h"
#include "quirofone/board/ini_document.h"
#include "quirofone/board/line_source.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quirofone::board {

// What a port's section gives its source besides its own keys.
struct SectionContext {
    QString folder; // relative paths start here
    int port = 1;
    std::vector<Caller> callers; // the [callers] section's, else the built-in list
};

// What a source is made with at each start.
struct StartContext {
    std::shared_ptr<Clock> clock;
};

// What is wrong in a port's section, and on which line.
struct SectionFault {
    int line = 0;
    QString what;
};

// One key as the reference shows it: "name=shownDefault ; values: description".
struct KeyDoc {
    QString name;
    QString shownDefault; // empty for a key that must be given
    QString values;
    QString description;
    bool required = false;
    bool defaultInWords = false; // shownDefault says what happens without the key
};

// A port's source as its section describes it, ready to be made at every start.
class SourceConfig {
public:
    virtual ~SourceConfig() = default;
    virtual QString typeName() const = 0;
    virtual std::unique_ptr<LineSource> make(const StartContext& context) const = 0;
};

// A kind of line source: the name `source=` gives it, its keys, and how a port's section
// becomes a source. Each is declared once, beside the source itself, and listed in
// line_source_types.cpp; the configuration reader, its error texts and the key reference in
// config_reader.h all come from these declarations.
class SourceType {
public:
    virtual ~SourceType() = default;
    virtual QString name() const = 0;
    virtual QString description() const = 0;
    virtual std::vector<KeyDoc> keys() const = 0;
    // The section's settings (its defaults for a port without a section); nothing, with `fault`
    // set, when a key is unknown, out of range or missing. The `source` key is the reader's.
    virtual std::shared_ptr<const SourceConfig> read(const IniDocument::Section* section,
                                                     const SectionContext& context,
                                                     SectionFault& fault) const = 0;
};

// One key of a source whose settings are an `S`: how it is shown and how a value is taken.
template <class S> struct Key {
    KeyDoc doc;
    // The key's value in `S` as the configuration spells it, for the default the reference
    // shows; unset where `doc.shownDefault` says it in words.
    std::function<QString(const S&)> shown;
    // Takes the value into the settings; what is wrong with it otherwise, in Portuguese.
    std::function<std::optional<QString>(S&, const QString& value, int line, const SectionContext&)>
        apply;
    bool list = false; // takes a list: commas are its separators
};

// Takes every entry of `section` into `settings` through its key; false, with `fault` set, at
// the first that is not one of `keys` (nor of `alsoKnown`, which are left alone) or whose value
// is wrong. `owner` says whose keys they are, for the errors.
template <class S>
bool readKeys(const std::vector<Key<S>>& keys, const IniDocument::Section& section, S& settings,
              const SectionContext& context, SectionFault& fault, const QString& owner,
              const QStringList& alsoKnown = {}) {
    for (const auto& e : section.entries) {
        if (alsoKnown.contains(e.key))
            continue;
        const auto key = std::find_if(keys.begin(), keys.end(),
                                      [&](const Key<S>& k) { return k.doc.name == e.key; });
        if (key == keys.end()) {
            fault = {e.line, QStringLiteral("chave '%1' desconhecida %2").arg(e.key, owner)};
            return false;
        }
        if (!key->list && e.value.contains(u',')) {
            fault = {e.line, QStringLiteral("vírgula no valor de '%1'").arg(e.key)};
            return false;
        }
        if (const auto wrong = key->apply(settings, e.value, e.line, context)) {
            fault = {
                e.line,
                QStringLiteral("valor '%1' inválido para '%2': %3").arg(e.value, e.key, *wrong)};
            return false;
        }
    }
    return true;
}

// The settings a source type read from a section, with the type's way of making the source.
template <class S> class SourceSettings final : public SourceConfig {
public:
    using Make = std::function<std::unique_ptr<LineSource>(const S&, const StartContext&)>;
    SourceSettings(QString typeName, S settings, Make make)
        : typeName_(std::move(typeName))
        , settings_(std::move(settings))
        , make_(std::move(make)) {}

    QString typeName() const override { return typeName_; }
    std::unique_ptr<LineSource> make(const StartContext& context) const override {
        return make_(settings_, context);
    }
    const S& settings() const { return settings_; }

private:
    QString typeName_;
    S settings_;
    Make make_;
};

// A source type whose settings are an `S`, its defaults those of a default `S`.
template <class S> class SourceDefinition final : public SourceType {
public:
    using Make = typename SourceSettings<S>::Make;
    // Sets what depends on the port rather than on a key (a seed, the callers).
    using Prepare = std::function<void(S&, const SectionContext&)>;
    // What is wrong with the keys taken together.
    using Check = std::function<std::optional<SectionFault>(const S&, const IniDocument::Section&)>;

    struct Declaration {
        const char* name;
        const char* description;
        std::vector<Key<S>> keys;
        Make make;
        Prepare prepare = {};
        Check check = {};
    };

    explicit SourceDefinition(Declaration d)
        : d_(std::move(d)) {}

    QString name() const override { return QString::fromUtf8(d_.name); }
    QString description() const override { return QString::fromUtf8(d_.description); }
    std::vector<KeyDoc> keys() const override {
        const S defaults{};
        std::vector<KeyDoc> out;
        for (const auto& k : d_.keys) {
            KeyDoc doc = k.doc;
            if (k.shown && !doc.required)
                doc.shownDefault = k.shown(defaults);
            out.push_back(std::move(doc));
        }
        return out;
    }

    std::shared_ptr<const SourceConfig> read(const IniDocument::Section* section,
                                             const SectionContext& context,
                                             SectionFault& fault) const override {
        S settings{};
        if (d_.prepare)
            d_.prepare(settings, context);
        if (section) {
            const QString owner =
                QStringLiteral("na seção [%1] para a fonte '%2'").arg(section->name, name());
            if (!readKeys(d_.keys, *section, settings, context, fault, owner, {"source"}))
                return nullptr;
        }
        for (const auto& k : d_.keys) {
            if (k.doc.required && (!section || !section->find(k.doc.name))) {
                fault = {
                    section ? section->line : 0,
                    QStringLiteral("a fonte '%1' precisa da chave '%2'").arg(name(), k.doc.name)};
                return nullptr;
            }
        }
        if (d_.check && section) {
            if (auto wrong = d_.check(settings, *section)) {
                fault = std::move(*wrong);
                return nullptr;
            }
        }
        return std::make_shared<SourceSettings<S>>(name(), std::move(settings), d_.make);
    }

private:
    Declaration d_;
};

} // namespace quirofone::board
