/*
 * Turns configuration values into integers, numbers and booleans, and words the Portuguese hints
 * for values that fail; the key builders in the header share it.
 */
#include "quirofone/board/source_keys.h"

#include <cmath>

namespace quirofone::board::keys {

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
    // NaN compares false with both limits, so without the finite check it would pass as in range.
    if (!ok || !std::isfinite(v) || v < min || v > max)
        return std::nullopt;
    return v;
}

std::optional<bool> toBoolean(const QString& text) {
    if (text == u"true" || text == u"1" || text == u"yes")
        return true;
    if (text == u"false" || text == u"0" || text == u"no")
        return false;
    return std::nullopt;
}

QString integerExpected(long long min, long long max) {
    return QStringLiteral("esperado um inteiro de %1 a %2").arg(min).arg(max);
}

QString numberExpected(double min, double max) {
    return QStringLiteral("esperado um número de %1 a %2").arg(min).arg(max);
}

QString alternatives(const QStringList& names) {
    // Handles the empty list too, for which names.back() below would not be valid.
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" ou ") +
           names.back();
}

QString shownNumber(double v) {
    // Ten significant digits: 86400 stays as it is, while 10000000000 would become 1e+10.
    return QString::number(v, 'g', 10);
}

} // namespace quirofone::board::keys
