#include "session/AppStore.h"

#include "core/AppError.h"
#include "core/FileWrite.h"
#include "core/JsonRecords.h"
#include "core/Keychain.h"
#include "session/HistoryFile.h"
#include "session/StoreFiles.h"
#include "session/StoreLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>

namespace Velmorant {

namespace {

// Shared by save(), which throws it, and remove(), which reports it through setError().
const QString busyRefusal
    = QStringLiteral("Wait for this connection's current operation to finish.");

QString defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Velmorant");
}

} // namespace

AppStore::AppStore(std::optional<QString> folder, SessionServices services, QObject *parent)
    : QObject(parent)
    , m_folder(folder ? *folder : defaultFolder())
    , m_services(std::move(services))
{
    if (!m_services.questions)
        m_services.questions = std::make_shared<DeclinedQuestions>();
    load();
}

AppStore::~AppStore()
{
    // Entries recorded until now reach the file before the store is gone.
    m_historyFile.reset();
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
    HistoryFile::Reading reading = HistoryFile::Reading::Load;
    try {
        StoreFiles::makePrivateFolder(m_folder);
        m_lock = std::make_unique<StoreLock>(m_folder);
        if (inUseElsewhere()) {
            m_historyLoaded = true;
            m_error = inUseMessage();
            return;
        }
        if (QFileInfo::exists(connectionsPath())) {
            m_keepConnectionsFile = true;
            m_profiles = JsonRecords::decodeProfiles(StoreFiles::readWhole(connectionsPath()));
            m_keepConnectionsFile = false;
        }
    } catch (const AppError &failure) {
        m_profiles.clear();
        // history.json is not read then, so it must not be replaced unseen either.
        reading = HistoryFile::Reading::Skip;
        m_error = QStringLiteral("Could not load saved connections: ") + failure.message();
    }
    // Read and written on a thread of its own: the window does not wait for a long history.
    m_historyFile = std::make_unique<HistoryFile>(
        historyPath(), reading, historyLimit, this,
        [this](std::vector<QueryLog> entries) { takeLoadedHistory(std::move(entries)); },
        [this](std::optional<QString> failure) { noteHistoryWrite(std::move(failure)); });
}

bool AppStore::inUseElsewhere() const
{
    return m_lock && m_lock->heldElsewhere();
}

QString AppStore::inUseMessage() const
{
    return QStringLiteral("Another copy of Velmorant is using the saved connections in “%1”.")
        .arg(QDir::toNativeSeparators(m_folder));
}

void AppStore::takeLoadedHistory(std::vector<QueryLog> entries)
{
    // Entries recorded meanwhile are newer than everything in the file.
    if (m_history.empty()) {
        m_history = std::move(entries);
    } else {
        m_history.insert(m_history.end(), std::make_move_iterator(entries.begin()),
            std::make_move_iterator(entries.end()));
        if (m_history.size() > size_t(historyLimit))
            m_history.resize(historyLimit);
    }
    m_historyLoaded = true;
    emit changed();
}

void AppStore::noteHistoryWrite(std::optional<QString> failure)
{
    // Said once when writes start failing, not after every run.
    const bool wasFailing = m_historyWriteFailing;
    m_historyWriteFailing = failure.has_value();
    if (failure && !wasFailing)
        setError(QStringLiteral("Could not save the query history: ") + *failure);
}

void AppStore::setProfiles(std::vector<ConnectionProfile> profiles)
{
    // Changes memory only; writing the file takes a separate persist().
    m_profiles = std::move(profiles);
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
    // A selected profile may have no session yet, which gives null just as no selection does.
    const auto found = m_sessions.find(*m_selected);
    return found == m_sessions.end() ? nullptr : found->second.get();
}

void AppStore::persist()
{
    writeProfiles(m_profiles);
}

