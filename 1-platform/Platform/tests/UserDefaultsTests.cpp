/*
 * Exercises a store of typed settings that keeps each domain in its own JSON file. setValue and
 * remove write the file and emit changed, while edits made by other instances or programs arrive
 * later through a watch or at once through synchronize. Tests of the watch therefore wait for a
 * value to appear instead of reading it straight away. Instances with the same domain share a
 * file, which the tests use to play two programs, and a fresh domain keeps the tests apart.
 */
#include "Platform/UserDefaults.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QSignalSpy>
#include <QTimeZone>
#include <QUuid>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {
// Each test gets its own domain under the private XDG_CONFIG_HOME the test runner sets.
QString freshDomain()
{
    // The random part gives a domain with no file or folder yet, which the tests of missing
    // folders rely on.
    return QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Writes in place: the file keeps its identity and can be seen empty or half written. The folder
// is made first because the store may not have created it yet.
void writeRaw(const QString &path, const QByteArray &json)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed ASSERT returns from this helper only, and the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
}

// Replaces the file the way another program would: a temporary file renamed over it.
void replaceRaw(const QString &path, const QByteArray &json)
{
    // In the same folder, so that the rename stays within one file system and replaces the target
    // in one step.
    const QString temporary = path + QStringLiteral(".tmp");
    writeRaw(temporary, json);
    // The C function replaces an existing target, while QFile::rename refuses to.
    ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
}
}

