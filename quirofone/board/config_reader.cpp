/*
 * Turns the folder's ini file into a BoardConfig, or into one ConfigError that says why it can't.
 * ConfigReader::read() fetches the bytes with readText(), falls back to the embedded configuration
 * when the file is absent, and otherwise hands the text to a Reader. That takes [board] first,
 * then the callers, then the ports, because port sections are checked against the port count and
 * receive the caller list. The first fault ends the reading. The key tables that check the file
 * also feed reference(), so its names and defaults come from the same declarations.
 */
#include "quirofone/board/config_reader.h"

#include "quirofone/board/ini_document.h"
#include "quirofone/board/line_source_types.h"
#include "quirofone/board/source_keys.h"

#include "quirofone/audio/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quirofone::board {

namespace {

// Takes the error number as a value because errno itself may be overwritten by calls made before
// the message is built.
QString systemError(int errnoValue) {
    return QString::fromLocal8Bit(std::strerror(errnoValue));
}

// Where a link leads, for the operator who must mend it.
QString linkTarget(const QByteArray& path) {
    QByteArray target(4096, '\0');
    // readlink() adds no terminating zero, so its return value is the target's length; a target
    // longer than the buffer is cut at 4096 bytes.
    const ssize_t n =
        ::readlink(path.constData(), target.data(), static_cast<size_t>(target.size()));
    return n < 0 ? QString() : QFile::decodeName(target.left(n));
}

// What keeps a path that is not there from being read: nothing when it simply does not exist,
// so that the built-in configuration applies; otherwise why it cannot be reached.
std::optional<QString> whyUnreachable(const QByteArray& path, int errnoValue) {
    // Only ENOENT can mean a file that is simply absent, and it still has to pass the folder check
    // below; the other errors become a message at once.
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
    // lstat() looks at the link and stat() at what it leads to, so success of the first with
    // failure of the second marks a broken link. Only the folder that directly holds the file is
    // examined, not the ones above it.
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
    // lstat() rather than stat(): a broken link would give ENOENT with stat() and be taken for an
    // absent file, silently replacing the operator's configuration with the built-in one.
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
    // The link checks above only choose a clearer message; whether the path can be opened and is a
    // regular file is decided here, on the opened file.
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
    // Once open() succeeds the QFile owns the descriptor and closes it on each return below; when
    // it fails, the descriptor is closed by hand.
    if (!f.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        return fail(QStringLiteral("não foi possível ler: %1").arg(f.errorString()));
    }
    // Read in pieces up to one byte past the limit: that tells a file that is too long, even one
    // that grows as it is read, without setting the limit's worth of memory aside for each file.
    QByteArray text;
    // A file of exactly 4 MiB fills 64 pieces and still meets the condition, so one more read is
    // tried: an empty one accepts the file, further bytes take it over the limit.
    while (text.size() <= ConfigReader::kMaxFileBytes) {
        const QByteArray piece = f.read(64 * 1024);
        if (piece.isEmpty())
            break;
        text += piece;
    }
    // An empty piece ends the loop both at the end of the file and on a read error, so the error
    // must be checked before the text is taken as complete.
    if (f.error() != QFileDevice::NoError)
        return fail(QStringLiteral("não foi possível ler: %1").arg(f.errorString()));
    if (text.size() > ConfigReader::kMaxFileBytes)
        return fail(QStringLiteral("o arquivo passa de %1 MiB, o limite de uma configuração")
                        .arg(ConfigReader::kMaxFileBytes / (1024 * 1024)));
    return text;
}

// Splits at the first blank: "11987654321 José da Silva" gives the 11-digit number and the name
// "José da Silva", while "- Maria" gives a withheld number. Returns the message on failure and
// nothing on success; `caller` is written only after both parts pass.
std::optional<QString> parseCaller(const QString& value, Caller& caller) {
    const auto blank = value.indexOf(u' ');
    const QString number = blank < 0 ? value : value.left(blank);
    const QString name = blank < 0 ? QString() : value.mid(blank + 1).trimmed();
    if (number != u"-") {
        if (number.isEmpty() || number.size() > 20)
            return QStringLiteral("número do chamador com 1 a 20 dígitos ou '-' esperado");
        // Compared with ASCII '0' to '9' because QChar::isDigit() would also accept the digits of
        // other scripts.
        for (QChar c : number)
            if (c < u'0' || c > u'9')
                return QStringLiteral("número do chamador '%1' tem algo além de dígitos")
                    .arg(number);
    }
    if (name.size() > 50)
        return QStringLiteral("nome do chamador com mais de 50 caracteres");
    // Keeps each character within one byte, 0x20 to 0xFF: "José" passes, while a tab or a letter
    // beyond Latin-1 is refused.
    for (QChar c : name)
        if (c.unicode() > 0xFF || c.unicode() < 0x20)
            return QStringLiteral("o nome '%1' tem caracteres que a linha não transmite").arg(name);
    // The "-" is not stored: a withheld number is an empty string from here on, which no typed
    // number can be, since an empty one was refused above.
    caller.number = number == u"-" ? QString() : number;
    caller.name = name;
    return std::nullopt;
}

// Holds what the steps of one reading share. Each step returns false after fail() has put the
// file, line and message in error_, and read() then copies that to its caller.
class Reader {
public:
    Reader(QString folder, QString file)
        : folder_(std::move(folder))
        , file_(std::move(file)) {}

