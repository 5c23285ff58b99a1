#include "quirofone/board/config_reader.h"

#include "quirofone/board/ini_document.h"

#include "quirofone/audio/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace quirofone::board {

namespace {

using Error = std::optional<QString>;

std::optional<long long> toInteger(const QString& text, long long min, long long max) {
    bool ok = false;
    const long long v = text.toLongLong(&ok, 10);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

std::optional<double> toNumber(const QString& text, double min, double max) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < min || v > max)
        return std::nullopt;
    return v;
}

QString integerExpected(long long min, long long max) {
    return QStringLiteral("esperado um inteiro de %1 a %2").arg(min).arg(max);
}

QString numberExpected(double min, double max) {
    return QStringLiteral("esperado um número de %1 a %2").arg(min).arg(max);
}

// Each key of a section: how to take its value into the configuration.
using Apply = std::function<Error(const QString& value, int line)>;

Apply integer(int& target, int min, int max) {
    return [&target, min, max](const QString& v, int) -> Error {
        const auto n = toInteger(v, min, max);
        if (!n)
            return integerExpected(min, max);
        target = static_cast<int>(*n);
        return std::nullopt;
    };
}

Apply number(double& target, double min, double max) {
    return [&target, min, max](const QString& v, int) -> Error {
        const auto n = toNumber(v, min, max);
        if (!n)
            return numberExpected(min, max);
        target = *n;
        return std::nullopt;
    };
}

Apply timing(CallerIdTiming& target) {
    return [&target](const QString& v, int) -> Error {
        if (v == u"before_ring")
            target = CallerIdTiming::BeforeFirstRing;
        else if (v == u"after_first_ring")
            target = CallerIdTiming::AfterFirstRing;
        else
            return QStringLiteral("esperado before_ring ou after_first_ring");
        return std::nullopt;
    };
}

Apply signallings(std::vector<dsp::SignalKind>& target) {
    return [&target](const QString& v, int) -> Error {
        using dsp::MessageFormat;
        using dsp::Signalling;
        static const std::map<QString, dsp::SignalKind> names{
            {"dtmf", {Signalling::Dtmf}},
            {"mf", {Signalling::Mf}},
            {"bell202", {Signalling::Bell202, MessageFormat::Mdmf}},
            {"bell202_sdmf", {Signalling::Bell202, MessageFormat::Sdmf}},
            {"v23", {Signalling::V23, MessageFormat::Mdmf}},
        };
        std::vector<dsp::SignalKind> list;
        for (const QString& item : IniDocument::listItems(v)) {
            const auto it = names.find(item);
            if (it == names.end())
                return QStringLiteral("sinalização desconhecida '%1' (esperado dtmf, mf, "
                                      "bell202, bell202_sdmf ou v23)")
                    .arg(item);
            list.push_back(it->second);
        }
        target = std::move(list);
        return std::nullopt;
    };
}

Error parseCaller(const QString& value, Caller& caller) {
    const auto blank = value.indexOf(u' ');
    const QString number = blank < 0 ? value : value.left(blank);
    const QString name = blank < 0 ? QString() : value.mid(blank + 1).trimmed();
    if (number != u"-") {
        if (number.isEmpty() || number.size() > 20)
            return QStringLiteral("número do chamador com 1 a 20 dígitos ou '-' esperado");
        for (QChar c : number)
            if (c < u'0' || c > u'9')
                return QStringLiteral("número do chamador '%1' tem algo além de dígitos")
                    .arg(number);
    }
    if (name.size() > 50)
        return QStringLiteral("nome do chamador com mais de 50 caracteres");
    for (QChar c : name)
        if (c.unicode() > 0xFF || c.unicode() < 0x20)
            return QStringLiteral("o nome '%1' tem caracteres que a linha não transmite").arg(name);
    caller.number = number == u"-" ? QString() : number;
    caller.name = name;
    return std::nullopt;
}

QString systemError(int errnoValue) {
    return QString::fromLocal8Bit(std::strerror(errnoValue));
}

// Where a link leads, for the operator who must mend it.
QString linkTarget(const QByteArray& path) {
    QByteArray target(4096, '\0');
    const ssize_t n =
        ::readlink(path.constData(), target.data(), static_cast<size_t>(target.size()));
    return n < 0 ? QString() : QFile::decodeName(target.left(n));
}

