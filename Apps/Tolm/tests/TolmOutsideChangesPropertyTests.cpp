#include "TolmOutsideChangesFixture.h"

#include <QSet>
#include <random>

using Condition = TolmFileState::Condition;

namespace {

class TolmOutsideChangesProperty : public TolmOutsideChangesFixture
{
protected:
    void SetUp() override
    {
        TolmOutsideChangesFixture::SetUp();
        TolmFileState::environment().quietMs = 5;
        TolmFileState::environment().longestWaitMs = 40;
    }

    // Another program writes: in place, or a new file renamed over the old one.
    void outsideWrite(const QByteArray &bytes, bool rename)
    {
        const QString target = rename ? path + QStringLiteral(".tmp") : path;
        ASSERT_TRUE(TestSupport::writeFile(target, bytes));
        if (rename) {
            ASSERT_EQ(::rename(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
        }
    }

    // Every text that still has a claim is in the editor, on disk or in a conflict copy.
    void expectNothingLost(const QSet<QString> &owed, const std::string &trace)
    {
        QSet<QString> homes{document->text(), QString::fromUtf8(disk())};
        for (const QString &copy : copies())
            homes.insert(QString::fromUtf8(contents(copy)));
        for (const QString &text : owed) {
            EXPECT_TRUE(homes.contains(text)) << "lost: " << text.toStdString() << "\n" << trace;
        }
        EXPECT_EQ(textView->text(), document->text()) << trace;
    }
};

} // namespace

// Random interleavings of typing, saves, autosaves, other programs' writes and renames, waits and
// the warning bar's buttons. A text has a claim from the moment it exists until its owner
// replaces it: the writer by typing on, the other program by writing the file again.
TEST_F(TolmOutsideChangesProperty, NoVersionIsLostAndOwnSavesRaiseNoConflict)
{
    enum Step { type, save, autosave, writeInPlace, writeAndRename, wait, reload, keepMine, stepCount };
    const char *names[] = {"type", "save", "autosave", "write", "rename", "wait", "reload", "keep mine"};
    for (int seed = 0; seed < 24; ++seed) {
        open(QStringLiteral("run%1.md").arg(seed), "v0\n");
        std::mt19937 random(seed);
        // One run in three has no other program: the window's own saves alone.
        const bool alone = seed % 3 == 0;
        QSet<QString> owed{QStringLiteral("v0\n")};
        int outsideSinceAgreement = 0;
        std::string trace = "seed " + std::to_string(seed) + ":";
        // A conflict may only arise after another program wrote since editor and disk last agreed.
        QObject guard;
        QObject::connect(&outside->fileState(), &TolmFileState::conditionChanged, &guard, [&](Condition condition) {
            if (condition == Condition::changedOnDisk) {
                EXPECT_GT(outsideSinceAgreement, 0) << "a conflict nobody made: " << trace;
            }
        });
        for (int i = 0; i < 30 && !HasFailure(); ++i) {
            Step step = Step(std::uniform_int_distribution<int>(0, stepCount - 1)(random));
            if (alone && (step == writeInPlace || step == writeAndRename))
                step = wait;
            trace += std::string(" ") + names[step];
            switch (step) {
            case type: {
                const QString before = document->text();
                this->type(QStringLiteral(" w%1").arg(i));
                owed.remove(before);
                owed.insert(document->text());
                break;
            }
            case save: document->save(); break;
            case autosave: document->autosave(); break;
            case writeInPlace:
            case writeAndRename: {
                owed.remove(QString::fromUtf8(disk()));
                // All of one length, so only the contents tell them apart.
                const QByteArray theirs = QStringLiteral("outside %1 %2\n").arg(seed, 2, 10, QChar(u'0')).arg(i, 2, 10, QChar(u'0')).toUtf8();
                outsideWrite(theirs, step == writeAndRename);
                owed.insert(QString::fromUtf8(theirs));
                ++outsideSinceAgreement;
                break;
            }
            case wait: QTest::qWait(std::uniform_int_distribution<int>(0, 25)(random)); break;
            case reload:
                if (QAbstractButton *button = bar()->button(QStringLiteral("Reload")))
                    button->click();
                break;
            case keepMine:
                if (QAbstractButton *button = bar()->button(QStringLiteral("Keep mine")))
                    button->click();
                break;
            case stepCount: break;
            }
            expectNothingLost(owed, trace);
            if (document->text() == QString::fromUtf8(disk()))
                outsideSinceAgreement = 0;
        }
        QTest::qWait(80);
        expectNothingLost(owed, trace);
        if (alone) {
            EXPECT_TRUE(copies().isEmpty()) << trace;
        }
        // Pruning never had to drop a copy in these runs.
        EXPECT_LT(copies().size(), TolmConflictCopies::maximumCopies) << trace;
        controller.closeAll();
        if (HasFailure())
            break;
    }
}