    std::optional<BoardConfig> read(const QByteArray& text, ConfigError& error);

private:
    bool fail(int line, QString what) {
        error_ = ConfigError{file_, line, std::move(what)};
        return false;
    }
    bool readBoard(const IniDocument& doc, BoardConfig& config);
    bool readCallers(const IniDocument& doc, std::vector<Caller>& callers);
    bool readPort(const IniDocument::Section* s, const SectionContext& context, PortConfig& config);

    QString folder_;
    QString file_;
    ConfigError error_;
};

struct BoardSettings {
    int ports = 4;
};

// Both the parser and reference() use this table, so a key added here is accepted in the file and
// documented together. The default shown comes from BoardSettings itself.
const std::vector<Key<BoardSettings>>& boardKeys() {
    static const std::vector<Key<BoardSettings>> keys{
        keys::integer<BoardSettings>("ports", &BoardSettings::ports, 1, ConfigReader::kMaxPorts,
                                     "the board's ports"),
    };
    return keys;
}

// Without a [board] section the defaults stand, giving 4 ports. The new ports have no source yet,
// which is how read() later recognises those that had no section.
bool Reader::readBoard(const IniDocument& doc, BoardConfig& config) {
    BoardSettings board;
    if (const auto* s = doc.find(QStringLiteral("board"))) {
        SectionFault fault;
        if (!readKeys(boardKeys(), *s, board, SectionContext{folder_, 0, {}}, fault,
                      QStringLiteral("na seção [board]")))
            return fail(fault.line, fault.what);
    }
    config.ports.resize(static_cast<std::size_t>(board.ports));
    return true;
}

// `callers` comes in holding the built-in list. An absent section leaves it as it is; a present
// one replaces it whole, and one without entries is an error rather than a return to the built-in
// list.
bool Reader::readCallers(const IniDocument& doc, std::vector<Caller>& callers) {
    const auto* s = doc.find(QStringLiteral("callers"));
    if (!s)
        return true;
    callers.clear();
    // The keys give no order: callers are kept in file order, so "2=" written above "1=" puts that
    // caller first.
    for (const auto& e : s->entries) {
        Caller caller;
        const QString& v = e.value;
        if (v.contains(u','))
            return fail(e.line, QStringLiteral("vírgula no chamador '%1'").arg(e.key));
        if (const auto wrong = parseCaller(v, caller))
            return fail(e.line, *wrong);
        callers.push_back(std::move(caller));
    }
    if (callers.empty())
        return fail(s->line, QStringLiteral("a seção [callers] não tem nenhum chamador"));
    return true;
}

QString sourceNames() {
    QStringList names;
    for (const SourceType* type : lineSourceTypes())
        names << type->name();
    return keys::alternatives(names);
}

// `s` is null for a port without a section, which then gets the default source with its default
// settings. The type must be settled before the other keys are read, because each type has its own
// set.
bool Reader::readPort(const IniDocument::Section* s, const SectionContext& context,
                      PortConfig& config) {
    const SourceType* type = &defaultSourceType();
    if (const auto* e = s ? s->find(QStringLiteral("source")) : nullptr) {
        type = findSourceType(e->value);
        if (!type)
            return fail(e->line, QStringLiteral("fonte '%1' desconhecida (esperado %2)")
                                     .arg(e->value, sourceNames()));
    }
    SectionFault fault;
    // A null source is the sign of failure, and `fault` then carries the line and the message.
    config.source = type->read(s, context, fault);
    if (!config.source)
        return fail(fault.line, fault.what);
    return true;
}

// Syntax errors come straight from IniDocument, with their own line; those of the later steps pass
// through error_ and bail().
std::optional<BoardConfig> Reader::read(const QByteArray& text, ConfigError& error) {
    IniDocument::Error syntax;
    const auto doc = IniDocument::parse(text, syntax);
    if (!doc) {
        error = ConfigError{file_, syntax.line, syntax.what};
        return std::nullopt;
    }
    auto bail = [&]() -> std::optional<BoardConfig> {
        error = error_;
        return std::nullopt;
    };

    BoardConfig config;
    config.file = file_;
    if (!readBoard(*doc, config))
        return bail();
    // The context starts with the built-in callers so that readCallers() can leave them alone; it
    // must be complete before the first readPort(), which passes it to the source.
    SectionContext context{folder_, 0, builtInCallers()};
    if (!readCallers(*doc, context.callers))
        return bail();

    for (const auto& s : doc->sections()) {
        if (s.name == u"board" || s.name == u"callers")
            continue;
        // Only the plain spelling names a port: [port01] beside [port1] would be read as one.
        const bool isPort = s.name.startsWith(u"port");
        // The text after "port" must be a number from 1 to 64. For "port01" it reads as 1, but
        // "port1" differs from the section's name, so the section is refused as unknown.
        auto n = isPort ? keys::toInteger(s.name.mid(4), 1, ConfigReader::kMaxPorts) : std::nullopt;
        if (n && s.name != QStringLiteral("port%1").arg(*n))
            n.reset();
        if (!n) {
            fail(s.line, QStringLiteral("seção [%1] desconhecida (esperado board, callers ou "
                                        "port1 a port%2)")
                             .arg(s.name)
                             .arg(ConfigReader::kMaxPorts));
            return bail();
        }
        // With ports=2, [port3] is a valid name but has no port, so it is an error. This check
        // also keeps the index n - 1 below within the vector.
        if (*n > static_cast<long long>(config.ports.size())) {
            fail(s.line, QStringLiteral("seção [%1] além das %2 portas da placa")
                             .arg(s.name)
                             .arg(config.ports.size()));
            return bail();
        }
        context.port = static_cast<int>(*n);
        if (!readPort(&s, context, config.ports[static_cast<std::size_t>(*n - 1)]))
            return bail();
    }
    // Ports without a section have the default source, each with a sequence of calls of its own.
    for (std::size_t i = 0; i < config.ports.size(); ++i) {
        // Port numbers are 1-based, indexes 0-based. The number must be set anew for each port,
        // since the context is shared and still holds the last section's.
        context.port = static_cast<int>(i + 1);
        if (!config.ports[i].source && !readPort(nullptr, context, config.ports[i]))
            return bail();
    }
    return config;
}

} // namespace

