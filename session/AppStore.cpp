#include "session/AppStore.h"

#include "core/AppError.h"
#include "core/JsonRecords.h"
#include "core/Keychain.h"
#include "session/AtomicFile.h"
#include "session/Confirmations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace Velmorant {

namespace {

constexpr auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

const QString busyRefusal
    = QStringLiteral("Wait for this connection's current operation to finish.");

QString defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Velmorant");
}

// Readers see the old or the new content, never a part. The temporary file is private before it
// takes the file's place.
void restrictToOwner(const QString &path)
{
    std::error_code failure;
    std::filesystem::permissions(QFile::encodeName(path).toStdString(), ownerOnly, failure);
    if (failure)
        throw AppError(QString::fromStdString(failure.message()));
}

// The folder and any missing folders above it, owner-only whatever the umask: another user who
// could write here could swap connections.json for a profile of the same id that sends its
// password to their host. An existing folder of the user's own that others can write to is
// tightened the same way.
void makePrivateFolder(const QString &path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    const AppError notMade(QStringLiteral("The folder “%1” could not be created.")
                               .arg(QDir::toNativeSeparators(absolute)));
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += u'/' + part;
        const QByteArray name = QFile::encodeName(current);
        struct stat info { };
        if (::stat(name.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                throw notMade;
            continue;
        }
        // mkdir can only take bits away from 0700; chmod gives back what the umask removed.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            throw notMade;
        ::chmod(name.constData(), 0700);
    }
    struct stat info { };
    const QByteArray name = QFile::encodeName(absolute);
    if (::stat(name.constData(), &info) != 0)
        throw notMade;
    if (info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH))
        && ::chmod(name.constData(), 0700) != 0)
        throw AppError(QStringLiteral("The folder “%1” is writable by others and could not be "
                                      "made private: %2")
                           .arg(absolute, qt_error_string(errno)));
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(file.errorString());
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(file.errorString());
    return data;
}

// Keeps a file that did not load under a name that says why, so that the next write cannot
// destroy what the user saved. Throws AppError when the file cannot be moved.
void keepAside(const QString &path, const QString &reason)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    const QString stamp
        = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = path + u'.' + reason + u'-' + stamp;
    QString target = base;
    for (int n = 2; QFileInfo(target).exists() || QFileInfo(target).isSymLink(); ++n)
        target = base + u'-' + QString::number(n);
    QFile file(path);
    if (!file.rename(target)) {
        throw AppError(QStringLiteral("Could not keep the earlier %1 as %2: %3")
                           .arg(info.fileName(), QFileInfo(target).fileName(), file.errorString()));
    }
}

} // namespace

AppStore::AppStore(std::optional<QString> folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder ? *folder : defaultFolder())
{
    load();
}

AppStore::~AppStore()
{
    for (auto &[id, subscription] : m_subscriptions)
        QObject::disconnect(subscription);
}

QString AppStore::connectionsPath() const
{
    return m_folder + QStringLiteral("/connections.json");
}

QString AppStore::historyPath() const
{
    return m_folder + QStringLiteral("/history.json");
}

void AppStore::load()
{
    try {
        makePrivateFolder(m_folder);
        if (QFileInfo::exists(connectionsPath())) {
            m_keepConnectionsFile = true;
            m_profiles = JsonRecords::decodeProfiles(readWhole(connectionsPath()));
            m_keepConnectionsFile = false;
        }
    } catch (const AppError &failure) {
        m_profiles.clear();
        m_history.clear();
        // history.json is not read then, so it must not be replaced unseen either.
        if (m_keepConnectionsFile) {
            m_keepHistoryFile = true;
            m_historyKeepReason = QStringLiteral("not-loaded");
        }
        m_error = QStringLiteral("Could not load saved connections: ") + failure.message();
        return;
    }

    if (!QFileInfo::exists(historyPath()) && !QFileInfo(historyPath()).isSymLink())
        return;
    try {
        m_history = JsonRecords::decodeHistory(readWhole(historyPath()));
    } catch (const AppError &) {
        m_history.clear();
        m_keepHistoryFile = true;
        m_historyKeepReason = QStringLiteral("unreadable");
    }
}

void AppStore::setProfiles(std::vector<ConnectionProfile> profiles)
{
    m_profiles = std::move(profiles);
    emit changed();
}

void AppStore::setHistory(std::vector<QueryLog> history)
{
    m_history = std::move(history);
    emit changed();
}

void AppStore::setSelected(std::optional<QUuid> selected)
{
    m_selected = std::move(selected);
    emit changed();
}

void AppStore::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    emit changed();
}

void AppStore::setShowConnection(bool show)
{
    m_showConnection = show;
    emit changed();
}

void AppStore::setEditingProfile(std::optional<ConnectionProfile> profile)
{
    m_editingProfile = std::move(profile);
    emit changed();
}

ServerSession *AppStore::active() const
{
    if (!m_selected)
        return nullptr;
    const auto found = m_sessions.find(*m_selected);
    return found == m_sessions.end() ? nullptr : found->second.get();
}

