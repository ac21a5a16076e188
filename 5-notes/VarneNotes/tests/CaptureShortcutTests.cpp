/*
 * Checks a global keyboard shortcut, a key code with a set of modifiers, from its stored text to
 * what the user reads about it. The stored form is the modifier number, a colon and the key code,
 * and text that cannot be used decodes to the default shortcut. The other tests ask whether the
 * desktop already owns a combination, which message a failed registration gives, and how keys are
 * named. They build shortcuts directly and share no state, so they can run in any order.
 */
#include "QStringPrinting.h"

#include "VarneNotes/Vault/CaptureShortcut.h"

#include <gtest/gtest.h>

using M = CaptureShortcut::Modifiers;

TEST(CaptureShortcut, DecodesWithAFallback)
{
    const CaptureShortcut fallback = CaptureShortcut::defaultShortcut();
    // Among the refused texts are missing or extra parts, blanks inside, a key code below zero and
    // one as large as 70000. "4:49" has the right shape and still falls back.
    for (const char *stored : {"", "49", ":49", "11::49", "11:49:", "x:49", "11:70000", "4:49", "11:-1", "11: 49",
                               "+:49", "1 1:49"})
        EXPECT_EQ(CaptureShortcut::decode(QString::fromLatin1(stored)), fallback) << stored;
    EXPECT_EQ(CaptureShortcut::decode(std::nullopt), fallback);
    EXPECT_EQ(CaptureShortcut::decode(u"8:49"_qs), (CaptureShortcut{49, {M::command}}));
    // A leading sign is read as part of the modifier number, though a sign with no digits is
    // refused above.
    EXPECT_EQ(CaptureShortcut::decode(u"+8:49"_qs), (CaptureShortcut{49, {M::command}}));
    // Unknown modifier bits are kept as stored rather than masked off: -1 comes back as -1.
    EXPECT_EQ(CaptureShortcut::decode(u"-1:49"_qs), (CaptureShortcut{49, {-1}}));
    EXPECT_EQ(fallback.encoded(), "11:49");
    // What encoded() writes must be read back unchanged, or a saved shortcut would turn into the
    // default on the next load.
    for (const CaptureShortcut &shortcut :
         {fallback, CaptureShortcut::shippedInTwentyFour(), CaptureShortcut{21, {M::shift | M::command}},
          CaptureShortcut{105, {M::control}}})
        EXPECT_EQ(CaptureShortcut::decode(shortcut.encoded()), shortcut);
}

TEST(CaptureShortcut, SystemShortcutsAndMessages)
{
    const CaptureShortcut spotlight{49, {M::command}};
    // The owners are this desktop's: Super+Space switches the input source, Alt+F4 closes.
    EXPECT_EQ((CaptureShortcut{49, {M::control}}).systemOwner(), "switching the input source");
    EXPECT_EQ((CaptureShortcut{118, {M::option}}).systemOwner(), "closing the window");
    // Key 117 is forward delete, so with the names used on this desktop the combination is
    // Ctrl+Alt+Delete.
    EXPECT_EQ((CaptureShortcut{117, {M::option | M::command}}).systemOwner(), "the log-out dialogue");
    EXPECT_EQ(spotlight.systemOwner(), std::nullopt);
    EXPECT_EQ(CaptureShortcut::shippedInTwentyFour().systemOwner(), std::nullopt);
    EXPECT_EQ(CaptureShortcut::defaultShortcut().systemOwner(), std::nullopt);
    // The mask uses the Carbon values: 256 for command, 512 for shift, 2048 for option and 4096
    // for control.
    EXPECT_EQ(spotlight.carbonModifierMask(), 256);
    EXPECT_EQ(CaptureShortcut::defaultShortcut().carbonModifierMask(), 256 + 2048 + 4096);
    // Each system entry holds a key code, a Carbon mask and whether it is switched on. It must be
    // on and match the mask exactly; the entry with 512 added is the same key with shift, a
    // different shortcut.
    EXPECT_TRUE(spotlight.isTakenBySystem({{49, 256, true}}));
    EXPECT_FALSE(spotlight.isTakenBySystem({{49, 256, false}}));
    EXPECT_FALSE(spotlight.isTakenBySystem({{49, 256 + 512, true}}));
    EXPECT_FALSE(spotlight.isTakenBySystem({}));
    // Shift by itself is not enough, as it is held in ordinary typing.
    EXPECT_FALSE((CaptureShortcut{49, {M::shift}}).isAcceptable());

    const QString shown = spotlight.displayString();
    // An error code takes precedence: the system flag is true here as well, but the message is
    // about the failed registration. With code 0 the flag decides, and without it there is no
    // problem to report.
    EXPECT_EQ(CaptureShortcut::registrationProblem(spotlight, -9878, true),
              "Varne could not register " + shown + " (error -9878): another app may already use it. Record a "
                                                    "different shortcut.");
    EXPECT_EQ(CaptureShortcut::registrationProblem(spotlight, 0, true),
              "This computer already uses " + shown + " for one of its own shortcuts, so it will not reach Varne. "
              "Record a different one, or turn that one off in the keyboard settings of this computer.");
    EXPECT_EQ(CaptureShortcut::registrationProblem(spotlight, 0, false), std::nullopt);
}

TEST(CaptureShortcut, NamesAndDisplay)
{
    // A key code without a name is shown by its number instead of an empty string.
    EXPECT_EQ(CaptureShortcut::name(105), "Key 105");
    EXPECT_EQ(CaptureShortcut::name(0), "A");
    EXPECT_EQ(CaptureShortcut::name(126), "\u2191");
    // The menu gets the lower-case letter although the key's name is "A". Return, key 36, has no
    // character to offer.
    EXPECT_EQ((CaptureShortcut{0, {M::command}}).menuCharacter(), QChar(u'a'));
    EXPECT_EQ((CaptureShortcut{49, {M::command}}).menuCharacter(), QChar(u' '));
    EXPECT_EQ((CaptureShortcut{36, {M::command}}).menuCharacter(), std::nullopt);
    // Shown with this computer's modifier names: command is Ctrl, option Alt, control Meta.
    EXPECT_EQ((CaptureShortcut{21, {M::shift | M::command}}).displayString(), "Ctrl+Shift+4");
    EXPECT_EQ(CaptureShortcut::defaultShortcut().displayString(), "Meta+Ctrl+Alt+Space");
    EXPECT_EQ((CaptureShortcut{105, {M::command}}).displayString(), "Ctrl+Key 105");
    EXPECT_EQ((CaptureShortcut{43, {M::option}}).displayString(), "Alt+,");
}
