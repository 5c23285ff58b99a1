#pragma once

#include <QString>

#include <vector>

namespace quirofone::board {

// Someone the simulated exchange can put on a line.
struct Caller {
    QString number; // digits; empty: the number is withheld
    QString name;   // empty: no name is sent
    friend bool operator==(const Caller&, const Caller&) = default;
};

// The name as an exchange sends it in an FSK message, whose characters are printable ASCII:
// accents dropped ("José" -> "Jose"), anything else that has no ASCII form as '?'.
QString lineName(const QString& name);

// The exchange's own callers when the configuration names none: plausible Brazilian numbers
// (area code and subscriber) and names as an exchange sends them, at most 15 characters.
const std::vector<Caller>& builtInCallers();

} // namespace quirofone::board