void AppStore::writeProfiles(const std::vector<ConnectionProfile> &profiles)
{
    if (inUseElsewhere())
        throw AppError(inUseMessage());
    const QByteArray data = JsonRecords::encodeProfiles(profiles);
    if (m_keepConnectionsFile) {
        StoreFiles::keepAside(connectionsPath(), QStringLiteral("unreadable"));
        m_keepConnectionsFile = false;
    }
    FileWrite::replace(connectionsPath(), data, StoreFiles::ownerOnly);
    StoreFiles::restrictToOwner(connectionsPath());
}

bool AppStore::hasConnectionsFile() const
{
    // A file that did not load is kept aside, not brought back.
    return !m_keepConnectionsFile && QFileInfo::exists(connectionsPath());
}

bool AppStore::restoreProfiles(bool hadFile)
{
    try {
        if (hadFile)
            writeProfiles(m_profiles);
        else if (!QFile::remove(connectionsPath()))
            return false;
    } catch (const AppError &) {
        return false;
    }
    return true;
}

void AppStore::save(const ConnectionProfile &profile, const QString &password)
{
    profile.validate();
    const auto found = m_sessions.find(profile.id);
    // A busy session would keep running with the old copy of the profile (its host, user and
    // read-only flag), so the save waits for it.
    if (found != m_sessions.end() && found->second->busy())
        throw AppError(busyRefusal);

    std::vector<ConnectionProfile> profiles = m_profiles;
    const auto same = std::find_if(profiles.begin(), profiles.end(),
        [&](const ConnectionProfile &saved) { return saved.id == profile.id; });
    if (same != profiles.end())
        *same = profile;
    else
        profiles.push_back(profile);

    // The file first, then the keyring, and the file is put back when the keyring fails: no
    // password is ever stored for a profile that is not in the file.
    const bool hadFile = hasConnectionsFile();
    writeProfiles(profiles);
    try {
        Keychain::save(password, profile.id);
    } catch (const AppError &) {
        // Should the old file not come back either, the list shows what the file holds.
        if (!restoreProfiles(hadFile))
            setProfiles(std::move(profiles));
        throw;
    }
    setProfiles(std::move(profiles));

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
    // An existing session is returned even if the given profile differs from its copy; save() is
    // what swaps it.
    const auto found = m_sessions.find(profile.id);
    if (found != m_sessions.end())
        return found->second.get();
    return registerSession(profile);
}

ServerSession *AppStore::registerSession(const ConnectionProfile &profile)
{
    std::shared_ptr<ServerSession> session = ServerSession::create(profile, m_services);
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
    // The link goes before the session, so signals sent during its destruction are not forwarded.
    // changed() is emitted once, and only if a session existed.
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
    // Selected before connecting, so active() already returns this session when it starts. One
    // that is already connected is just selected.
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
    if (!m_services.questions->confirmAction(QStringLiteral("Remove ") + profile.name + u'?',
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
    std::vector<ConnectionProfile> profiles = m_profiles;
    std::erase_if(profiles, [&](const ConnectionProfile &saved) { return saved.id == profile.id; });
    // The file first, as in save(): a failure on either side leaves the profile and its password.
    const bool hadFile = hasConnectionsFile();
    try {
        writeProfiles(profiles);
    } catch (const AppError &failure) {
        setError(failure.message());
        return;
    }
    std::optional<QString> failure;
    try {
        Keychain::remove(profile.id);
    } catch (const AppError &keyring) {
        failure = keyring.message();
        // Should the old file not come back either, the profile is gone as the file says.
        if (restoreProfiles(hadFile)) {
            setError(failure);
            return;
        }
    }
    if (current != m_sessions.end())
        current->second->disconnect();
    dropSession(profile.id);
    setProfiles(std::move(profiles));
    if (m_selected == profile.id)
        setSelected(std::nullopt);
    if (failure)
        setError(failure);
}

void AppStore::record(const QueryLog &entry)
{
    m_history.insert(m_history.begin(), entry);
    if (m_history.size() > size_t(historyLimit))
        m_history.resize(historyLimit);
    emit changed();
    if (m_historyFile)
        m_historyFile->add(entry);
}

} // namespace Velmorant