// What keeps a path that is not there from being read: nothing when it simply does not exist,
// so that the built-in configuration applies; otherwise why it cannot be reached.
std::optional<QString> whyUnreachable(const QByteArray& path, int errnoValue) {
    switch (errnoValue) {
    case ENOENT:
        break;
    case ENOTDIR:
        return QStringLiteral("o caminho até o arquivo passa por algo que não é uma pasta");
    case EACCES:
        return QStringLiteral("sem permissão para entrar na pasta do arquivo");
    case ELOOP:
        return QStringLiteral("o caminho até o arquivo é um laço de links simbólicos");
    default:
        return QStringLiteral("não foi possível ler: %1").arg(systemError(errnoValue));
    }
    // A folder that is a link to nowhere hides the file as surely as a broken file link.
    struct stat st {};
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).path());
    if (::lstat(folder.constData(), &st) == 0 && S_ISLNK(st.st_mode) &&
        ::stat(folder.constData(), &st) != 0)
        return QStringLiteral("a pasta é um link simbólico para '%1', que não existe")
            .arg(linkTarget(folder));
    return std::nullopt;
}

// The text of `file`; nothing, with `absent` set, when it does not exist.
std::optional<QByteArray> readText(const QString& file, ConfigError& error, bool& absent) {
    absent = false;
    auto fail = [&](QString what) -> std::optional<QByteArray> {
        error = ConfigError{file, 0, std::move(what)};
        return std::nullopt;
    };
    const QByteArray path = QFile::encodeName(file);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        if (const auto why = whyUnreachable(path, errno))
            return fail(*why);
        absent = true;
        return std::nullopt;
    }
    if (S_ISLNK(st.st_mode) && ::stat(path.constData(), &st) != 0) {
        if (errno == ELOOP)
            return fail(QStringLiteral("o arquivo é um laço de links simbólicos"));
        if (errno == ENOENT)
            return fail(QStringLiteral("o arquivo é um link simbólico para '%1', que não existe")
                            .arg(linkTarget(path)));
        return fail(QStringLiteral("não foi possível ler: %1").arg(systemError(errno)));
    }
    const audio::RegularFile opened = audio::openRegularFile(path.toStdString());
    switch (opened.fault) {
    case audio::RegularFile::Fault::None:
        break;
    case audio::RegularFile::Fault::CannotOpen:
        return fail(QStringLiteral("não foi possível ler: %1").arg(systemError(opened.errnoValue)));
    case audio::RegularFile::Fault::Directory:
        return fail(QStringLiteral("é uma pasta, não um arquivo"));
    case audio::RegularFile::Fault::NotRegularFile:
        return fail(QStringLiteral("não é um arquivo comum (é um FIFO, um dispositivo ou um "
                                   "socket)"));
    }
    QFile f;
    if (!f.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        return fail(QStringLiteral("não foi possível ler: %1").arg(f.errorString()));
    }
    // One byte past the limit tells a file that is too long, even one that grows as it is read.
    const QByteArray text = f.read(ConfigReader::kMaxFileBytes + 1);
    if (f.error() != QFileDevice::NoError)
        return fail(QStringLiteral("não foi possível ler: %1").arg(f.errorString()));
    if (text.size() > ConfigReader::kMaxFileBytes)
        return fail(QStringLiteral("o arquivo passa de %1 MiB, o limite de uma configuração")
                        .arg(ConfigReader::kMaxFileBytes / (1024 * 1024)));
    return text;
}

class Reader {
public:
    Reader(QString folder, QString file)
        : folder_(std::move(folder))
        , file_(std::move(file)) {}

    std::optional<BoardConfig> read(const QByteArray& text, ConfigError& error);

private:
    Error fail(int line, QString what) {
        error_ = ConfigError{file_, line, std::move(what)};
        return error_.what;
    }
    Error applyEntries(const IniDocument::Section& s, const std::map<QString, Apply>& keys,
                       const QString& context);
    Error readBoard(const IniDocument& doc, BoardConfig& config);
    Error readCallers(const IniDocument& doc, std::vector<Caller>& callers);
    Error readPort(const IniDocument::Section& s, int port, PortConfig& config);

    QString folder_;
    QString file_;
    ConfigError error_;
};

