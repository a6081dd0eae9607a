/*
 * Exercises the in-memory password cache, which keeps text by profile id and calls a loader when
 * it has no entry. The tests tell a hit from a miss by counting loader runs, or by passing a
 * loader that fails the test as soon as it runs. The threaded tests check that loads take turns,
 * for one id as well as for two, and that a loader that throws does not block the loads after it.
 */
#include "core/AppError.h"
#include "core/CredentialMemoryCache.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace Velmorant;
using namespace std::chrono_literals;

namespace {

// A loader standing in for a store read: counts its runs and how many ran at once.
struct CountingLoader {
    QString text;
    std::chrono::milliseconds duration {0};
    std::atomic<int> runs {0};
    std::atomic<int> running {0};
    std::atomic<int> mostAtOnce {0};

    // The returned function points back to this object, so the object must outlive every load that
    // uses it. Each call makes a new function, but all of them share the same counters.
    CredentialMemoryCache::Loader loader()
    {
        return [this] {
            ++runs;
            const int now = ++running;
            int seen = mostAtOnce.load();
            // Raises the maximum without a lock. When the exchange fails, seen is refreshed with
            // the current value, so the loop ends once this thread has stored its number or
            // another has stored one at least as high.
            while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) { }
            // The sleep lies between the two changes of running, so overlapping loads would be
            // counted together.
            std::this_thread::sleep_for(duration);
            --running;
            return text;
        };
    }
};

// qFail marks the test as failed but does not leave it, so a text still has to be returned. It
// differs from every value the tests expect.
QString refusingLoader()
{
    QTest::qFail("the loader ran although the value was cached", __FILE__, __LINE__);
    return QStringLiteral("<loaded>");
}

} // namespace

// The rules of the process-wide password cache, with loaders of the test's own.
class CredentialCacheTest : public QObject {
    Q_OBJECT
private slots:
    void secondLoadReturnsTheCachedText();
    void emptyTextIsCachedToo();
    void failureIsPassedOnAndNotCached();
    void failureOfAnyTypeIsPassedOnUnchanged();
    void lockIsReleasedWhenTheLoaderThrows();
    void setReplacesWithoutLoading();
    void removeMakesTheNextLoadRunTheLoader();
    void profilesAndInstancesAreKeptApart();
    void twoThreadsLoadingOneProfileRunOneLoader();
    void twoThreadsLoadingTwoProfilesLoadOneAfterTheOther();
};

void CredentialCacheTest::secondLoadReturnsTheCachedText()
{
    CredentialMemoryCache cache;
    CountingLoader counting;
    counting.text = QStringLiteral("s3cret");
    const QUuid id = QUuid::createUuid();
    QCOMPARE(cache.value(id, counting.loader()), u"s3cret"_qs);
    QCOMPARE(cache.value(id, counting.loader()), u"s3cret"_qs);
    QCOMPARE(counting.runs.load(), 1);
}

// The loader's text is empty here, so the cache cannot use emptiness as its sign for "not loaded
// yet".
void CredentialCacheTest::emptyTextIsCachedToo()
{
    CredentialMemoryCache cache;
    CountingLoader counting;
    const QUuid id = QUuid::createUuid();
    QCOMPARE(cache.value(id, counting.loader()), QString());
    QCOMPARE(cache.value(id, refusingLoader), QString());
    QCOMPARE(cache.value(id, refusingLoader), QString());
    QCOMPARE(counting.runs.load(), 1);
}

void CredentialCacheTest::failureIsPassedOnAndNotCached()
{
    CredentialMemoryCache cache;
    const QUuid id = QUuid::createUuid();
    int runs = 0;
    // Throws on its first run only. Of the three loads below, the first fails, the second runs the
    // loader again and the third comes from the cache, which makes two runs.
    const auto flaky = [&runs]() -> QString {
        if (++runs == 1)
            throw AppError(QStringLiteral("denied"));
        return QStringLiteral("granted");
    };
    try {
        cache.value(id, flaky);
        QFAIL("the first load did not fail");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), u"denied"_qs);
    }
    QCOMPARE(cache.value(id, flaky), u"granted"_qs);
    QCOMPARE(cache.value(id, flaky), u"granted"_qs);
    QCOMPARE(runs, 2);
}

void CredentialCacheTest::failureOfAnyTypeIsPassedOnUnchanged()
{
    CredentialMemoryCache cache;
    const QUuid id = QUuid::createUuid();
    try {
        // Not an AppError, so the cache must let foreign exception types through without wrapping
        // them.
        cache.value(id, []() -> QString { throw std::runtime_error("from the loader"); });
        QFAIL("the load did not fail");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QByteArray(error.what()), QByteArray("from the loader"));
    }
    CountingLoader counting;
    counting.text = QStringLiteral("after");
    QCOMPARE(cache.value(id, counting.loader()), u"after"_qs);
    // One run shows that the failed load left no entry behind for this id.
    QCOMPARE(counting.runs.load(), 1);
}