QString ConfigError::describe(bool nameOnly) const {
    const QString where = nameOnly ? QFileInfo(file).fileName() : file;
    if (line <= 0)
        return QStringLiteral("%1: %2").arg(where, what);
    return QStringLiteral("%1, linha %2: %3").arg(where).arg(line).arg(what);
}

namespace {

constexpr int kReferenceWidth = 95;  // a comment line's text after "//   "
constexpr qsizetype kKeyColumn = 30; // where "; " starts after a key

// `text` in lines of kReferenceWidth, the first after `first`, the others after `indent` blanks.
QStringList wrapped(const QString& first, const QString& text, qsizetype indent) {
    QStringList lines;
    QString line = first;
    bool bare = true; // no word on this line yet
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!bare && line.size() + 1 + word.size() > kReferenceWidth) {
            lines << line;
            line = QString(indent, u' ');
            bare = true;
        }
        if (!bare)
            line += u' ';
        line += word;
        bare = false;
    }
    lines << line;
    return lines;
}

// "ports=4" is padded to column 30, so its text starts at column 32, where continuation lines
// start too. A 34-character assignment such as "signalling=dtmf,mf,bell202,v23,ntt" can't be
// padded and takes " ; " directly after it.
QStringList keyLines(const QString& assignment, const QString& comment) {
    const QString first = assignment.size() < kKeyColumn
                              ? assignment.leftJustified(kKeyColumn, u' ') + QStringLiteral("; ")
                              : assignment + QStringLiteral(" ; ");
    return wrapped(first, comment, kKeyColumn + 2);
}

