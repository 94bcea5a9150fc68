#include "extras/His.h"

#include "store/files/Journals.h"
#include "store/formats/Codec.h"
#include "widgets/Client.h"
#include "widgets/Controls.h"
#include "widgets/Focus.h"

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
    controls::setUpWindow(this, "hist", tr("Version history of the program"), 693, 422, controls::Opacity::Opaque);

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
    auto history = std::make_shared<store::Lines>();
    Client::Step step;
    step.once = this;
    // No existence test: a missing history fails here, and the comments are not loaded.
    step.work = [history](const store::SharedFolder& folder) { *history = folder.load(store::journal::History); };
    step.then = [this, history](bool done) {
        if (!done)
            return;
        M3 = std::move(*history);
        m_client.startTimer(Timer1);
    };
    m_client.post(std::move(step));
}

// ---- Versions ------------------------------------------------------------------------

void Thist::showVersion(int line)
{
    M1->setPlainText(store::decode(store::lineAt(M3, line)));
}

void Thist::Button1Click()
{
    showVersion(0);
}
void Thist::Button2Click()
{
    showVersion(1);
}
void Thist::Button3Click()
{
    showVersion(2);
}
void Thist::Button4Click()
{
    showVersion(3);
}
void Thist::Button5Click()
{
    showVersion(4);
}
void Thist::Button6Click()
{
    showVersion(5);
}

// ---- Comments ------------------------------------------------------------------------

void Thist::Timer1Timer()
{
    // Stopped first: a failed load reports once, and the tick does not come back while its
    // box is open. The colour is taken also after a failed load.
    Timer1->stop();
    struct Loaded {
        std::optional<store::FileIdentity> identity;
        std::optional<store::Lines> lines; // nothing: no comments file
    };
    auto loaded = std::make_shared<Loaded>();
    Client::Step step;
    step.work = [loaded](const store::SharedFolder& folder) {
        if (folder.locateFile(store::journal::Comments, QString()).isEmpty())
            return;
        store::FileIdentity identity;
        loaded->lines = store::splitLines(folder.loadBytes(store::journal::Comments, &identity));
        loaded->identity = identity;
    };
    step.then = [this, loaded](bool done) {
        if (done) {
            m_identity = loaded->identity;
            // Comments whose write failed stay in view, to be written with the next addition.
            if (loaded->lines)
                setCommentLines(*loaded->lines + encoded(m_pending));
        }
        followStyleColour();
    };
    m_client.post(std::move(step));
}

void Thist::Edit1Change()
{
    Edit1->clear();
}

void Thist::Button7Click()
{
    // A write still pending: the comment stays in its line for the next press.
    if (m_client.pending(Button7))
        return;
    const QStringList added = cutIntoLines(Edit1->text());
    const store::Lines before = commentLines();
    setCommentLines(before + encoded(added));
    m_pending += added;
    auto write = std::make_shared<PendingWrite>();
    write->identity = m_identity;
    write->pending = m_pending;
    Client::Step step;
    step.once = Button7;
    step.busy = Button7;
    step.work = [write, before, count = added.size()](const store::SharedFolder& folder) {
        writePending(folder, *write, before, count);
    };
    step.then = [this, write](bool) {
        m_identity = write->identity;
        m_pending = write->pending;
        if (write->shown)
            setCommentLines(*write->shown);
    };
    m_client.post(std::move(step));
}

// When "Comments.fil" is as this window last loaded or wrote it, the window's list (with
// the participant's edits) plus the new comment is written. When another client changed it
// since, each comment not yet written is appended to the file as it now stands instead, so
// no other client's comment is dropped; the window then shows the file as written.
// On the work queue: write holds the window's identity and pending comments, and after
// each write what the window shows.
void Thist::writePending(const store::SharedFolder& folder, PendingWrite& write, const store::Lines& before,
                         qsizetype added)
{
    const auto held = folder.lock();
    const std::optional<store::FileIdentity> now = folder.identity(store::journal::Comments);
    store::Lines written = before;
    if (!now || now == write.identity) {
        // The earlier unwritten comments are in the window's list already; the lines just
        // added are the last of the pending ones, written in one go.
        const QStringList fresh = write.pending.mid(write.pending.size() - added);
        written = store::addComment(folder, before + encoded(fresh.first(fresh.size() - 1)), write.identity,
                                    fresh.constLast());
        write.identity = folder.identity(store::journal::Comments);
        write.pending.clear();
        write.shown = written;
        return;
    }
    while (!write.pending.isEmpty()) {
        written = store::addComment(folder, written, write.identity, write.pending.constFirst());
        write.identity = folder.identity(store::journal::Comments);
        write.pending.removeFirst();
        write.shown = written + encoded(write.pending);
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