TEST(UserDefaults, ValuesKeepTheirTypesThroughTheFile)
{
    const QString domain = freshDomain();
    const QDateTime date(QDate(2024, 2, 29), QTime(13, 14, 15, 678), QTimeZone::utc());
    // The inner list holds bytes with a zero and a non-ASCII value, so types have to survive
    // nesting as well.
    const QVariantList array{true, 1, 2.5, QStringLiteral("s"), QVariantList{QByteArray("\x00\xff", 2)}};
    const QVariantMap dictionary{{QStringLiteral("when"), date}, {QStringLiteral("n"), 7}};
    {
        // The writer is gone by the end of this block, so the reader below gets its values from
        // the file.
        UserDefaults writer(domain);
        EXPECT_TRUE(writer.setValue("bool", true));
        EXPECT_TRUE(writer.setValue("one", 1));
        // This value has no exact double, so reading it back through one would change it.
        EXPECT_TRUE(writer.setValue("big", std::numeric_limits<qint64>::max()));
        EXPECT_TRUE(writer.setValue("double", 0.1));
        EXPECT_TRUE(writer.setValue("wholeDouble", 2.0));
        // JSON numbers have no NaN or infinity, so these two need another stored form.
        EXPECT_TRUE(writer.setValue("nan", std::numeric_limits<double>::quiet_NaN()));
        EXPECT_TRUE(writer.setValue("inf", -std::numeric_limits<double>::infinity()));
        EXPECT_TRUE(writer.setValue("string", QStringLiteral("héllo \"quoted\"")));
        EXPECT_TRUE(writer.setValue("date", date));
        // The length is passed because the literal contains a zero byte.
        EXPECT_TRUE(writer.setValue("data", QByteArray("\x00\x01\xfe", 3)));
        EXPECT_TRUE(writer.setValue("array", array));
        EXPECT_TRUE(writer.setValue("strings", QStringList{"a", "b"}));
        EXPECT_TRUE(writer.setValue("dictionary", dictionary));
        // A type the store can't represent is refused, and no key is left behind.
        EXPECT_FALSE(writer.setValue("point", QPoint(1, 2)));
        EXPECT_FALSE(writer.contains("point"));
    }
    UserDefaults reader(domain);
    EXPECT_EQ(reader.value("bool").metaType().id(), QMetaType::Bool);
    EXPECT_TRUE(reader.boolValue("bool"));
    // An int goes in and a 64-bit integer comes out.
    EXPECT_EQ(reader.value("one").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(reader.integerValue("one"), 1);
    EXPECT_FALSE(reader.boolValue("one", false)) << "an integer is not a Boolean";
    EXPECT_EQ(reader.integerValue("big"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(reader.doubleValue("double"), 0.1);
    EXPECT_EQ(reader.value("wholeDouble").metaType().id(), QMetaType::Double);
    EXPECT_TRUE(std::isnan(reader.doubleValue("nan")));
    EXPECT_EQ(reader.doubleValue("inf"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(reader.stringValue("string"), QStringLiteral("héllo \"quoted\""));
    // ASSERT and not EXPECT, since the next line dereferences the optional.
    ASSERT_TRUE(reader.dateValue("date"));
    EXPECT_EQ(*reader.dateValue("date"), date);
    EXPECT_EQ(reader.dataValue("data"), QByteArray("\x00\x01\xfe", 3));
    ASSERT_TRUE(reader.arrayValue("array"));
    const QVariantList readArray = *reader.arrayValue("array");
    ASSERT_EQ(readArray.size(), 5);
    EXPECT_EQ(readArray[1].metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(readArray[2].metaType().id(), QMetaType::Double);
    EXPECT_EQ(readArray[4].toList().value(0).toByteArray(), QByteArray("\x00\xff", 2));
    EXPECT_EQ(reader.arrayValue("strings"), (QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
    ASSERT_TRUE(reader.dictionaryValue("dictionary"));
    EXPECT_EQ(reader.dictionaryValue("dictionary")->value("when").toDateTime(), date);
    EXPECT_EQ(reader.dictionaryValue("dictionary")->value("n").metaType().id(), QMetaType::LongLong);
}

TEST(UserDefaults, MissingOrMistypedValuesReadAsTheDefault)
{
    UserDefaults defaults(freshDomain());
    defaults.setValue("string", QStringLiteral("true"));
    defaults.setValue("bool", true);
    defaults.setValue("integer", 3);
    defaults.setValue("fraction", -3.9);
    defaults.setValue("huge", 1e300);
    defaults.setValue("date", QDateTime::currentDateTimeUtc());

    // The text "true" is not converted. Trying both defaults shows that the default is what comes
    // back.
    EXPECT_FALSE(defaults.boolValue("string", false));
    EXPECT_TRUE(defaults.boolValue("string", true));
    EXPECT_FALSE(defaults.boolValue("missing"));
    // A Boolean doesn't pass for the integer 1 either.
    EXPECT_EQ(defaults.integerValue("bool", 42), 42);
    EXPECT_EQ(defaults.integerValue("string", 42), 42);
    EXPECT_EQ(defaults.stringValue("integer", "fallback"), QStringLiteral("fallback"));
    EXPECT_EQ(defaults.stringValue("date", "fallback"), QStringLiteral("fallback"));
    EXPECT_FALSE(defaults.dateValue("string"));
    EXPECT_FALSE(defaults.dataValue("string"));
    EXPECT_FALSE(defaults.arrayValue("integer"));
    EXPECT_FALSE(defaults.dictionaryValue("missing"));
    // Numbers convert between integer and double; an integer from a double truncates.
    EXPECT_EQ(defaults.doubleValue("integer"), 3.0);
    // Towards zero, so -3.9 gives -3 and not -4.
    EXPECT_EQ(defaults.integerValue("fraction"), -3);
    // 1e300 doesn't fit in 64 bits, so the default is returned.
    EXPECT_EQ(defaults.integerValue("huge", 5), 5);
}

TEST(UserDefaults, ReadsNeverWrite)
{
    const QString domain = freshDomain();
    UserDefaults defaults(domain);
    EXPECT_FALSE(defaults.boolValue("anything"));
    EXPECT_EQ(defaults.stringValue("anything", "x"), QStringLiteral("x"));
    EXPECT_FALSE(defaults.contains("anything"));
    // Not even the folder may appear until something is written.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(defaults.filePath()).path()));

    // The standard store has a fixed domain, so the check on its file holds only if no other test
    // writes to it.
    EXPECT_EQ(UserDefaults::standard().domain(), QStringLiteral("tolm"));
    EXPECT_FALSE(UserDefaults::standard().boolValue("anything"));
    EXPECT_FALSE(QFileInfo::exists(UserDefaults::standard().filePath()));
}

TEST(UserDefaults, FileIsTypedJsonInAPrivateFolder)
{
    UserDefaults defaults(freshDomain());
    EXPECT_EQ(defaults.filePath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + "/" + defaults.domain() + "/defaults.json");
    defaults.setValue("flag", true);
    defaults.setValue("count", 1);
    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    // Each entry stores its type beside its value, which tells an integer 1 from a double.
    EXPECT_EQ(root.value("flag").toObject(), (QJsonObject{{"type", "bool"}, {"value", true}}));
    EXPECT_EQ(root.value("count").toObject(), (QJsonObject{{"type", "integer"}, {"value", 1}}));
    // The modes are compared exactly: access for the owner and nobody else.
    EXPECT_EQ(TestSupport::fileMode(defaults.filePath()), 0600u);
    EXPECT_EQ(TestSupport::fileMode(QFileInfo(defaults.filePath()).path()), 0700u);
}

TEST(UserDefaults, ChangedIsEmittedForEveryWrite)
{
    UserDefaults defaults(freshDomain());
    QSignalSpy spy(&defaults, &UserDefaults::changed);
    defaults.setValue("k", 1);
    // Writing an equal value still emits. The four signals are two writes, one removal and one
    // removal of a key that was never set.
    defaults.setValue("k", 1);
    defaults.remove("k");
    defaults.setValue("other", QVariant()); // an invalid value removes
    ASSERT_EQ(spy.size(), 4);
    EXPECT_EQ(spy[0][0].toString(), QStringLiteral("k"));
    EXPECT_EQ(spy[3][0].toString(), QStringLiteral("other"));
    EXPECT_FALSE(defaults.contains("k"));
}

TEST(UserDefaults, PicksUpWritesFromAnotherInstance)
{
    const QString domain = freshDomain();
    UserDefaults mine(domain);
    mine.setValue("mine", QStringLiteral("kept"));
    UserDefaults theirs(domain);
    // Attached after the first write, so it counts only what comes in from `theirs`.
    QSignalSpy spy(&mine, &UserDefaults::changed);

    theirs.setValue("theme", QStringLiteral("dark"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return mine.stringValue("theme") == QLatin1String("dark"); }));
    // One signal, because the key "mine" is the same in the file and in memory.
    EXPECT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.value(0).value(0).toString(), QStringLiteral("theme"));

    // A write here right after theirs keeps their key: writes merge with the file.
    theirs.setValue("late", 2);
    // This instance may not have read "late" yet. Writing out only what it holds in memory would
    // drop that key from the file.
    mine.setValue("mine", QStringLiteral("changed"));
    // A new instance reads the file, so the checks don't rest on what the other two remember.
    UserDefaults fresh(domain);
    EXPECT_EQ(fresh.integerValue("late"), 2);
    EXPECT_EQ(fresh.stringValue("mine"), QStringLiteral("changed"));
    EXPECT_EQ(fresh.stringValue("theme"), QStringLiteral("dark"));
}

TEST(UserDefaults, PicksUpRawFileWritesAndReportsOnlyDifferingKeys)
{
    const QString domain = freshDomain();
    UserDefaults defaults(domain);
    defaults.setValue("same", 1);
    defaults.setValue("gone", true);
    defaults.setValue("edited", QStringLiteral("old"));
    QSignalSpy spy(&defaults, &UserDefaults::changed);

    // Compared with the three keys set above, "same" is equal and stays silent, "edited" differs,
    // "added" is new and "gone" is missing, which counts as a removal.
    replaceRaw(defaults.filePath(), R"({
        "same": {"type": "integer", "value": 1},
        "edited": {"type": "string", "value": "new"},
        "added": {"type": "date", "value": "2020-05-06T07:08:09.010Z"}
    })");
    // Waits for one key, yet the list below needs the signals for all three, so a reload has to
    // report its changes together.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return defaults.stringValue("edited") == QLatin1String("new"); }));
    QStringList keys;
    for (const auto &call : spy)
        keys.append(call.value(0).toString());
    // Sorted because the order of the signals is not part of what is tested.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"added", "edited", "gone"}));
    EXPECT_FALSE(defaults.contains("gone"));
    EXPECT_EQ(defaults.dateValue("added"),
              QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9, 10), QTimeZone::utc()));

    // A second replacement is seen too: the watch survives the rename.
    replaceRaw(defaults.filePath(), R"({"edited": {"type": "string", "value": "newer"}})");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return defaults.stringValue("edited") == QLatin1String("newer"); }));

    // An in-place rewrite, as a text editor might do.
    writeRaw(defaults.filePath(), R"({"edited": {"type": "string", "value": "in place"}})");
    // The store may see the file before the write is complete, so the wait goes by the final value
    // and not by a number of signals.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return defaults.stringValue("edited") == QLatin1String("in place"); }));

    // Deleting the file clears the store.
    QFile::remove(defaults.filePath());
    // A missing file empties the store, whereas a damaged one leaves its values in place.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !defaults.contains("edited"); }));
}

