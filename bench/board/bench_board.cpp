/*
 * Writes a configuration into a temporary folder, points a board at it and counts the board's
 * events; the folder is deleted with the object.
 */
#include "bench_board.h"

#include <QDir>
#include <QFile>

namespace bench {

using namespace quirofone::board;

// With two ports and the key "rings=2", [port1] gets seed=1 and [port2] seed=2; with no keys only
// [board] is written.
QString exchangeConfig(int ports, const QString& exchangeKeys) {
    QString text = QStringLiteral("[board]\nports=%1\n").arg(ports);
    if (!exchangeKeys.isEmpty())
        for (int p = 1; p <= ports; ++p)
            text +=
                QStringLiteral("[port%1]\nsource=exchange\nseed=%1\n%2\n").arg(p).arg(exchangeKeys);
    return text;
}

// folder_ is declared before written_, so it already exists when writeFile() runs here; start()
// reports a failed write.
BenchBoard::BenchBoard(const QString& config, std::shared_ptr<Clock> clock)
    : board_(Board::create(std::move(clock)))
    , written_(writeFile(QStringLiteral("quirofone.ini"), config.toUtf8())) {
    board_->setConfigPath(folder_.path());
    board_->setEventHandler([this](const BoardEvent&) { ++events_; });
}

QString BenchBoard::start() {
    if (!written_)
        return QStringLiteral("no configuration folder");
    const ResultCode code = board_->start();
    return code == ResultCode::Ok ? QString() : board_->describe(static_cast<int>(code));
}

void BenchBoard::monitorEveryPort() {
    for (int p = 1; p <= board_->portsCount(); ++p) {
        board_->setFskDetection(p, 1, 0);
        board_->idleStart(p);
    }
}

// Replaces a file of the same name; a short write also returns false.
bool BenchBoard::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile f(QDir(folder_.path()).filePath(name));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace bench
