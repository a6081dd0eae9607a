#pragma once

#include "core/ConnectionProfile.h"
#include "core/QueryLog.h"
#include "session/ServerSession.h"
#include "session/SessionServices.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Velmorant {

class HistoryFile;
class StoreLock;

// The application's one store: saved profiles, the sessions opened for them, the query history
// and the files that keep profiles and history between runs.
class AppStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showConnection READ showConnection WRITE setShowConnection NOTIFY changed)

public:
    static constexpr int historyLimit = 300;

    // Without a folder the store uses "Velmorant" in the user's application data folder. The
    // services go to every session the store makes; the store asks its own questions there too.
    explicit AppStore(std::optional<QString> folder = std::nullopt, SessionServices services = {},
        QObject *parent = nullptr);
    ~AppStore() override;

    const QString &folder() const { return m_folder; }
    // Whom the store and its sessions ask; the sheets of the store ask there too.
    UserQuestions &questions() const { return *m_services.questions; }
    QString connectionsPath() const;
    QString historyPath() const;

    const std::vector<ConnectionProfile> &profiles() const { return m_profiles; }
    const std::map<QUuid, std::shared_ptr<ServerSession>> &sessions() const { return m_sessions; }
    // Newest first. The file is read after the store is made: until historyLoaded() the list
    // holds only what was recorded since.
    const std::vector<QueryLog> &history() const { return m_history; }
    bool historyLoaded() const { return m_historyLoaded; }

    // Another running copy of the program holds this folder: this store loads nothing, writes
    // nothing, and its error says so.
    bool inUseElsewhere() const;

    const std::optional<QUuid> &selected() const { return m_selected; }
    void setSelected(std::optional<QUuid> selected);

    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> error);

    bool showConnection() const { return m_showConnection; }
    void setShowConnection(bool show);

    const std::optional<ConnectionProfile> &editingProfile() const { return m_editingProfile; }
    void setEditingProfile(std::optional<ConnectionProfile> profile);

    // The session of the selected profile; never creates one.
    ServerSession *active() const;

    // Writes profiles to connections.json; throws AppError.
    void persist();
    // Validates, inserts or replaces the profile, writes the file and then stores the password;
    // an idle session of the profile is replaced by a disconnected one that keeps its editor
    // tabs. Throws AppError; a busy session of the profile refuses the save. A failure leaves the
    // list, the file and the keyring as they were.
    void save(const ConnectionProfile &profile, const QString &password);
    ServerSession *session(const ConnectionProfile &profile);
    void connect(const ConnectionProfile &profile);
    void remove(const ConnectionProfile &profile);

    // What a session hands over after a run. The file is written on the history's own thread;
    // a failed write sets error once, until a write succeeds again.
    void record(const QueryLog &entry);

signals:
    void changed();

private:
    void load();
    QString inUseMessage() const;
    void takeLoadedHistory(std::vector<QueryLog> entries);
    void noteHistoryWrite(std::optional<QString> failure);
    void writeProfiles(const std::vector<ConnectionProfile> &profiles);
    bool hasConnectionsFile() const;
    // Writes m_profiles back after a write of another list (or removes the file when there was
    // none before); false when that fails too.
    bool restoreProfiles(bool hadFile);
    void setProfiles(std::vector<ConnectionProfile> profiles);
    void dropSession(const QUuid &id);
    ServerSession *registerSession(const ConnectionProfile &profile);

    QString m_folder;
    SessionServices m_services;
    std::vector<ConnectionProfile> m_profiles;
    std::map<QUuid, std::shared_ptr<ServerSession>> m_sessions;
    std::map<QUuid, QMetaObject::Connection> m_subscriptions;
    std::vector<QueryLog> m_history;
    std::optional<QUuid> m_selected;
    std::optional<QString> m_error;
    bool m_showConnection = false;
    std::optional<ConnectionProfile> m_editingProfile;

    // A file that exists but did not load is kept under another name before it is overwritten.
    bool m_keepConnectionsFile = false;
    bool m_historyLoaded = false;
    bool m_historyWriteFailing = false;
    std::unique_ptr<StoreLock> m_lock;
    std::unique_ptr<HistoryFile> m_historyFile;
};

} // namespace Velmorant