void CredentialCacheTest::lockIsReleasedWhenTheLoaderThrows()
{
    // Leaked on purpose if the lock stays held: a blocked thread must not outlive the cache.
    auto cache = std::make_shared<CredentialMemoryCache>();
    const QUuid id = QUuid::createUuid();
    try {
        cache->value(id, []() -> QString { throw AppError(QStringLiteral("cancelled")); });
    } catch (const AppError &) {
    }
    // The thread holds its own shared pointers to cache and promise. If the wait below times out,
    // the test returns while the thread is still blocked, and both objects stay alive.
    auto done = std::make_shared<std::promise<QString>>();
    std::future<QString> result = done->get_future();
    // Detached, because joining, or the destructor of a std::async future, would hang the test if
    // the lock were still held. A future taken from a promise does not wait when destroyed. The
    // other id forces a real load instead of depending on the failed one.
    std::thread([cache, done, other = QUuid::createUuid()] {
        done->set_value(cache->value(other, [] { return QStringLiteral("next"); }));
    }).detach();
    QVERIFY2(result.wait_for(5s) == std::future_status::ready, "the lock is still held");
    QCOMPARE(result.get(), u"next"_qs);
}

void CredentialCacheTest::setReplacesWithoutLoading()
{
    CredentialMemoryCache cache;
    const QUuid id = QUuid::createUuid();
    cache.set(QStringLiteral("given"), id);
    QCOMPARE(cache.value(id, refusingLoader), u"given"_qs);
    // Setting an empty text stores it as a value; it does not remove the entry.
    cache.set(QString(), id);
    QCOMPARE(cache.value(id, refusingLoader), QString());
}

void CredentialCacheTest::removeMakesTheNextLoadRunTheLoader()
{
    CredentialMemoryCache cache;
    const QUuid id = QUuid::createUuid();
    cache.set(QStringLiteral("old"), id);
    cache.remove(id);
    CountingLoader counting;
    counting.text = QStringLiteral("reloaded");
    QCOMPARE(cache.value(id, counting.loader()), u"reloaded"_qs);
    QCOMPARE(counting.runs.load(), 1);
    // Removing an unknown id must be harmless and leave the other entries in place.
    cache.remove(QUuid::createUuid());
    QCOMPARE(cache.value(id, refusingLoader), u"reloaded"_qs);
}

// The same id holds different texts in two caches, so entries must belong to the instance and not
// to static storage.
void CredentialCacheTest::profilesAndInstancesAreKeptApart()
{
    CredentialMemoryCache first;
    CredentialMemoryCache second;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    first.set(QStringLiteral("a in first"), a);
    QCOMPARE(first.value(b, [] { return QStringLiteral("b in first"); }), u"b in first"_qs);
    QCOMPARE(second.value(a, [] { return QStringLiteral("a in second"); }), u"a in second"_qs);
    QCOMPARE(first.value(a, refusingLoader), u"a in first"_qs);
    QCOMPARE(first.value(b, refusingLoader), u"b in first"_qs);
}

void CredentialCacheTest::twoThreadsLoadingOneProfileRunOneLoader()
{
    CredentialMemoryCache cache;
    CountingLoader counting;
    counting.text = QStringLiteral("shared");
    counting.duration = 200ms;
    const QUuid id = QUuid::createUuid();
    // A simple start gate: each thread counts down and spins until both have arrived, so the two
    // loads begin almost together. The 200 ms loader then keeps the first one busy while the
    // second asks.
    std::atomic<int> waiting {2};
    const auto load = [&] {
        --waiting;
        while (waiting.load() > 0) { }
        return cache.value(id, counting.loader());
    };
    auto one = std::async(std::launch::async, load);
    auto two = std::async(std::launch::async, load);
    QCOMPARE(one.get(), u"shared"_qs);
    QCOMPARE(two.get(), u"shared"_qs);
    // One thread loads; the other has to wait and then find the finished entry instead of starting
    // a loader itself.
    QCOMPARE(counting.runs.load(), 1);
    QCOMPARE(counting.mostAtOnce.load(), 1);
}

void CredentialCacheTest::twoThreadsLoadingTwoProfilesLoadOneAfterTheOther()
{
    CredentialMemoryCache cache;
    CountingLoader counting;
    counting.text = QStringLiteral("either");
    counting.duration = 200ms;
    std::atomic<int> waiting {2};
    const auto load = [&] {
        --waiting;
        while (waiting.load() > 0) { }
        // Every call uses a new id, so both threads miss and two loader runs are expected.
        return cache.value(QUuid::createUuid(), counting.loader());
    };
    const auto started = std::chrono::steady_clock::now();
    auto one = std::async(std::launch::async, load);
    auto two = std::async(std::launch::async, load);
    QCOMPARE(one.get(), u"either"_qs);
    QCOMPARE(two.get(), u"either"_qs);
    QCOMPARE(counting.runs.load(), 2);
    QCOMPARE(counting.mostAtOnce.load(), 1);
    // Two sleeps of 200 ms one after the other take at least 400 ms, whereas side by side they
    // would take about 200. Only a lower bound is checked, so a slow machine cannot break it.
    QVERIFY(std::chrono::steady_clock::now() - started >= 400ms);
}

QTEST_GUILESS_MAIN(CredentialCacheTest)
#include "tst_credential_cache.moc"
