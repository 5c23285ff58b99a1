// The key reference in config_reader.h is the one the declarations render, and it documents
// every key the reader takes, with a default the reader gives.

#include "quirofone/board/config_reader.h"
#include "quirofone/board/line_source_types.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quirofone::board {
namespace {

const QString kHeader = QStringLiteral(BINA_SOURCE_DIR "/quirofone/board/config_reader.h");
const QString kStart = QStringLiteral("// The key reference, rendered by reference()");
const QString kEnd = QStringLiteral("// End of the key reference.");

// The words of a text, whatever its line breaks and the comment marks before them.
QStringList words(const QString& text) {
    QString plain = text;
    plain.replace(QRegularExpression(QStringLiteral("(^|\\n)\\s*//")), QStringLiteral("\n"));
    return plain.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

TEST(ConfigReference, TheHeaderHoldsTheRenderedReference) {
    QFile f(kHeader);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << kHeader.toStdString();
    const QString header = QString::fromUtf8(f.readAll());
    f.close();
    const auto start = header.indexOf(kStart);
    ASSERT_GE(start, 0);
    const auto from = header.indexOf(u'\n', header.indexOf(u':', start)) + 1;
    const auto to = header.indexOf(kEnd, from);
    ASSERT_GT(to, from);
    const QString rendered = ConfigReader::reference();

    // BINA_WRITE_KEY_REFERENCE=1 writes the rendered reference into the header.
    if (qEnvironmentVariableIsSet("BINA_WRITE_KEY_REFERENCE")) {
        QString block = QStringLiteral("//\n");
        for (const QString& line : rendered.trimmed().split(u'\n'))
            block +=
                line.isEmpty() ? QStringLiteral("//\n") : QStringLiteral("//   ") + line + u'\n';
        block += QStringLiteral("//\n");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((header.left(from) + block + header.mid(to)).toUtf8());
        return;
    }
    EXPECT_EQ(words(header.mid(from, to - from)), words(rendered))
        << "config_reader.h's reference is out of date; the rendered one is:\n"
        << rendered.toStdString()
        << "\n(BINA_WRITE_KEY_REFERENCE=1 when running this test writes it there)";
}

// Every key of every source, set to the default the reference shows, reads back as a port of
// that source; a key the reference calls required is refused when it is left out.
TEST(ConfigReference, EveryShownDefaultIsAValueTheReaderTakes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const SourceType* type : lineSourceTypes()) {
        SCOPED_TRACE(type->name().toStdString());
        QString text = QStringLiteral("[board]\nports=1\n[port1]\nsource=%1\n").arg(type->name());
        QString required;
        for (const auto& key : type->keys()) {
            if (key.required)
                required = key.name;
            // Defaults said in words are not values.
            if (!key.defaultInWords)
                text += key.name + u'=' +
                        (key.required ? QStringLiteral("dado") : key.shownDefault) + u'\n';
        }
        QFile f(QDir(dir.path()).filePath(ConfigReader::kFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        ConfigError error;
        const auto config = ConfigReader::read(dir.path(), error);
        ASSERT_TRUE(config) << error.describe().toStdString() << "\n" << text.toStdString();
        EXPECT_EQ(config->ports[0].source->typeName(), type->name());
        if (!required.isEmpty()) {
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QStringLiteral("[port1]\nsource=%1\n").arg(type->name()).toUtf8());
            f.close();
            EXPECT_FALSE(ConfigReader::read(dir.path(), error));
            EXPECT_TRUE(error.what.contains(QStringLiteral("'%1'").arg(required)))
                << error.what.toStdString();
        }
    }
}

} // namespace
} // namespace quirofone::board
