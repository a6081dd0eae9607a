#include "core/SecretStore.h"

#include <memory>

// GLib names a struct member "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace Velmorant::SecretStore {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ValueUnref {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
struct TableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
struct ItemListFree {
    void operator()(GList *items) const { g_list_free_full(items, g_object_unref); }
};

using ServiceHandle = std::unique_ptr<SecretService, ObjectUnref>;
using ValueHandle = std::unique_ptr<SecretValue, ValueUnref>;
using AttributesHandle = std::unique_ptr<GHashTable, TableUnref>;
using ItemList = std::unique_ptr<GList, ItemListFree>;

// A GError** that owns what it receives.
class ErrorSlot {
public:
    GError **out() { return &m_error; }
    explicit operator bool() const { return m_error != nullptr; }
    // A call that reports failure without a GError has no status of its own.
    Status failure() const
    {
        if (!m_error)
            return {Status::Kind::Failed, 0, {}};
        return {Status::Kind::Failed, m_error->code, QString::fromUtf8(m_error->message)};
    }
    // The daemon behind the service ended: libsecret's shared service still names it.
    bool serviceGone() const
    {
        return m_error && m_error->domain == G_DBUS_ERROR
            && (m_error->code == G_DBUS_ERROR_SERVICE_UNKNOWN
                || m_error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER);
    }
    ~ErrorSlot() { g_clear_error(&m_error); }

private:
    GError *m_error = nullptr;
};

// Items are found by service and account alone, like generic-password items, whoever made them.
const SecretSchema *schema()
{
    static const SecretSchema instance = [] {
        SecretSchema made {};
        made.name = "local.velmorant.credentials";
        made.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &instance;
}

// The label is what keyring managers show; it never holds the secret.
constexpr const char *label = "Velmorant connection password";
constexpr const char *contentType = "text/plain";

AttributesHandle attributes(const QUuid &id)
{
    const QByteArray serviceName = service.toUtf8();
    const QByteArray accountName = account(id).toUtf8();
    return AttributesHandle(secret_attributes_build(
        schema(), "service", serviceName.constData(), "account", accountName.constData(), nullptr));
}

// The Secret Service itself, never libsecret's backend choice: that may pick a file store.
ServiceHandle connect(ErrorSlot &error)
{
    return ServiceHandle(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
}

// The items of the id, also those of a collection that stays locked (the unlock prompt was
// dismissed): libsecret's lookup and clear pass over such items as if there were none, which
// would cache a missing password or report a removal that did not happen.
ItemList find(SecretService *connection, const QUuid &id, SecretSearchFlags flags, ErrorSlot &error)
{
    return ItemList(secret_service_search_sync(connection, schema(), attributes(id).get(),
        SecretSearchFlags(flags | SECRET_SEARCH_UNLOCK), nullptr, error.out()));
}

ValueHandle secretValue(const QByteArray &data)
{
    return ValueHandle(secret_value_new(data.constData(), data.size(), contentType));
}

// Runs call with the Secret Service. libsecret keeps one service for the process, bound to the
// daemon it first met: when the session's keyring daemon restarts, every call through it fails
// for good. Such a call is made once more through a service opened afresh, which finds the new
// daemon.
template <typename Result, typename Call> Result withService(Call call)
{
    for (bool retried = false;; retried = true) {
        ErrorSlot error;
        const ServiceHandle connection = connect(error);
        Result result = connection ? call(connection.get(), error) : Result {error.failure()};
        if (retried || !error.serviceGone())
            return result;
        secret_service_disconnect();
    }
}

} // namespace

QString account(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

Lookup load(const QUuid &id)
{
    return withService<Lookup>([&](SecretService *connection, ErrorSlot &error) -> Lookup {
        // Without SECRET_SEARCH_ALL the one item found is an unlocked one wherever there is one.
        const ItemList items = find(connection, id, SECRET_SEARCH_NONE, error);
        if (error)
            return {error.failure(), {}};
        if (!items)
            return {{Status::Kind::NoItem, 0, {}}, {}};
        auto *item = static_cast<SecretItem *>(items->data);
        if (!secret_item_load_secret_sync(item, nullptr, error.out()))
            return {error.failure(), {}};
        const ValueHandle value(secret_item_get_secret(item));
        if (!value)
            return {{}, std::nullopt};
        gsize length = 0;
        const gchar *bytes = secret_value_get(value.get(), &length);
        return {{}, QByteArray(bytes, qsizetype(length))};
    });
}

Status update(const QUuid &id, const QByteArray &data)
{
    return withService<Status>([&](SecretService *connection, ErrorSlot &error) -> Status {
        const ItemList items = find(connection, id, SECRET_SEARCH_ALL, error);
        if (error)
            return error.failure();
        if (!items)
            return {Status::Kind::NoItem, 0, {}};
        // Duplicates made by other tools would otherwise keep serving the old secret.
        const ValueHandle value = secretValue(data);
        for (GList *item = items.get(); item; item = item->next) {
            if (!secret_item_set_secret_sync(
                    static_cast<SecretItem *>(item->data), value.get(), nullptr, error.out()))
                return error.failure();
        }
        return {};
    });
}

Status add(const QUuid &id, const QByteArray &data)
{
    return withService<Status>([&](SecretService *connection, ErrorSlot &error) -> Status {
        if (!secret_service_store_sync(connection, schema(), attributes(id).get(),
                SECRET_COLLECTION_DEFAULT, label, secretValue(data).get(), nullptr, error.out()))
            return error.failure();
        return {};
    });
}

Status remove(const QUuid &id)
{
    return withService<Status>([&](SecretService *connection, ErrorSlot &error) -> Status {
        const ItemList items = find(connection, id, SECRET_SEARCH_ALL, error);
        if (error)
            return error.failure();
        if (!items)
            return {Status::Kind::NoItem, 0, {}};
        for (GList *item = items.get(); item; item = item->next) {
            if (!secret_item_delete_sync(
                    static_cast<SecretItem *>(item->data), nullptr, error.out()))
                return error.failure();
        }
        return {};
    });
}

} // namespace Velmorant::SecretStore
