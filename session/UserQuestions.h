#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Velmorant {

// What the engine, the store and the sheets ask the user. The window layer answers with its
// dialogs, tests with doubles. Main thread only. Each question returns once it is answered, and
// queued work goes on meanwhile: whoever asks takes what it acts on before asking and looks at
// the session again after the answer.
class UserQuestions {
public:
    struct SaveRequest {
        QString suggestedName;
        QStringList nameFilters; // empty: any file
        QString defaultSuffix; // added to a typed name without one
    };

    struct OpenRequest {
        QStringList nameFilters; // empty: any file
    };

    virtual ~UserQuestions() = default;

    // A warning with the title, the detail, the given button first and "Cancel" second: true
    // only for the given button.
    virtual bool confirmAction(const QString &title, const QString &detail, const QString &button)
        = 0;
    // The same with "Run SQL" and "Cancel", and the SQL shown for review.
    virtual bool confirmSQL(const QString &sql, const QString &title, const QString &detail) = 0;
    // The file chosen in a save or open panel; none when the panel was declined.
    virtual std::optional<QString> askSave(const SaveRequest &request) = 0;
    virtual std::optional<QString> askOpen(const OpenRequest &request) = 0;
    // The name a table is to be renamed to, offered its current name; none when cancelled.
    virtual std::optional<QString> askRename(const QString &current) = 0;
};

// Answers for a session that no window shows: nobody can agree, so every question is declined.
class DeclinedQuestions : public UserQuestions {
public:
    bool confirmAction(const QString &, const QString &, const QString &) override { return false; }
    bool confirmSQL(const QString &, const QString &, const QString &) override { return false; }
    std::optional<QString> askSave(const SaveRequest &) override { return std::nullopt; }
    std::optional<QString> askOpen(const OpenRequest &) override { return std::nullopt; }
    std::optional<QString> askRename(const QString &) override { return std::nullopt; }
};

} // namespace Velmorant
