// The configuration's INI reader against QSettings, which reads the same files in other
// programs: where the reader takes a text, QSettings reads every key of it to the same value
// and no other key. The reader refuses, on purpose, what QSettings would read with a meaning of
// its own (its header lists them); those texts are not compared.

#include "fuzz/support/fuzz_bytes.h"
#include "fuzz/support/memory_folder.h"

#include "quirofone/board/ini_document.h"

#include "tests/support/qsettings_comparison.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

using namespace quirofone::board;
using bina::fuzz::check;

namespace {

std::unique_ptr<QTemporaryDir> folder;
int files = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = bina::fuzz::memoryFolder();
    if (!folder->isValid())
        bina::fuzz::fail("cannot make a folder for the texts");
    std::atexit([] { folder.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    IniDocument::Error error;
    const auto doc = IniDocument::parse(text, error);
    if (!doc) {
        check(error.line >= 1 && error.line <= text.count('\n') + 1,
              "an error on a line the text does not have");
        check(!error.what.isEmpty(), "an error without a reason");
        return 0;
    }
    // A name of its own each time: QSettings keeps what it read of a name before.
    const QString path = QDir(folder->path()).filePath(QStringLiteral("t%1.ini").arg(++files));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            bina::fuzz::fail("cannot write the text");
    }
    const auto disagreement = bina::qsettingsDisagreement(*doc, path);
    check(!disagreement, disagreement ? qPrintable(*disagreement) : "");
    QFile::remove(path);
    return 0;
}
