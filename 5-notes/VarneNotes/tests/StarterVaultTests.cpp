/*
 * Checks the sample notes and the sample board that StarterVault provides for its two devices. The
 * notes are compared pairwise, so titles, front matter and links stay alike while the device texts
 * may differ. The board is parsed as JSON and its edges are followed back to its nodes. The last
 * test covers linkTargets, which the first one relies on to find links.
 */
#include "QStringPrinting.h"

#include "VarneCore/Markdown/FrontmatterCodec.h"
#include "VarneNotes/Vault/StarterVault.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

using StarterVault::Device;

TEST(StarterVault, BothDevicesShareTitlesFrontMatterAndLinks)
{
    const auto mac = StarterVault::notes(Device::mac);
    const auto phone = StarterVault::notes(Device::phone);
    // The loop below reads indexes 0 to 3 of both lists, so a wrong size has to end the test here.
    ASSERT_EQ(mac.size(), 4);
    ASSERT_EQ(phone.size(), 4);
    const QStringList titles = {"Start Here", "Linking Notes", "Daily Notes", "Tags and Properties"};
    EXPECT_EQ(mac.first().title, StarterVault::firstNote);
    int differing = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mac[i].title, titles[i]);
        EXPECT_EQ(phone[i].title, titles[i]);
        EXPECT_EQ(mac[i].filename(), titles[i] + ".md");
        const auto macSplit = FrontmatterCodec::split(mac[i].body);
        const auto phoneSplit = FrontmatterCodec::split(phone[i].body);
        ASSERT_TRUE(macSplit.frontmatter.raw.has_value()) << titles[i].toStdString();
        EXPECT_EQ(macSplit.frontmatter.raw, phoneSplit.frontmatter.raw);
        // A differing pair adds 1, an equal one 0.
        differing += mac[i].body != phone[i].body;
        for (const StarterVault::Note *note : {&mac[i], &phone[i]}) {
            // linkTargets returns the text between the brackets uncut, so a link such as [[Daily
            // Notes|today]] would fail here: the sample notes may use plain titles only.
            for (const QString &target : StarterVault::linkTargets(note->body))
                EXPECT_TRUE(titles.contains(target)) << target.toStdString();
        }
    }
    // Only the three device sentences differ; "Start Here" is the same on both.
    EXPECT_EQ(differing, 3);
    EXPECT_EQ(mac[0], phone[0]);
    // The desktop texts name this computer's keys.
    EXPECT_TRUE(mac[1].body.contains("Ctrl+Alt+G"));
    EXPECT_TRUE(mac[2].body.contains("Press Ctrl+Shift+D for today's note."));
    for (const StarterVault::Note &note : mac)
        EXPECT_FALSE(note.body.contains("Cmd") || note.body.contains("Opt+")) << note.title.toStdString();
    EXPECT_TRUE(mac[3].body.contains("\"reviewed\" property above"));
    // The raw front matter includes both fences, and the has_value check in the loop above covers
    // this dereference.
    EXPECT_TRUE(FrontmatterCodec::split(mac[3].body).frontmatter.raw->startsWith(
        "---\nstatus: example\ntags: [guide, reference]\nreviewed: false\n---"));
}

TEST(StarterVault, BoardIsJsonCanvasWithConnectedNodes)
{
    for (const Device device : {Device::mac, Device::phone}) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(StarterVault::board(device).toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        const QJsonArray nodes = document["nodes"].toArray();
        const QJsonArray edges = document["edges"].toArray();
        ASSERT_EQ(nodes.size(), 5);
        ASSERT_EQ(edges.size(), 3);
        // Collected first, so that each edge can be checked for ends that really exist.
        QSet<QString> ids;
        QStringList files;
        for (const QJsonValue &node : nodes) {
            ids.insert(node["id"].toString());
            if (node["type"] == "file")
                files.append(node["file"].toString());
        }
        // File nodes must carry the notes' file names with the .md ending, not just their titles.
        EXPECT_EQ(files, (QStringList{"Start Here.md", "Linking Notes.md"}));
        for (const QJsonValue &edge : edges) {
            EXPECT_TRUE(ids.contains(edge["fromNode"].toString()));
            EXPECT_TRUE(ids.contains(edge["toNode"].toString()));
        }
        // An edge without a side or a label leaves the keys out altogether; an empty string would
        // fail here.
        EXPECT_FALSE(edges[1].toObject().contains("fromSide"));
        EXPECT_FALSE(edges[1].toObject().contains("label"));
        EXPECT_EQ(nodes[0]["x"].toInt(), -60);
        const QString text = nodes[1]["text"].toString();
        EXPECT_TRUE(text.startsWith("# Drag me\n\n"));
        // Double-clicking is mentioned on the desktop board only, so the phone text must not
        // contain it.
        EXPECT_EQ(text.contains("Double-click"), device == Device::mac);
    }
}

TEST(StarterVault, LinkTargets)
{
    // A target runs from the first "[[" to the next "]]". In "[[a [[b]] c]]" that gives "a [[b",
    // and the rest has no opening brackets. An opening without an end yields nothing, and alias
    // and heading parts stay in the target.
    const struct {
        QString text;
        QStringList targets;
    } cases[] = {
        {"see [[A|shown]] and [[B#Part]].", {"A|shown", "B#Part"}},
        {"only [[ open", {}},
        {"[[A]] and [[B", {"A"}},
        {"[[a [[b]] c]]", {"a [[b"}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StarterVault::linkTargets(c.text), c.targets) << c.text.toStdString();
}
