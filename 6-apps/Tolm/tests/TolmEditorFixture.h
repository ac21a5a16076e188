/*
 * Builds a shown, focused editor over a document it owns and drives it with synthetic key events
 * sent to the text view. The document's signals feed two counters, from which the edits made in
 * the editor are worked out. Tests change `inputs` and then call update() to hand them to the
 * editor. A second helper holds a user default for one scope.
 */
#pragma once

#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Editor/TolmEditorCoordinator.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Files/TolmDocumentObject.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"

#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QTest>

#include <memory>

// An editor on screen (offscreen platform) over a document of its own: every edit lands in
// `document`, and pushes() counts them (a text set from outside is not one).
struct TolmEditorFixture
{
    // Declared before `editor`, which gets its raw pointer, so it is destroyed after it.
    TolmDocumentObject document;
    int changes = 0;
    int replaced = 0;
    TolmEditorInputs inputs;
    std::unique_ptr<TolmEditor> editor;

    explicit TolmEditorFixture(const QString &text = {}, EditorViewMode mode = EditorViewMode::write,
                               QSize size = QSize(1000, 700), const TolmEditorServices &services = {})
        : document(TolmDocument{text}, QString(), QString(), nullptr)
    {
        inputs.mode = mode;
        inputs.face = TolmFace::sans;
        inputs.fontSize = 15;
        // Connected before the editor is built, so changes made during its construction count too.
        QObject::connect(&document, &TolmDocumentObject::textChanged, [this] { ++changes; });
        QObject::connect(&document, &TolmDocumentObject::textReplaced, [this] { ++replaced; });
        editor = std::make_unique<TolmEditor>(&document, inputs, nullptr, services);
        editor->resize(size);
        editor->show();
        editor->activateWindow();
        view().setFocus();
        QCoreApplication::processEvents();
    }

    ~TolmEditorFixture()
    {
        // The editor goes first, so events still pending run while the document and counters
        // exist.
        editor.reset();
        QCoreApplication::processEvents();
    }

    TolmTextView &view() { return *editor->textView(); }
    TolmEditorCoordinator &coordinator() { return *editor->coordinator(); }
    AttributeStore &store() { return view().attributes(); }
    EditorLayoutManager &layout() { return *view().layoutManager(); }

    // A replacement must raise both signals to cancel out: three typed letters and one replacement
    // give 4 - 1 = 3.
    int pushes() const { return changes - replaced; }
    void update() { editor->updateEditor(inputs); }
    void caret(qsizetype at) { view().setSelectedRange({at, 0}); }
    void select(qsizetype at, qsizetype length) { view().setSelectedRange({at, length}); }
    TextRange selection() { return view().selectedRange(); }
    void type(const QString &text) { QTest::keyClicks(&view(), text); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&view(), key, modifiers); }
    const QString &text() { return view().text(); }
};

// Sets a user default for the length of a test.
class ScopedDefault
{
public:
    ScopedDefault(const QString &key, const QVariant &value) : m_key(key)
    {
        UserDefaults::standard().setValue(key, value);
    }
    // Removes the key rather than restoring an earlier value.
    ~ScopedDefault() { UserDefaults::standard().remove(m_key); }

private:
    QString m_key;
};
