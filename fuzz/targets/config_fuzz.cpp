// The board's configuration file, read as the board reads it at each start: a text that is
// refused names a line within it and a reason; one that is taken describes a board that can
// run (1 to 64 ports, every exchange with signallings, callers and an ordered interval, every
// recording with a file named on one of the text's lines).

#include "fuzz/support/fuzz_bytes.h"
#include "fuzz/support/memory_folder.h"

#include "quirofone/board/config_reader.h"
#include "quirofone/board/manual_clock.h"
#include "quirofone/board/recording_source.h"
#include "quirofone/board/simulated_exchange.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

using namespace quirofone::board;
using bina::fuzz::check;

namespace {

std::unique_ptr<QTemporaryDir> folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = bina::fuzz::memoryFolder();
    if (!folder->isValid())
        bina::fuzz::fail("cannot make a folder for the configuration");
    std::atexit([] { folder.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString file = QDir(folder->path()).filePath(ConfigReader::kFileName);
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
            bina::fuzz::fail("cannot write the configuration");
    }
    const int lines = static_cast<int>(text.count('\n')) + 1;
    ConfigError error;
    const auto config = ConfigReader::read(folder->path(), error);
    if (!config) {
        check(error.file == file, "an error that names another file");
        check(error.line >= 1 && error.line <= lines, "an error on a line the text does not have");
        check(!error.what.isEmpty(), "an error without a reason");
        check(!error.describe().isEmpty(), "an error that cannot be described");
        return 0;
    }
    check(config->file == file, "a configuration that names another file");
    check(!config->ports.empty() && config->ports.size() <= ConfigReader::kMaxPorts,
          "a port count out of range");
    const StartContext start{std::make_shared<ManualClock>()};
    for (const PortConfig& port : config->ports) {
        check(port.source != nullptr, "a port without a source");
        if (const auto* x = port.settings<ExchangeSettings>()) {
            check(!x->signallings.empty() && !x->callers.empty(),
                  "an exchange with no signalling or no caller");
            check(x->intervalMinS <= x->intervalMaxS, "an exchange's interval out of order");
        } else if (const auto* r = port.settings<RecordingSettings>()) {
            check(!r->file.isEmpty(), "a recording without a file");
            check(r->fileLine >= 1 && r->fileLine <= lines,
                  "a recording named on a line the text does not have");
        }
        check(port.source->make(start) != nullptr, "a port whose source cannot be made");
    }
    return 0;
}