void AppStore::persist()
{
    const QByteArray data = JsonRecords::encodeProfiles(m_profiles);
    if (m_keepConnectionsFile) {
        keepAside(connectionsPath(), QStringLiteral("unreadable"));
        m_keepConnectionsFile = false;
    }
    AtomicFile::write(connectionsPath(), data, ownerOnly);
    restrictToOwner(connectionsPath());
}

void AppStore::save(const ConnectionProfile &profile, const QString &password)
{
    profile.validate();
    const auto found = m_sessions.find(profile.id);
    // A busy session would keep running with the old copy of the profile (its host, user and
    // read-only flag), so the save waits for it.
    if (found != m_sessions.end() && found->second->busy())
        throw AppError(busyRefusal);

    Keychain::save(password, profile.id);

    std::vector<ConnectionProfile> profiles = m_profiles;
    const auto same = std::find_if(profiles.begin(), profiles.end(),
        [&](const ConnectionProfile &saved) { return saved.id == profile.id; });
    if (same != profiles.end())
        *same = profile;
    else
        profiles.push_back(profile);
    setProfiles(std::move(profiles));

    persist();

    if (found == m_sessions.end())
        return;
    // The session holds a copy of the old profile: it goes, but its editor tabs (unsaved ones
    // too) move to the session made for the saved profile.
    ServerSession *old = found->second.get();
    std::vector<QueryTab> tabs = old->tabs();
    const QUuid activeTab = old->activeTab();
    old->disconnect();
    dropSession(profile.id);
    ServerSession *replacement = registerSession(profile);
    replacement->setTabs(std::move(tabs));
    replacement->setActiveTab(activeTab);
}

ServerSession *AppStore::session(const ConnectionProfile &profile)
{
    const auto found = m_sessions.find(profile.id);
    if (found != m_sessions.end())
        return found->second.get();
    return registerSession(profile);
}

ServerSession *AppStore::registerSession(const ConnectionProfile &profile)
{
    std::shared_ptr<ServerSession> session = ServerSession::create(profile);
    ServerSession *raw = session.get();
    raw->setOnHistory([store = QPointer<AppStore>(this)](const QueryLog &entry) {
        if (store)
            store->record(entry);
    });
    m_sessions[profile.id] = std::move(session);
    emit changed();
    QObject::disconnect(m_subscriptions[profile.id]);
    m_subscriptions[profile.id]
        = QObject::connect(raw, &ServerSession::changed, this, &AppStore::changed);
    return raw;
}

void AppStore::dropSession(const QUuid &id)
{
    const auto subscription = m_subscriptions.find(id);
    if (subscription != m_subscriptions.end()) {
        QObject::disconnect(subscription->second);
        m_subscriptions.erase(subscription);
    }
    if (m_sessions.erase(id))
        emit changed();
}

void AppStore::connect(const ConnectionProfile &profile)
{
    ServerSession *target = session(profile);
    setSelected(profile.id);
    if (!target->connected())
        target->connect();
}

void AppStore::remove(const ConnectionProfile &profile)
{
    const auto found = m_sessions.find(profile.id);
    if (found != m_sessions.end() && found->second->busy()) {
        setError(busyRefusal);
        return;
    }
#ifdef Q_OS_MACOS
    const QString store = QStringLiteral("Keychain");
#else
    const QString store = QStringLiteral("keyring");
#endif
    if (!confirmAction(QStringLiteral("Remove ") + profile.name + u'?',
            QStringLiteral("This removes the saved connection and its ") + store
                + QStringLiteral(" password. It does not change anything on the server."),
            QStringLiteral("Remove connection")))
        return;
    // The question ran an event loop, in which the session may have started work.
    const auto current = m_sessions.find(profile.id);
    if (current != m_sessions.end() && current->second->busy()) {
        setError(busyRefusal);
        return;
    }
    try {
        Keychain::remove(profile.id);
    } catch (const AppError &failure) {
        setError(failure.message());
        return;
    }
    if (current != m_sessions.end())
        current->second->disconnect();
    dropSession(profile.id);

    std::vector<ConnectionProfile> profiles = m_profiles;
    std::erase_if(profiles, [&](const ConnectionProfile &saved) { return saved.id == profile.id; });
    setProfiles(std::move(profiles));
    if (m_selected == profile.id)
        setSelected(std::nullopt);
    try {
        persist();
    } catch (const AppError &failure) {
        setError(failure.message());
    }
}

void AppStore::record(const QueryLog &entry)
{
    std::vector<QueryLog> history = m_history;
    history.insert(history.begin(), entry);
    if (history.size() > size_t(historyLimit))
        history.resize(historyLimit);
    setHistory(std::move(history));

    QByteArray data;
    try {
        data = JsonRecords::encodeHistory(m_history);
    } catch (const AppError &) {
        return;
    }
    if (m_keepHistoryFile) {
        try {
            keepAside(historyPath(), m_historyKeepReason);
            m_keepHistoryFile = false;
        } catch (const AppError &) {
            return; // better no history file than the loss of the old one
        }
    }
    try {
        AtomicFile::write(historyPath(), data, ownerOnly);
    } catch (const AppError &) {
    }
    try {
        restrictToOwner(historyPath());
    } catch (const AppError &) {
    }
}

} // namespace Velmorant