Error Reader::applyEntries(const IniDocument::Section& s, const std::map<QString, Apply>& keys,
                           const QString& context) {
    for (const auto& e : s.entries) {
        const auto it = keys.find(e.key);
        if (it == keys.end())
            return fail(e.line, QStringLiteral("chave '%1' desconhecida %2").arg(e.key, context));
        const QString& v = e.value;
        // Only the signalling is a list.
        if (v.contains(u',') && e.key != u"signalling")
            return fail(e.line, QStringLiteral("vírgula no valor de '%1'").arg(e.key));
        if (const Error wrong = it->second(v, e.line))
            return fail(e.line,
                        QStringLiteral("valor '%1' inválido para '%2': %3").arg(v, e.key, *wrong));
    }
    return std::nullopt;
}

Error Reader::readBoard(const IniDocument& doc, BoardConfig& config) {
    int ports = 4;
    if (const auto* s = doc.find(QStringLiteral("board")))
        if (auto e = applyEntries(*s, {{"ports", integer(ports, 1, ConfigReader::kMaxPorts)}},
                                  QStringLiteral("na seção [board]")))
            return e;
    config.ports.resize(static_cast<std::size_t>(ports));
    return std::nullopt;
}

Error Reader::readCallers(const IniDocument& doc, std::vector<Caller>& callers) {
    const auto* s = doc.find(QStringLiteral("callers"));
    if (!s)
        return std::nullopt;
    callers.clear();
    for (const auto& e : s->entries) {
        Caller caller;
        const QString& v = e.value;
        if (v.contains(u','))
            return fail(e.line, QStringLiteral("vírgula no chamador '%1'").arg(e.key));
        if (const Error wrong = parseCaller(v, caller))
            return fail(e.line, *wrong);
        callers.push_back(std::move(caller));
    }
    if (callers.empty())
        return fail(s->line, QStringLiteral("a seção [callers] não tem nenhum chamador"));
    return std::nullopt;
}

Error Reader::readPort(const IniDocument::Section& s, int port, PortConfig& config) {
    const QString context = QStringLiteral("na seção [%1]").arg(s.name);
    QString sourceName = QStringLiteral("exchange");
    int sourceLine = s.line;
    if (const auto* e = s.find(QStringLiteral("source"))) {
        sourceName = e->value;
        sourceLine = e->line;
    }
    std::map<QString, Apply> keys{{"source", [](const QString&, int) {
                                       return Error{};
                                   }}};
    if (sourceName == u"exchange") {
        config.source = PortConfig::Source::Exchange;
        auto& x = config.exchange;
        keys.insert({
            {"signalling", signallings(x.signallings)},
            {"interval_min", number(x.intervalMinS, 1, 86400)},
            {"interval_max", number(x.intervalMaxS, 1, 86400)},
            {"first_call",
             [&x](const QString& v, int) -> Error {
                 const auto n = toNumber(v, 0, 86400);
                 if (!n)
                     return numberExpected(0, 86400);
                 x.firstCallS = *n;
                 return std::nullopt;
             }},
            {"seed",
             [&x](const QString& v, int) -> Error {
                 bool ok = false;
                 const qulonglong n = v.toULongLong(&ok, 10);
                 if (!ok)
                     return QStringLiteral("esperado um inteiro não negativo");
                 x.seed = n;
                 return std::nullopt;
             }},
            {"noise", number(x.noiseDbm0, -120, -10)},
            {"level", number(x.levelDbm0, -50, 0)},
            {"twist", number(x.twistDb, -20, 20)},
            {"rings", integer(x.rings, 1, 50)},
            {"ring_on", integer(x.ringOnMs, 100, 10000)},
            {"ring_off", integer(x.ringOffMs, 100, 20000)},
            {"talk", number(x.talkS, 1, 86400)},
            {"tone_cid", timing(x.toneTiming)},
            {"fsk_cid", timing(x.fskTiming)},
        });
    } else if (sourceName == u"recording") {
        config.source = PortConfig::Source::Recording;
        auto& r = config.recording;
        keys.insert({
            {"file",
             [this, &r](const QString& v, int line) -> Error {
                 if (v.isEmpty())
                     return QStringLiteral("nome de arquivo vazio");
                 r.file = QDir(folder_).absoluteFilePath(v);
                 r.fileLine = line;
                 return std::nullopt;
             }},
            {"loop",
             [&r](const QString& v, int) -> Error {
                 if (v == u"true" || v == u"1" || v == u"yes")
                     r.loop = true;
                 else if (v == u"false" || v == u"0" || v == u"no")
                     r.loop = false;
                 else
                     return QStringLiteral("esperado true ou false");
                 return std::nullopt;
             }},
            {"rings", integer(r.rings, 0, 1000)},
            {"ring_start", number(r.ringStartS, 0, 86400)},
            {"ring_on", integer(r.ringOnMs, 100, 10000)},
            {"ring_off", integer(r.ringOffMs, 100, 20000)},
        });
    } else if (sourceName == u"idle") {
        config.source = PortConfig::Source::Idle;
    } else {
        return fail(sourceLine,
                    QStringLiteral("fonte '%1' desconhecida (esperado exchange, recording ou idle)")
                        .arg(sourceName));
    }
    config.exchange.seed = static_cast<std::uint64_t>(port);
    if (auto e =
            applyEntries(s, keys, QStringLiteral("%1 para a fonte '%2'").arg(context, sourceName)))
        return e;
    if (config.source == PortConfig::Source::Exchange &&
        config.exchange.intervalMinS > config.exchange.intervalMaxS) {
        const auto* e = s.find(QStringLiteral("interval_max"));
        return fail(e ? e->line : s.line, QStringLiteral("interval_max é menor que interval_min"));
    }
    if (config.source == PortConfig::Source::Recording && config.recording.file.isEmpty())
        return fail(s.line, QStringLiteral("a fonte 'recording' precisa da chave 'file'"));
    return std::nullopt;
}