TEST(UserDefaults, NoticesTheFolderAppearingLater)
{
    const QString domain = freshDomain();
    UserDefaults defaults(domain);
    // The store has to start without a folder, or the test would not show that it notices one
    // being created.
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(defaults.filePath()).path()));
    writeRaw(defaults.filePath(), R"({"flag": {"type": "bool", "value": true}})");
    EXPECT_TRUE(TestSupport::waitUntil([&] { return defaults.boolValue("flag"); }));
}

TEST(UserDefaults, DamagedFileKeepsValuesAndBadEntriesAreSkipped)
{
    const QString domain = freshDomain();
    UserDefaults defaults(domain);
    defaults.setValue("kept", 5);
    // Cut off inside an entry, so the document as a whole doesn't parse and the value in memory
    // stays at 5.
    writeRaw(defaults.filePath(), R"({"kept": {"type": "integer", "val)");
    // Reads the file now, without waiting for the watch.
    defaults.synchronize();
    EXPECT_EQ(defaults.integerValue("kept"), 5);

    // This document parses, so it replaces the old contents, "kept" included, and each entry is
    // judged alone. "plain" lacks the type and value pair, 1.5 is no integer, and "badArray" is
    // dropped whole because its one element calls the number 1 a bool.
    writeRaw(defaults.filePath(), R"({
        "plain": 5,
        "wrongValue": {"type": "integer", "value": "x"},
        "fraction": {"type": "integer", "value": 1.5},
        "unknownType": {"type": "colour", "value": "red"},
        "badDate": {"type": "date", "value": "yesterday"},
        "badArray": {"type": "array", "value": [{"type": "bool", "value": 1}]},
        "good": {"type": "bool", "value": false}
    })");
    defaults.synchronize();
    EXPECT_EQ(defaults.keys(), QStringList{"good"});
    // The stored value is false, so boolValue could not tell it from a missing key.
    EXPECT_TRUE(defaults.contains("good"));
}