// A required key, or one whose default is a phrase, is shown with nothing after "=", as in
// "first_call=", because the phrase is no value to type; it goes into the comment instead.
// Required wins when both are set.
QStringList keyLines(const KeyDoc& key) {
    const bool bare = key.required || key.defaultInWords;
    QString comment = key.values + QStringLiteral(": ") + key.description;
    if (key.required)
        comment = QStringLiteral("required; ") + comment;
    else if (key.defaultInWords)
        comment += QStringLiteral("; when left out, ") + key.shownDefault;
    return keyLines(key.name + u'=' + (bare ? QString() : key.shownDefault), comment);
}

} // namespace

// The text must match the copy in the header, so a change to wording, order or wrapping here needs
// the same change there.
QString ConfigReader::reference() {
    QStringList out;
    out << QStringLiteral("[board]");
    for (const auto& key : boardKeys()) {
        // A copy, because the table is constant and shared; the default is filled in from a fresh
        // BoardSettings.
        KeyDoc doc = key.doc;
        doc.shownDefault = key.shown(BoardSettings{});
        out << keyLines(doc);
    }
    out << QString()
        << keyLines(QStringLiteral("[callers]"),
                    QStringLiteral("the exchange's callers; the built-in list when "
                                   "absent"))
        << keyLines(QStringLiteral("1=11987654321 José da Silva"),
                    QStringLiteral("number, a blank, the name (may be left out)"))
        << keyLines(QStringLiteral("2=- Maria"), QStringLiteral("\"-\": the number is withheld"));
    QStringList names;
    for (const SourceType* type : lineSourceTypes())
        names << type->name();
    out << QString()
        << keyLines(QStringLiteral("[port1] to [port%1]").arg(kMaxPorts),
                    QStringLiteral("a port's line; a port without a section has source=%1")
                        .arg(defaultSourceType().name()))
        << keyLines(QStringLiteral("source=%1").arg(defaultSourceType().name()),
                    names.join(QStringLiteral(" | ")) +
                        QStringLiteral(": what is on the line; then the keys of that source"));
    for (const SourceType* type : lineSourceTypes()) {
        out << QString()
            << wrapped(QStringLiteral("source=%1: ").arg(type->name()), type->description(), 0);
        for (const auto& key : type->keys())
            out << keyLines(key);
    }
    return out.join(u'\n') + u'\n';
}

// A stored path that is empty, missing or not a folder is passed over without an error, and the
// standard location is used.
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
    // Must come before the test of `text`, which is empty in this case too; `absent` alone
    // separates a missing file from one that can't be read.
    if (absent)
        return BoardConfig::embeddedDefault();
    if (!text)
        return std::nullopt;
    return Reader(folder, file).read(*text, error);
}

} // namespace quirofone::board
