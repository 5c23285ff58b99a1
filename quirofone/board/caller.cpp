/*
 * Reduces caller names to printable ASCII and holds the built-in callers, whose names keep their
 * accents until lineName() is applied.
 */
#include "quirofone/board/caller.h"

namespace quirofone::board {

QString lineName(const QString& name) {
    QString out;
    // Decomposing splits "é" into "e" and a combining mark, which is then skipped.
    for (const QChar c : name.normalized(QString::NormalizationForm_D)) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        out += c.unicode() >= 0x20 && c.unicode() <= 0x7E ? c : QChar(u'?');
    }
    return out;
}

const std::vector<Caller>& builtInCallers() {
    // Built on the first call; later calls return the same list.
    static const std::vector<Caller> callers{
        {"11987654321", "José da Silva"}, {"2125554321", "Maria Conceição"},
        {"3134567890", "João Gonçalves"}, {"41999887766", "Ana Lúcia"},
        {"5133334444", "Sebastião Lima"}, {"6132250000", "Padaria S. José"},
        {"71988112233", "Luíza Araújo"},  {"8134567788", "Antônio Pereira"},
        {"85996543210", "Fábio Brandão"}, {"9232345678", "Cecília Nóbrega"},
        {"1932521000", "Farmácia Saúde"}, {"48991234567", "Inês Magalhães"},
    };
    return callers;
}

} // namespace quirofone::board