std::optional<BoardConfig> Reader::read(const QByteArray& text, ConfigError& error) {
    IniDocument::Error syntax;
    const auto doc = IniDocument::parse(text, syntax);
    if (!doc) {
        error = ConfigError{file_, syntax.line, syntax.what};
        return std::nullopt;
    }

    BoardConfig config;
    config.file = file_;
    auto bail = [&]() -> std::optional<BoardConfig> {
        error = error_;
        return std::nullopt;
    };
    if (readBoard(*doc, config))
        return bail();
    std::vector<Caller> callers = builtInCallers();
    if (readCallers(*doc, callers))
        return bail();
    for (auto& port : config.ports)
        port.exchange.callers = callers;

    for (const auto& s : doc->sections()) {
        if (s.name == u"board" || s.name == u"callers")
            continue;
        // Only the plain spelling names a port: [port01] beside [port1] would be read as one.
        const bool isPort = s.name.startsWith(u"port");
        auto n = isPort ? toInteger(s.name.mid(4), 1, ConfigReader::kMaxPorts) : std::nullopt;
        if (n && s.name != QStringLiteral("port%1").arg(*n))
            n.reset();
        if (!n) {
            fail(s.line, QStringLiteral("seção [%1] desconhecida (esperado board, callers ou "
                                        "port1 a port%2)")
                             .arg(s.name)
                             .arg(ConfigReader::kMaxPorts));
            return bail();
        }
        if (*n > static_cast<long long>(config.ports.size())) {
            fail(s.line, QStringLiteral("seção [%1] além das %2 portas da placa")
                             .arg(s.name)
                             .arg(config.ports.size()));
            return bail();
        }
        if (readPort(s, static_cast<int>(*n), config.ports[static_cast<std::size_t>(*n - 1)]))
            return bail();
    }
    // Ports without a section of their own still get a sequence of calls of their own.
    for (std::size_t i = 0; i < config.ports.size(); ++i)
        if (!doc->find(QStringLiteral("port%1").arg(i + 1)))
            config.ports[i].exchange.seed = i + 1;
    return config;
}

} // namespace

QString ConfigError::describe(bool nameOnly) const {
    const QString where = nameOnly ? QFileInfo(file).fileName() : file;
    if (line <= 0)
        return QStringLiteral("%1: %2").arg(where, what);
    return QStringLiteral("%1, linha %2: %3").arg(where).arg(line).arg(what);
}

QString ConfigReader::configFolder(const QString& configPath) {
    if (!configPath.isEmpty() && QFileInfo(configPath).isDir())
        return QDir(configPath).absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quirofone");
}

std::optional<BoardConfig> ConfigReader::read(const QString& folder, ConfigError& error) {
    const QString file = QDir(folder).filePath(QString::fromLatin1(kFileName));
    bool absent = false;
    const auto text = readText(file, error, absent);
    if (absent)
        return BoardConfig::embeddedDefault();
    if (!text)
        return std::nullopt;
    return Reader(folder, file).read(*text, error);
}

} // namespace quirofone::board
