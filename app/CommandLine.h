#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace Velmorant::CommandLine {

// The four ways the executable can run, in their order of precedence.
enum class Mode { UnitChecks, IntegrationChecks, MakeIcon, Application };

// What the command line asks for; only the fields of the chosen mode are meaningful.
struct Decision {
    Mode mode = Mode::Application;
    int64_t port = 0;
    std::optional<QString> caFile;
    QString iconFolder;

    friend bool operator==(const Decision &, const Decision &) = default;
};

// An optional single sign, one or more ASCII digits and nothing else, within the 64-bit range.
std::optional<int64_t> decimalInteger(const QString &text);

// The arguments as the process received them, program path first. Flags match whole arguments
// only, and only the first occurrence of each counts.
Decision decide(const QStringList &arguments);

} // namespace Velmorant::CommandLine
