#include "extras/His.h"

#include "widgets/Client.h"
#include "widgets/Focus.h"
#include "store/Codec.h"
#include "store/Journals.h"
#include "widgets/Controls.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

namespace {

QPlainTextEdit* textField(QWidget* parent, const char* name, const QRect& geometry, const QString& text)
{
    auto* field = new QPlainTextEdit(text, parent);
    field->setObjectName(QLatin1String(name));
    field->setGeometry(geometry);
    return field;
}

store::Lines encoded(const QStringList& texts)
{
    store::Lines lines;
    for (const QString& text : texts)
        lines.append(store::encode(text));
    return lines;
}

// The comment line's text cut by the rule of every appended text (a pasted text can hold
// line breaks): one line per line, none extra for a break at the very end, one empty line
// for empty text. No line written to the comments file then holds a CR or an LF.
QStringList cutIntoLines(const QString& text)
{
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return {text};
    store::Lines lines;
    store::appendText(lines, store::encode(text));
    QStringList texts;
    for (const QByteArray& line : lines)
        texts.append(store::decode(line));
    return texts;
}

} // namespace

Thist::Thist(Client& client) : Window(client)
{
    setCentredWhenShown(true);
    controls::setUpWindow(this, "hist", tr("Version history of the program"), 693, 422,
                          controls::Opacity::Opaque);

    const QFont windowFont = font();
    const struct {
        QPushButton** button;
        const char* name;
        const char* caption;
        void (Thist::*handler)();
    } versions[] = {
        {&Button1, "Button1", "v.1.0", &Thist::Button1Click}, {&Button2, "Button2", "v.1.5", &Thist::Button2Click},
        {&Button3, "Button3", "v.2.0", &Thist::Button3Click}, {&Button4, "Button4", "v.2.5", &Thist::Button4Click},
        {&Button5, "Button5", "v.3.0", &Thist::Button5Click}, {&Button6, "Button6", "v.4.0", &Thist::Button6Click},
    };
    int top = 0;
    for (const auto& v : versions) {
        *v.button = controls::button(this, v.name, QRect(0, top, 193, 65), QLatin1String(v.caption), windowFont);
        connect(*v.button, &QPushButton::clicked, this, v.handler);
        top += 64;
    }

    M1 = textField(this, "M1", QRect(192, 0, 489, 193), tr("Version history of the program (v.1.3)"));
    M1->setReadOnly(true);
    M1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    M1->setFont(controls::font("Times New Roman", 16));

    M2 = textField(this, "M2", QRect(192, 192, 489, 169), QString());
    controls::enterBreaksNoLine(M2);
    // Tab moves on to the next control, as in every field of the window.
    M1->setTabChangesFocus(true);
    M2->setTabChangesFocus(true);
    setCommentLines({store::encode(store::journal::CommentsHeader)});

    Edit1 = controls::lineEdit(this, "Edit1", QRect(192, 364, 385, 17), QStringLiteral("Добавить комментарий"));
    focus::onGained(Edit1, [this] { Edit1Change(); });

    Button7 = controls::button(this, "Button7", QRect(576, 362, 105, 25), tr("<- Add ->"), windowFont);
    connect(Button7, &QPushButton::clicked, this, &Thist::Button7Click);

    controls::tabOrder({Button1, Button2, Button3, Button4, Button5, Button6, M1, M2, Edit1, Button7});

    Timer1 = makeTimer("Timer1", 1000, false, [this] { Timer1Timer(); });
}

void Thist::open()
{
    showFront();
    M3.clear();
    // No existence test: a missing history fails here, and the comments are not loaded.
    M3 = m_client.folder().load(store::journal::History);
    m_client.startTimer(Timer1);
}

// ---- Versions ------------------------------------------------------------------------

void Thist::showVersion(int line)
{
    m_client.run([this, line] { M1->setPlainText(store::decode(store::lineAt(M3, line))); });
}

void Thist::Button1Click() { showVersion(0); }
void Thist::Button2Click() { showVersion(1); }
void Thist::Button3Click() { showVersion(2); }
void Thist::Button4Click() { showVersion(3); }
void Thist::Button5Click() { showVersion(4); }
void Thist::Button6Click() { showVersion(5); }

// ---- Comments ------------------------------------------------------------------------

void Thist::Timer1Timer()
{
    // Stopped first: a failed load reports once, and the tick does not come back while its
    // box is open. The colour is taken also after a failed load.
    Timer1->stop();
    m_client.run([this] { loadComments(); });
    followStyleColour();
}

void Thist::loadComments()
{
    const store::SharedFolder& folder = m_client.folder();
    if (folder.locateFile(store::journal::Comments, QString()).isEmpty()) {
        m_identity.reset();
        return;
    }
    store::FileIdentity identity;
    store::Lines lines = store::splitLines(folder.loadBytes(store::journal::Comments, &identity));
    m_identity = identity;
    // Comments whose write failed stay in view, to be written with the next addition.
    setCommentLines(lines + encoded(m_pending));
}

void Thist::Edit1Change()
{
    Edit1->clear();
}

void Thist::Button7Click()
{
    const QStringList added = cutIntoLines(Edit1->text());
    const store::Lines before = commentLines();
    setCommentLines(before + encoded(added));
    m_pending += added;
    m_client.run([this, before, count = added.size()] { writePending(before, count); });
}

// When "Comments.fil" is as this window last loaded or wrote it, the window's list (with
// the participant's edits) plus the new comment is written. When another client changed it
// since, each comment not yet written is appended to the file as it now stands instead, so
// no other client's comment is dropped; the window then shows the file as written.
void Thist::writePending(const store::Lines& before, qsizetype added)
{
    const store::SharedFolder& folder = m_client.folder();
    const auto held = folder.lock();
    const std::optional<store::FileIdentity> now = folder.identity(store::journal::Comments);
    store::Lines written = before;
    if (!now || now == m_identity) {
        // The earlier unwritten comments are in the window's list already; the lines just
        // added are the last of the pending ones, written in one go.
        const QStringList fresh = m_pending.mid(m_pending.size() - added);
        written = store::addComment(folder, before + encoded(fresh.first(fresh.size() - 1)), m_identity,
                                    fresh.constLast());
        m_identity = folder.identity(store::journal::Comments);
        m_pending.clear();
        setCommentLines(written);
        return;
    }
    while (!m_pending.isEmpty()) {
        written = store::addComment(folder, written, m_identity, m_pending.constFirst());
        m_identity = folder.identity(store::journal::Comments);
        m_pending.removeFirst();
        setCommentLines(written + encoded(m_pending));
    }
}

store::Lines Thist::commentLines() const
{
    if (!M2->document()->isModified())
        return m_comments;
    return store::encodeLines(controls::plainText(M2));
}

void Thist::setCommentLines(store::Lines lines)
{
    M2->setPlainText(store::decodeLines(lines));
    M2->document()->setModified(false);
    m_comments = std::move(lines);
}
